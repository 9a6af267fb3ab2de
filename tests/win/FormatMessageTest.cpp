/*
 * Runs a table of format strings through win::FormatMessage and compares each result with the
 * expected text. The rows cover numbered inserts with and without a form between exclamation
 * marks, and the escapes for a percent sign and a line break. Inserts that have no argument or an
 * unknown form are expected to come out unchanged.
 */
#include "platform/win/FormatMessage.h"

#include <gtest/gtest.h>

TEST(FormatMessage, InsertsArgumentsAsTheFormatsSay) {
  struct Case {
    const char* format;
    // Inserts count from 1. With ten arguments %10 must give "j", the tenth; reading one digit
    // only would give "a0".
    std::vector<win::MessageArgument> arguments;
    const char* expected;
  } cases[] = {
      {"Opening page %1!d!/%2!d!", {3LL, 12LL}, "Opening page 3/12"},
      {"Performing OCR. Recognized %1!d!%%...", {50LL}, "Performing OCR. Recognized 50%..."},
      {"Downloading OCR plugin (%1!d!%%) ...", {7LL}, "Downloading OCR plugin (7%) ..."},
      {"Could not open file %1", {std::string("a b.pdf")}, "Could not open file a b.pdf"},
      {"%1 already has a password set.", {std::string("/tmp/x.pdf")}, "/tmp/x.pdf already has a password set."},
      {"%2 before %1", {std::string("one"), std::string("two")}, "two before one"},
      {"line%nbreak", {}, "line\nbreak"},
      {"%3 has no argument", {1LL}, "%3 has no argument"},
      {"%1!5d!|", {42LL}, "   42|"},
      {"%1!x!", {255LL}, "ff"},
      {"%1!q! is not a form", {1LL}, "%1!q! is not a form"},
      {"a trailing %", {}, "a trailing %"},
      {"%10 and %1", {std::string("a"), std::string("b"), std::string("c"), std::string("d"), std::string("e"),
                      std::string("f"), std::string("g"), std::string("h"), std::string("i"), std::string("j")},
       "j and a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(win::FormatMessage(c.format, c.arguments), c.expected);
  }
}
