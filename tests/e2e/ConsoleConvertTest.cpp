// The command-line contract of quarnel-convert.
#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

class ConsoleConvertTest : public ::testing::Test {
 protected:
  TempFolder tmp_;
};

std::size_t Lines(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST_F(ConsoleConvertTest, ReadmeCommandConvertsTheSample) {
  fs::path doc = tmp_ / "sample.doc";
  Result r = Run(Converter() + " " QUARNEL_SOURCE_DIR "/samples/sample.pdf " + Quote(doc.string()) + " </dev/null");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("page"), std::string::npos);  // progress on stderr
  Result check = Run(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/check_doc.py " + Quote(doc.string()) +
                     " " QUARNEL_SOURCE_DIR "/samples/sample.pdf");
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(ConsoleConvertTest, ErrorsGiveOneLineAndNonZeroStatus) {
  fs::path notPdf = tmp_ / "not.pdf";
  Run("echo hello > " + Quote(notPdf.string()));
  struct Case {
    const char* name;
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"no arguments", "", 2, "usage:"},
      {"missing input", Quote((tmp_ / "missing.pdf").string()) + " " + Quote((tmp_ / "a.doc").string()), 1,
       "cannot open"},
      {"not a PDF", Quote(notPdf.string()) + " " + Quote((tmp_ / "b.doc").string()), 1, "cannot open"},
      {"unwritable output", QUARNEL_SOURCE_DIR "/samples/sample.pdf " + Quote((tmp_ / "no" / "c.doc").string()), 1,
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run(Converter() + " " + c.args + " </dev/null");
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(Lines(r.output), 1u) << r.output;
  }
  EXPECT_FALSE(fs::exists(tmp_ / "a.doc"));
  EXPECT_FALSE(fs::exists(tmp_ / "b.doc"));
  EXPECT_FALSE(fs::exists(tmp_ / "no"));
}

TEST_F(ConsoleConvertTest, PasswordIsReadFromStdinWithoutTerminal) {
  fs::path locked = tmp_ / "locked.pdf";
  Result enc = Run("qpdf --encrypt secret owner 128 -- " QUARNEL_SOURCE_DIR "/samples/sample.pdf " +
                   Quote(locked.string()));
  ASSERT_EQ(enc.status, 0) << enc.output;
  struct Case {
    const char* name;
    const char* input;
    int status;
  } cases[] = {
      {"right password", "secret\n", 0},
      {"right at the second prompt", "wrong\nsecret\n", 0},
      {"three wrong passwords", "a\nb\nc\n", 1},
      {"end of input cancels", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path doc = tmp_ / "locked.doc";
    fs::remove(doc);
    Result r = Run("printf " + Quote(c.input) + " | " + Converter() + " " + Quote(locked.string()) + " " +
                   Quote(doc.string()));
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(fs::exists(doc), c.status == 0);
  }
}

}  // namespace
