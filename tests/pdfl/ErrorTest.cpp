/*
 * Checks how exceptions of any type become the library's own errors and how callers receive them.
 * Guard lets them out as Error, while Try and TryRun stop them, return a fallback or false, and
 * store the error if given a place for it.
 */
#include "platform/pdfl/Error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using pdfl::Error;
using pdfl::ErrorCode;

TEST(PdflErrorTest, GuardTurnsForeignExceptionsIntoErrors) {
  struct Case {
    const char* name;
    void (*thrower)();
    ErrorCode expected;
  };
  const Case cases[] = {
      {"pdfl error passes", [] { throw Error(ErrorCode::kDamaged, "bad xref"); }, ErrorCode::kDamaged},
      {"bad_alloc", [] { throw std::bad_alloc(); }, ErrorCode::kOutOfMemory},
      {"std exception", [] { throw std::runtime_error("boom"); }, ErrorCode::kUnknown},
      {"anything else", [] { throw 42; }, ErrorCode::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      pdfl::Guard(c.thrower);
      // FAIL leaves the test at once, so the remaining cases are not run if one throws nothing.
      FAIL() << "no exception";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.expected);
      // Even the thrown 42, which carries no text, must yield a message.
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST(PdflErrorTest, TryGivesFallbackAndReportsTheError) {
  std::optional<Error> caught;
  EXPECT_EQ(pdfl::Try([]() -> int { throw Error(ErrorCode::kWrongType, "not a number"); }, -1, &caught), -1);
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code(), ErrorCode::kWrongType);
  EXPECT_EQ(caught->message(), "not a number");

  // A success clears what an earlier failure left.
  EXPECT_EQ(pdfl::Try([] { return 7; }, -1, &caught), 7);
  EXPECT_FALSE(caught.has_value());

  EXPECT_FALSE(pdfl::TryRun([] { throw std::bad_alloc(); }, &caught));
  ASSERT_TRUE(caught.has_value());
  EXPECT_EQ(caught->code(), ErrorCode::kOutOfMemory);
  // The place for the error may be left out.
  EXPECT_TRUE(pdfl::TryRun([] {}));
}

TEST(PdflErrorTest, EmptyMessageTakesTheCodeText) {
  const Error e(ErrorCode::kEncrypted, {});
  EXPECT_STREQ(e.what(), pdfl::ErrorCodeText(ErrorCode::kEncrypted));
}

}  // namespace
