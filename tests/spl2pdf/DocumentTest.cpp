// The printer object's document life: pages, document information and the
// security the save settings ask for, judged by qpdf and pdfinfo.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "spl2pdf/PDFPrinter.h"
#include "spl2pdf/PrintPdfSettings.h"
#include "spl2pdf/Spl2PdfLog.h"
#include "tests/support/TestCommand.h"
#include "tests/support/TestFiles.h"

using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

// Checks a freshly constructed settings object and a copy of an edited one, without touching a
// printer.
TEST(Spl2PdfSettings, DefaultsAndCopy) {
  const PrintPdfSettings s;
  EXPECT_TRUE(s.Author.empty() && s.Keywords.empty() && s.Subject.empty() && s.Title.empty());
  const std::pair<const char*, std::int32_t> fields[] = {
      {"Commenting", s.Commenting},
      {"ContentCopyingOrExtraction", s.ContentCopyingOrExtraction},
      {"DocumentAssembly", s.DocumentAssembly},
      {"ModifyDoc", s.ModifyDoc},
      {"Printing", s.Printing},
      {"ReqPasswd1", s.ReqPasswd1},
      {"ReqPasswd2", s.ReqPasswd2},
      {"FormFieldFillInOrSigning", s.FormFieldFillInOrSigning},
      {"EncryptLevel", s.EncryptLevel},
      {"AlternateEmfRendering", s.AlternateEmfRendering},
      {"DocumentCompression", s.DocumentCompression},
      {"ImagesCompression", s.ImagesCompression},
      {"JpegQuality", s.JpegQuality},
      {"PageLayout", s.PageLayout},
      {"PageMode", s.PageMode},
      {"PdfVersion", s.PdfVersion}};
  // Paired with fields by index, so a setting added to one array needs its value at the same place
  // in the other. For example, the 80 at index 12 belongs to JpegQuality.
  const std::int32_t expected[] = {1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 80, 1, 0, 0};
  for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i].second, expected[i]) << fields[i].first;
  EXPECT_TRUE(s.Passwd1.empty() && s.Passwd2.empty());

  PrintPdfSettings edited;
  edited.Title = "T";
  edited.Passwd2 = "p";
  edited.JpegQuality = 75;
  const PrintPdfSettings copy = edited;  // the printer-agent job keeps a copy
  EXPECT_EQ(copy.Title, "T");
  EXPECT_EQ(copy.Passwd2, "p");
  EXPECT_EQ(copy.JpegQuality, 75);
}

// Every test gets its own temporary folder, which holds both the log and out.pdf. The log path is
// set outside the fixture object, so TearDown clears it while the folder member still exists.
class Spl2PdfDocument : public ::testing::Test {
 protected:
  void SetUp() override { spl2pdf::SetSpl2PdfLogPath((dir / "spl2pdf.log").string()); }
  void TearDown() override { spl2pdf::SetSpl2PdfLogPath(""); }

  // One 612 x 792 page saved with the settings.
  bool Save(const PrintPdfSettings& settings, const char16_t* creator = nullptr) {
    spl2pdf::PDFPrinter printer;
    if (!printer.CreateDocument()) return false;
    // Page sizes are in points as 16.16 fixed point: 612 becomes 40108032, which still fits a
    // 32-bit integer.
    if (!printer.BeginPage(612 * 65536, 792 * 65536)) return false;
    printer.EndPage();
    // A failure in any step comes back as false, so callers assert on the result before they run a
    // tool on the file.
    return printer.SaveDocument(pdf().c_str(), &settings, creator);
  }
  std::string pdf() const { return (dir / "out.pdf").string(); }
  // Asks qpdf for the encryption section of the saved file. An empty password leaves the option
  // out altogether, and error output is merged in so that a failed expectation prints qpdf's own
  // message.
  std::string Encrypt(const std::string& password, int* status = nullptr) const {
    return RunCommand("qpdf --json --json-key=encrypt " +
                          (password.empty() ? "" : "--password=" + ShellQuote(password)) + " " +
                          ShellQuote(pdf()) + " 2>&1",
                      status);
  }
  // Returns the first value stored under the key. Strings keep their quotes, which is why the
  // expected methods are written with them, while numbers and booleans come back bare. The opening
  // quote in the pattern keeps "method" from matching inside a longer key name. The key enters the
  // pattern unescaped, so it must hold no regex characters.
  static std::string Field(const std::string& json, const std::string& key) {
    std::smatch m;
    // No expected value is a question mark, so a missing key fails the comparison instead of
    // passing unnoticed.
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": (\"[^\"]*\"|[-a-z0-9]+)"))) return "?";
    return m[1];
  }

  testsupport::TempFolder dir{"spl2pdf-doc"};
};

