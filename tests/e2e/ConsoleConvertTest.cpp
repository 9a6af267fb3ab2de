// The command-line contract of quarnel-convert.
#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

// Runs the built converter through the shell as a user would, and judges it by its exit status,
// its merged stdout and stderr, and the .doc it leaves or does not leave. The tests cover a plain
// conversion, failures with their messages, and encrypted input with the password piped in or the
// prompt interrupted on a terminal. Each test gets a fresh fixture and with it an empty temporary
// folder, removed afterwards.
class ConsoleConvertTest : public ::testing::Test {
 protected:
  TempFolder tmp_;
};

// The last line of the output (progress may come before it).
std::string LastLine(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  // A carriage return counts as a line start too, so text rewritten in place on one line does not
  // hide the message after it.
  auto nl = s.find_last_of("\r\n");
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

TEST_F(ConsoleConvertTest, ReadmeCommandConvertsTheSample) {
  fs::path doc = tmp_ / "sample.doc";
  // With stdin at /dev/null a prompt would meet the end of input instead of blocking the test.
  Result r = RunCommand(Converter() + " " QUARNEL_SOURCE_DIR "/samples/sample.pdf " + Quote(doc.string()) + " </dev/null");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("page"), std::string::npos);  // progress on stderr
  Result check = RunCommand(Python() + " " QUARNEL_SOURCE_DIR "/tests/e2e/check_doc.py " + Quote(doc.string()) +
                     " " QUARNEL_SOURCE_DIR "/samples/sample.pdf");
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(ConsoleConvertTest, ErrorsGiveOneLineAndNonZeroStatus) {
  fs::path notPdf = tmp_ / "not.pdf";
  RunCommand("echo hello > " + Quote(notPdf.string()));
  struct Case {
    const char* name;
    std::string args;
    int status;
    // Compared with the start of the last line only, so the rest of the message may vary.
    const char* message;
  } cases[] = {
      {"no arguments", "", 2, "usage: quarnel-convert"},
      {"missing input", Quote((tmp_ / "missing.pdf").string()) + " " + Quote((tmp_ / "a.doc").string()), 1,
       "quarnel-convert: cannot open"},
      {"not a PDF", Quote(notPdf.string()) + " " + Quote((tmp_ / "b.doc").string()), 1,
       "quarnel-convert: cannot open"},
      {"unwritable output", QUARNEL_SOURCE_DIR "/samples/sample.pdf " + Quote((tmp_ / "no" / "c.doc").string()), 1,
       "quarnel-convert: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunCommand(Converter() + " " + c.args + " </dev/null");
    EXPECT_EQ(r.status, c.status) << r.output;
    // One line says what went wrong.
    EXPECT_EQ(LastLine(r.output).rfind(c.message, 0), 0u) << r.output;
  }
  // A failed run leaves no document behind, nor does it create the missing output folder "no".
  EXPECT_FALSE(fs::exists(tmp_ / "a.doc"));
  EXPECT_FALSE(fs::exists(tmp_ / "b.doc"));
  EXPECT_FALSE(fs::exists(tmp_ / "no"));
}

// The sample, encrypted with the user password "secret".
fs::path LockedSample(const fs::path& folder) {
  fs::path locked = folder / "locked.pdf";
  Result enc = RunCommand("qpdf --encrypt secret owner 256 -- " QUARNEL_SOURCE_DIR "/samples/sample.pdf " +
                          Quote(locked.string()));
  // ASSERT cannot be used in a function that returns a value, so callers stop on HasFailure()
  // after this call.
  EXPECT_EQ(enc.status, 0) << enc.output;
  return locked;
}

TEST_F(ConsoleConvertTest, PasswordIsReadFromStdinWithoutTerminal) {
  fs::path locked = LockedSample(tmp_.path());
  ASSERT_FALSE(HasFailure());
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
    // All cases write the same path. Without this, the document of a successful case would still
    // be there when a failing one checks that none exists.
    fs::remove(doc);
    // The pipe makes stdin something other than a terminal, and its status is that of the last
    // command, the converter. Each input line answers one prompt; the third wrong one ends the run
    // with status 1.
    Result r = RunCommand("printf " + Quote(c.input) + " | " + Converter() + " " + Quote(locked.string()) + " " +
                   Quote(doc.string()));
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(fs::exists(doc), c.status == 0);
  }
}

TEST_F(ConsoleConvertTest, CtrlCAtThePasswordPromptCancels) {
  // The prompt on the terminal is interrupted at once, not after the next
  // line typed; nothing is written.
  fs::path locked = LockedSample(tmp_.path());
  ASSERT_FALSE(HasFailure());
  fs::path doc = tmp_ / "locked.doc";
  // A pipe cannot deliver Ctrl-C as a key, so the script is given the prompt's text, the answer
  // and then the converter's command line.
  Result r = RunCommand(Python() + " " + Quote(std::string(QUARNEL_SOURCE_DIR) + "/tests/e2e/answer_on_terminal.py") +
                        " 'Password for' '^C' " + Converter() + " " + Quote(locked.string()) + " " +
                        Quote(doc.string()));
  EXPECT_EQ(r.status, 1) << r.output;
  // The terminal ends lines with CR LF.
  EXPECT_NE(r.output.find("quarnel-convert: cancelled\r\n"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(doc));
}

}  // namespace
