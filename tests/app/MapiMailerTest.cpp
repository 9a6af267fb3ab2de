// Mailing the PDF: a stand-in xdg-email on the PATH records the arguments it
// was started with.
#include "app/MapiMailer.h"

#include <gtest/gtest.h>

#include "platform/win/Mail.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The fixture puts a recorder where the mailer looks for xdg-email, so a test checks the real
// argument list and no mail is sent.
class MapiMailerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "bin");
    // The recorder has to carry the name xdg-email in the bin folder, since a program is found on
    // the PATH by its file name.
    const std::string recorder = apptest::WriteArgsRecorder(dir_.path(), dir_ / "args");
    std::filesystem::rename(recorder, dir_ / "bin/xdg-email");
  }
  // Must stay declared before path_: members are initialised in declaration order, and path_
  // builds its value from this folder.
  apptest::ScratchDir dir_;
  // The stand-in comes first; the shell's tools stay reachable for it.
  apptest::ScopedEnv path_{"PATH", (dir_ / "bin:/usr/bin:/bin").c_str()};
};

TEST_F(MapiMailerTest, AttachmentsBecomeArgumentsOfTheirOwn) {
  struct Case {
    std::vector<std::string> files;
    std::string subject;
  };
  const Case cases[] = {
      {{"/Docs/Report-modified.pdf"}, "Report-modified.pdf"},
      {{"/d/a.pdf", "/d/b.pdf"}, "a.pdf, b.pdf"},
      // Blanks, quotes and shell characters stay inside one argument.
      {{"/my docs/it's $(x) `y`; a.pdf"}, "it's $(x) `y`; a.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    // Removes the previous case's record, which would otherwise be read as this case's result.
    std::filesystem::remove(dir_ / "args");
    MapiMailer mailer;
    ASSERT_TRUE(mailer.Load());
    for (const std::string& file : c.files) mailer.AddAttachment(file);
    EXPECT_EQ(mailer.Subject(), c.subject);
    ASSERT_TRUE(mailer.Send());
    // Two files give seven arguments: --utf8, --subject, "a.pdf, b.pdf", then --attach before
    // /d/a.pdf and again before /d/b.pdf.
    std::vector<std::string> expected = {"--utf8", "--subject", c.subject};
    for (const std::string& file : c.files) {
      expected.push_back("--attach");
      expected.push_back(file);
    }
    EXPECT_EQ(apptest::WaitForLines(dir_ / "args"), expected);
  }
}

TEST_F(MapiMailerTest, CommandMailsTheCurrentPdf) {
  MailPdf("/home/u/Report-modified.pdf");
  EXPECT_EQ(apptest::WaitForLines(dir_ / "args"),
            (std::vector<std::string>{"--utf8", "--subject", "Report-modified.pdf", "--attach",
                                      "/home/u/Report-modified.pdf"}));
}

TEST_F(MapiMailerTest, WithoutAMailProgramNothingHappens) {
  // Overrides the fixture's PATH for this test with a folder that was never created, so the
  // recorder in bin is out of reach.
  apptest::ScopedEnv empty("PATH", (dir_ / "nothing").c_str());
  ASSERT_TRUE(win::FindMailProgram().empty()) << "no xdg-email beside the test program";
  MapiMailer mailer;
  EXPECT_FALSE(mailer.Load());
  mailer.AddAttachment("/a.pdf");
  EXPECT_FALSE(mailer.Send());
  MailPdf("/a.pdf");  // only logged
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args"));
}

}  // namespace
