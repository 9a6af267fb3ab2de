// Rewriting a finished PDF with new document information and security,
// judged by qpdf and pdfinfo.
#include "platform/pdfl/PdfRewrite.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/pdfl/PdfWriter.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::RunCommand;
using testsupport::ShellQuote;

// The folder is an ordinary member, so each test starts with an empty one and file names may
// repeat between tests.
class PdfRewrite : public ::testing::Test {
 protected:
  // A one-page PDF with a line of text, encrypted when asked.
  std::string MakePdf(const std::string& name, const pdfl::PdfEncryption* encryption = nullptr) {
    pdfl::PdfWriterDocument doc;
    const int page = doc.AddPage(200, 100);
    doc.SetPageContent(page, "0 0 1 rg 10 10 50 50 re f");
    // The tests replace the title but never mention the author, which shows whether entries absent
    // from the changes survive a rewrite.
    doc.SetInfo("Title", "Old title");
    doc.SetInfo("Author", "Kept author");
    if (encryption != nullptr) doc.SetEncryption(*encryption);
    const std::string path = (dir / name).string();
    // ASSERT_TRUE cannot be used in a function that returns a value, so the path is returned even
    // after a failed save.
    EXPECT_TRUE(doc.Save(path)) << doc.error();
    return path;
  }
  // Error output is merged in so that a failed lookup shows pdfinfo's own message. The password is
  // passed as the user password.
  static std::string Info(const std::string& pdf, const std::string& password = {}) {
    return RunCommand("pdfinfo " + (password.empty() ? "" : "-upw " + ShellQuote(password) + " ") +
                      ShellQuote(pdf) + " 2>&1");
  }
  static std::string Encryption(const std::string& pdf, const std::string& password) {
    return RunCommand("qpdf --show-encryption --password=" + ShellQuote(password) + " " + ShellQuote(pdf) + " 2>&1");
  }
  // qpdf exits with 0 only when the file cannot be opened without a password. An encrypted file
  // with an empty user password therefore gives false here. RunCommand hands back a wait status,
  // which has to be unpacked before the exit code can be compared.
  static bool RequiresPassword(const std::string& pdf) {
    int status = 0;
    RunCommand("qpdf --requires-password " + ShellQuote(pdf) + " 2>&1", &status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  testsupport::TempFolder dir{"pdfl-rewrite"};
};

// Runs the same plain input through three ciphers and recognises each by the security handler
// revision qpdf prints.
TEST_F(PdfRewrite, PlainFileGetsInformationAndAnOpenPassword) {
  const std::string in = MakePdf("plain.pdf");
  struct Case {
    pdfl::PdfCipher cipher;
    const char* revision;
  };
  const Case cases[] = {{pdfl::PdfCipher::kRc4_40, "R = 2"},
                        {pdfl::PdfCipher::kRc4_128, "R = 3"},
                        {pdfl::PdfCipher::kAes128, "R = 4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    pdfl::PdfFileChanges changes;
    changes.info = {{"Title", "New title"}, {"Keywords", "a, b"}};
    // Only the user password is set. Its space also means the commands below depend on ShellQuote.
    changes.encryption = pdfl::PdfEncryption{c.cipher, "open me", "", pdfl::kPermAll, true};
    const std::string out = (dir / "out.pdf").string();
    std::string error;
    ASSERT_TRUE(pdfl::RewritePdfFile(in, "", out, changes, &error)) << error;
    EXPECT_TRUE(RequiresPassword(out));
    const std::string info = Info(out, "open me");
    // pdfinfo pads its labels to 17 columns, so the run of spaces is part of the match: "Title:"
    // takes 6 and is followed by 11.
    EXPECT_NE(info.find("Title:           New title"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        a, b"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Kept author"), std::string::npos) << info;
    EXPECT_NE(Encryption(out, "open me").find(c.revision), std::string::npos);
  }
  // Checked after all three rewrites, which read this same file.
  EXPECT_FALSE(RequiresPassword(in)) << "the input stays as it was";
}

TEST_F(PdfRewrite, EncryptedFileKeepsItsSecurityUnlessTold) {
  // Printing is the only permission granted, so a kept permission set must still forbid
  // extraction.
  const pdfl::PdfEncryption security{pdfl::PdfCipher::kRc4_128, "user", "owner", pdfl::kPermPrint, true};
  const std::string in = MakePdf("locked.pdf", &security);
  pdfl::PdfFileChanges changes;
  // No encryption is set in these changes, which is the request to keep the input's security.
  changes.info = {{"Subject", "Added"}};
  // Either password opens it; the written file has the same passwords and
  // permissions.
  for (const char* password : {"user", "owner"}) {
    SCOPED_TRACE(password);
    const std::string out = (dir / "kept.pdf").string();
    std::string error;
    ASSERT_TRUE(pdfl::RewritePdfFile(in, password, out, changes, &error)) << error;
    EXPECT_TRUE(RequiresPassword(out));
    // Opened with "user" in both rounds: even a rewrite authorised by the owner password has to
    // carry the user password over.
    EXPECT_NE(Info(out, "user").find("Subject:         Added"), std::string::npos);
    const std::string owner = Encryption(out, "owner");
    EXPECT_NE(owner.find("Supplied password is owner password"), std::string::npos) << owner;
    EXPECT_NE(Encryption(out, "user").find("extract for any purpose: not allowed"), std::string::npos);
  }
  // A wrong password reads nothing.
  std::string error;
  EXPECT_FALSE(pdfl::RewritePdfFile(in, "wrong", (dir / "x.pdf").string(), changes, &error));
  EXPECT_FALSE(error.empty());
  // New security replaces the old one.
  changes.encryption = pdfl::PdfEncryption{pdfl::PdfCipher::kAes128, "", "", pdfl::kPermAll, true};
  // Both new passwords are empty, so the result opens without asking and yet is still encrypted.
  // That is why the revision is checked as well as the missing password prompt.
  const std::string out = (dir / "open.pdf").string();
  ASSERT_TRUE(pdfl::RewritePdfFile(in, "owner", out, changes, &error)) << error;
  EXPECT_FALSE(RequiresPassword(out));
  EXPECT_NE(Encryption(out, "").find("R = 4"), std::string::npos);
}

TEST_F(PdfRewrite, BadInputAndOutputFail) {
  const std::string good = MakePdf("good.pdf");
  // The text starts with a valid header, so looking at the first bytes is not enough to reject it.
  testsupport::WriteFile(dir / "garbage.pdf", "%PDF-1.4 this is no PDF at all");
  struct Case {
    const char* what;
    std::string input, output;
  };
  const Case cases[] = {
      {"missing input", (dir / "none.pdf").string(), (dir / "o1.pdf").string()},
      {"damaged input", (dir / "garbage.pdf").string(), (dir / "o2.pdf").string()},
      {"output folder missing", good, (dir / "no/such/o3.pdf").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // The changes are empty, which leaves the input or output path as the only cause of failure.
    EXPECT_FALSE(pdfl::RewritePdfFile(c.input, "", c.output, {}, &error));
    EXPECT_FALSE(error.empty());
  }
}

// A file with only an owner password opens freely but still has to count as encrypted. A missing
// file and one that is not a PDF share the answer kUnreadable.
TEST_F(PdfRewrite, ProbeTellsEncryptedFilesApart) {
  const pdfl::PdfEncryption userLocked{pdfl::PdfCipher::kAes128, "u", "o", pdfl::kPermAll, true};
  const pdfl::PdfEncryption ownerOnly{pdfl::PdfCipher::kRc4_40, "", "o", pdfl::kPermPrint, true};
  testsupport::WriteFile(dir / "garbage.pdf", "not a pdf");
  EXPECT_EQ(pdfl::ProbePdfSecurity(MakePdf("plain.pdf")), pdfl::PdfFileSecurity::kNone);
  EXPECT_EQ(pdfl::ProbePdfSecurity(MakePdf("user.pdf", &userLocked)), pdfl::PdfFileSecurity::kEncrypted);
  EXPECT_EQ(pdfl::ProbePdfSecurity(MakePdf("owner.pdf", &ownerOnly)), pdfl::PdfFileSecurity::kEncrypted);
  EXPECT_EQ(pdfl::ProbePdfSecurity((dir / "garbage.pdf").string()), pdfl::PdfFileSecurity::kUnreadable);
  EXPECT_EQ(pdfl::ProbePdfSecurity((dir / "none.pdf").string()), pdfl::PdfFileSecurity::kUnreadable);
}

}  // namespace
