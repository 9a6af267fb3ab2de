// Numbers of page content read to the same doubles as strtod gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/pdfl/ContentInternal.h"

namespace {

using pdfl::internal::ContentLexer;
using pdfl::internal::Operand;

// The one operand of content that holds word alone.
Operand ReadOne(const std::string& word) {
  // The trailing space makes a delimiter close the word, not the end of the data. The lexer is
  // handed a pointer and a length, so the bytes stay in a named local that lives through the call
  // to Next.
  const std::string content = word + " ";
  ContentLexer lexer({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
  Operand obj;
  std::string op;
  EXPECT_EQ(lexer.Next(&obj, &op), ContentLexer::Token::kObject) << word;
  return obj;
}

// Compares the bytes of the two doubles, since == takes -0.0 for 0.0 and would let a lost sign
// pass. So "-0" must come back as negative zero, and a result one bit off in the last place fails
// too.
void ExpectAsStrtod(const std::string& word) {
  const double expected = std::strtod(word.c_str(), nullptr);
  const Operand obj = ReadOne(word);
  EXPECT_EQ(std::memcmp(&obj.number, &expected, sizeof expected), 0)
      << word << ": " << obj.number << " against " << expected;
}

// The words sit where digit-by-digit reading goes wrong: signs, bare points, long runs of zeros
// and more digits than a double holds. 9007199254740993 is 2^53 + 1, which no double can hold, so
// it must round to 9007199254740992. In "12-3" strtod stops at the inner minus, so 12 is expected.
TEST(ContentLexerTest, NumbersAreReadAsStrtodReadsThem) {
  for (const char* word : {"0", "-0", "+0", "-0.0", ".5", "-.5", "5.", "12", "-12", "3.14159", "0.1", "0.7",
                           "1.15", "2.675", "123456789012345", "1234567890123456", "12345678901234567890",
                           "0.000000000000000000001", "0.00000000000000000000001", "0.1234567890123456789",
                           "100000000000000000000000", "2147483648", "-2147483649", "0.00-5", "12-3",
                           "000000000000000000012.5", "9007199254740993", "1.7976931348623157"})
    ExpectAsStrtod(word);
}

TEST(ContentLexerTest, RandomDecimalsAreReadAsStrtodReadsThem) {
  // The fixed seed yields the same words on each run, so a failure can be repeated.
  std::mt19937_64 random(27);
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    if (random() % 3 == 0) word += '-';
    const int before = static_cast<int>(random() % 9);
    const int after = static_cast<int>(random() % 12);
    for (int k = 0; k < before; ++k) word += static_cast<char>('0' + random() % 10);
    word += '.';
    for (int k = 0; k < after; ++k) word += static_cast<char>('0' + random() % 10);
    // With no digits on either side the word would be a lone point, which is an operator and not a
    // number; the added digit makes it ".7" or "-.7".
    if (before + after == 0) word += '7';
    ExpectAsStrtod(word);
  }
}

// The integer range is that of 32 signed bits and is lopsided: 2147483648 is one too many and
// turns real, while -2147483648 still fits. A point makes the number real even when its value is
// whole.
TEST(ContentLexerTest, IntegersStayIntegersWithinTheirRange) {
  EXPECT_EQ(ReadOne("2147483647").type, Operand::Type::kInteger);
  EXPECT_EQ(ReadOne("2147483648").type, Operand::Type::kReal);
  EXPECT_EQ(ReadOne("-2147483648").type, Operand::Type::kInteger);
  EXPECT_EQ(ReadOne("1.0").type, Operand::Type::kReal);
}

// Where a number ends and what it is next to: delimiters end it like white
// space, and words that only start like a number stay operators.
TEST(ContentLexerTest, NumberWordsEndAtDelimitersAndOddWordsAreOperators) {
  struct Case {
    const char* content;
    std::vector<std::string> tokens;  // "n:<value>", "i:<value>", "op:<name>", "name:", "str:", "arr:<count>"
  };
  // A few cases show what is dropped. "0.00-5" gives 0 and the rest of the word vanishes, a
  // comment runs to the end of its line and so swallows the 4 in "3%c 4", and the stray point
  // inside the last array comes out as an operator after the array.
  const Case cases[] = {
      {"12(ab)", {"i:12", "str:ab"}},
      {"1.5/Fm", {"n:1.5", "name:Fm"}},
      {"-.5[3 4]", {"n:-0.5", "arr:2"}},
      {"7<41>8", {"i:7", "str:A", "i:8"}},
      {"3%c\n4", {"i:3", "i:4"}},
      {"3%c 4", {"i:3"}},
      {"1.2.3 q", {"op:1.2.3", "op:q"}},
      {"+-1", {"op:+-1"}},
      {"5e3 .", {"op:5e3", "op:."}},
      {"- + .", {"op:-", "op:+", "op:."}},
      {"0.00-5 12-3", {"n:0", "i:12"}},
      {"1234567890123456 re", {"n:1234567890123456", "op:re"}},
      {"2147483648 -2147483648", {"n:2147483648", "i:-2147483648"}},
      {"[1 -2.5 .]", {"arr:2", "op:."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string content = c.content;
    ContentLexer lexer({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
    Operand obj;
    std::string op;
    std::vector<std::string> got;
    for (;;) {
      // obj and op are reused from one call to the next, so the kind of token decides which of the
      // two is read.
      const ContentLexer::Token t = lexer.Next(&obj, &op);
      if (t == ContentLexer::Token::kEnd) break;
      if (t == ContentLexer::Token::kOperator) {
        got.push_back("op:" + op);
        continue;
      }
      char number[64];
      // Seventeen significant digits tell any two doubles apart, and %g prints whole values
      // without a point, so only the prefix shows whether 12 was read as integer or real.
      std::snprintf(number, sizeof number, "%.17g", obj.number);
      switch (obj.type) {
        case Operand::Type::kInteger: got.push_back(std::string("i:") + number); break;
        case Operand::Type::kReal: got.push_back(std::string("n:") + number); break;
        case Operand::Type::kName: got.push_back("name:" + obj.text); break;
        case Operand::Type::kString: got.push_back("str:" + obj.text); break;
        case Operand::Type::kArray: got.push_back("arr:" + std::to_string(obj.items.size())); break;
        default: got.push_back("other"); break;
      }
    }
    EXPECT_EQ(got, c.tokens);
  }
}

}  // namespace