TEST_F(Spl2PdfDocument, SecurityFollowsTheSettings) {
  struct Case {
    const char* name;
    int level;
    int reqOpen;
    const char* open;
    int reqPerm;
    const char* perm;
    bool printingOnly;
    // Expected.
    const char* R;
    const char* bits;
    const char* method;
    // An encrypted file can still open freely: with only a permissions password required, the open
    // password is empty and matches without being asked for.
    bool opensWithoutPassword;
    // Limiting the rights has an effect only when a permissions password is both required and
    // given. The second case reads false here; the first and fourth clear the same settings
    // without such a password and still read true.
    const char* extract;  // capability "extract" seen with the open password
    const char* printhigh;
  };
  const Case cases[] = {
      {"level 1, open password only", 1, 1, "open", 0, "", true, "2", "40", "\"RC4\"", false, "true", "true"},
      {"level 2, permissions password, printing only", 2, 0, "", 1, "own", true, "3", "128", "\"RC4\"", true,
       "false", "true"},
      {"level 3, both passwords", 3, 1, "open", 1, "own", false, "4", "128", "\"AESv2\"", false, "true",
       "true"},
      {"permissions without their password have no effect", 2, 0, "", 1, "", true, "3", "128", "\"RC4\"",
       true, "true", "true"},
      {"open password required but empty", 1, 1, "", 0, "", false, "2", "40", "\"RC4\"", true, "true",
       "true"},
      {"unknown level: RC4 40-bit", 7, 0, "", 0, "", false, "2", "40", "\"RC4\"", true, "true", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintPdfSettings s;
    s.EncryptLevel = c.level;
    s.ReqPasswd1 = c.reqOpen;
    s.Passwd1 = c.open;
    s.ReqPasswd2 = c.reqPerm;
    s.Passwd2 = c.perm;
    // Printing keeps its default of 1, which is why printhigh is expected to be true even in these
    // cases.
    if (c.printingOnly)
      s.Commenting = s.ContentCopyingOrExtraction = s.DocumentAssembly = s.ModifyDoc =
          s.FormFieldFillInOrSigning = 0;
    ASSERT_TRUE(Save(s));
    int status = 0;
    // The exit status alone counts here, so the output is dropped. qpdf returns zero only when it
    // finds neither errors nor warnings.
    RunCommand("qpdf --check " + (std::string(c.open).empty() ? "" : "--password=" + std::string(c.open)) +
                   " " + ShellQuote(pdf()) + " >/dev/null 2>&1",
               &status);
    EXPECT_EQ(status, 0);
    const std::string bare = Encrypt("");
    // Both fields must read true. If qpdf prints no such fields because it needs a password, Field
    // gives a question mark and the result is false.
    EXPECT_EQ(Field(bare, "encrypted") == "true" && Field(bare, "userpasswordmatched") == "true",
              c.opensWithoutPassword)
        << bare;
    const std::string json = Encrypt(c.open);
    EXPECT_EQ(Field(json, "R"), c.R) << json;
    EXPECT_EQ(Field(json, "bits"), c.bits);
    EXPECT_EQ(Field(json, "method"), c.method);
    EXPECT_EQ(Field(json, "extract"), c.extract);
    EXPECT_EQ(Field(json, "printhigh"), c.printhigh);
    // Skipped where the permissions password is empty, as in the fourth case, which requires one
    // but does not supply it.
    if (*c.perm) {
      EXPECT_EQ(Field(Encrypt(c.perm), "ownerpasswordmatched"), "true");
    }
  }
}

TEST_F(Spl2PdfDocument, LevelZeroWritesNoEncryption) {
  PrintPdfSettings s;
  // EncryptLevel stays at its default of 0, and that must win over two passwords that are both
  // required and filled in.
  s.ReqPasswd1 = s.ReqPasswd2 = 1;
  s.Passwd1 = "open";
  s.Passwd2 = "own";
  ASSERT_TRUE(Save(s));
  EXPECT_EQ(Field(Encrypt(""), "encrypted"), "false");
}

TEST_F(Spl2PdfDocument, InformationOnlyWhenNotEmpty) {
  PrintPdfSettings s;
  s.Title = "Quarterly figures";
  s.Keywords = "sales, 2026";
  // The creator is passed beside the settings and starts with a byte order mark. The pattern below
  // allows only white space before "Letter.doc", so the mark must not end up in the text.
  ASSERT_TRUE(Save(s, u"\xFEFFLetter.doc"));
  const std::string info = RunCommand("pdfinfo " + ShellQuote(pdf()));
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Title:\s+Quarterly figures\n)"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Keywords:\s+sales, 2026\n)"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Creator:\s+Letter.doc\n)"))) << info;
  // Author and Subject were left empty, so their entries must be absent rather than present with
  // no value.
  EXPECT_EQ(info.find("Author:"), std::string::npos) << info;
  EXPECT_EQ(info.find("Subject:"), std::string::npos) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+612 x 792 pts)"))) << info;
}

TEST_F(Spl2PdfDocument, ClosedDocumentRefusesPagesAndSave) {
  spl2pdf::PDFPrinter printer;
  EXPECT_FALSE(printer.BeginPage(612 * 65536, 792 * 65536));  // no document yet
  ASSERT_TRUE(printer.CreateDocument());
  printer.CloseDocument();
  printer.CloseDocument();  // harmless twice
  // After closing, the printer is back in the state it had before CreateDocument and refuses pages
  // and saving alike.
  EXPECT_FALSE(printer.BeginPage(612 * 65536, 792 * 65536));
  EXPECT_FALSE(printer.SaveDocument(pdf().c_str(), nullptr, nullptr));
}

TEST_F(Spl2PdfDocument, UnwritableOutputFails) {
  spl2pdf::PDFPrinter printer;
  ASSERT_TRUE(printer.CreateDocument());
  ASSERT_TRUE(printer.BeginPage(612 * 65536, 792 * 65536));
  printer.EndPage();
  // The folder "missing" is never created, so the output file cannot be opened. The earlier steps
  // are asserted, which leaves the save as the only source of the false.
  EXPECT_FALSE(printer.SaveDocument((dir / "missing" / "out.pdf").c_str(), nullptr, nullptr));
}

}  // namespace
