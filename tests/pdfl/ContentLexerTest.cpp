// Numbers of page content read to the same doubles as strtod gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/pdfl/ContentInternal.h"

namespace {

using pdfl::internal::ContentLexer;
using pdfl::internal::Operand;

// The one operand of content that holds word alone.
Operand ReadOne(const std::string& word) {
  const std::string content = word + " ";
  ContentLexer lexer({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
  Operand obj;
  std::string op;
  EXPECT_EQ(lexer.Next(&obj, &op), ContentLexer::Token::kObject) << word;
  return obj;
}

void ExpectAsStrtod(const std::string& word) {
  const double expected = std::strtod(word.c_str(), nullptr);
  const Operand obj = ReadOne(word);
  EXPECT_EQ(std::memcmp(&obj.number, &expected, sizeof expected), 0)
      << word << ": " << obj.number << " against " << expected;
}

TEST(ContentLexerTest, NumbersAreReadAsStrtodReadsThem) {
  for (const char* word : {"0", "-0", "+0", "-0.0", ".5", "-.5", "5.", "12", "-12", "3.14159", "0.1", "0.7",
                           "1.15", "2.675", "123456789012345", "1234567890123456", "12345678901234567890",
                           "0.000000000000000000001", "0.00000000000000000000001", "0.1234567890123456789",
                           "100000000000000000000000", "2147483648", "-2147483649", "0.00-5", "12-3",
                           "000000000000000000012.5", "9007199254740993", "1.7976931348623157"})
    ExpectAsStrtod(word);
}

TEST(ContentLexerTest, RandomDecimalsAreReadAsStrtodReadsThem) {
  std::mt19937_64 random(27);
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    if (random() % 3 == 0) word += '-';
    const int before = static_cast<int>(random() % 9);
    const int after = static_cast<int>(random() % 12);
    for (int k = 0; k < before; ++k) word += static_cast<char>('0' + random() % 10);
    word += '.';
    for (int k = 0; k < after; ++k) word += static_cast<char>('0' + random() % 10);
    if (before + after == 0) word += '7';
    ExpectAsStrtod(word);
  }
}

TEST(ContentLexerTest, IntegersStayIntegersWithinTheirRange) {
  EXPECT_EQ(ReadOne("2147483647").type, Operand::Type::kInteger);
  EXPECT_EQ(ReadOne("2147483648").type, Operand::Type::kReal);
  EXPECT_EQ(ReadOne("-2147483648").type, Operand::Type::kInteger);
  EXPECT_EQ(ReadOne("1.0").type, Operand::Type::kReal);
}

}  // namespace
