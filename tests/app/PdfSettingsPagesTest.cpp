// The PDF settings pages' members, their exchange with the settings record
// and the Security page's rules, apart from the windows.
#include "app/PdfSettingsPages.h"

#include <gtest/gtest.h>

namespace {

TEST(PdfSettingsPages, DefaultsShowAsThePagesOpen) {
  PrintPdfSettings record;
  PdfSettingsPagesData pages;
  // The last argument gives the direction: false fills the pages from the record, true writes the
  // pages back to the record.
  ExchangePdfSettings(pages, record, false);
  EXPECT_EQ(pages.description.title + pages.description.author + pages.description.subject +
                pages.description.keywords,
            "");
  const PdfSecurityMembers& m = pages.security;
  EXPECT_EQ(m.encryptionLevel, 0);
  EXPECT_EQ(m.openPasswordRequired + m.permissionsPasswordRequired, 0);
  EXPECT_EQ(m.disallowCommenting + m.disallowCopying + m.disallowAssembly + m.disallowModifying + m.disallowPrinting +
                m.disallowFormFill,
            0)
      << "every permission of the defaults is allowed: no box checked";
  // Works on a copy, because the update may change the level and the pages are written back to a
  // record further down.
  PdfSecurityMembers opened = m;
  const SecurityControlsEnabled enabled = UpdateSecurityMembers(opened, false);
  EXPECT_FALSE(enabled.openPassword);
  EXPECT_FALSE(enabled.permissions);
  EXPECT_EQ(opened.encryptionLevel, 0);
  const PdfAdvancedMembers& a = pages.advanced;
  // The members hold an index into the item list. Comparing the text catches a change in the order
  // of the items as well as a changed default.
  EXPECT_EQ(kPageLayoutItems[a.pageLayout], std::string("Continuous"));
  EXPECT_EQ(kPageModeItems[a.pageMode], std::string("Normal"));
  EXPECT_EQ(kDocumentCompressionItems[a.documentCompression], std::string("Flate"));
  EXPECT_EQ(kImagesCompressionItems[a.imagesCompression], std::string("Flate"));
  // The page keeps the quality as typed text, the record as a number.
  EXPECT_EQ(a.jpegQuality, "80");
  EXPECT_EQ(kPdfVersionItems[a.pdfVersion], std::string("v1.3 (Acrobat 4.xx)"));
  EXPECT_EQ(a.alternateEmfRendering, 0);

  // Back to a record unchanged, the members again as they were.
  PrintPdfSettings back;
  back.Printing = 0;  // overwritten by the exchange
  ExchangePdfSettings(pages, back, true);
  EXPECT_EQ(back.Printing, 1);
  EXPECT_EQ(back.JpegQuality, 80);
  EXPECT_EQ(pages.security.disallowPrinting, 0);
}

TEST(PdfSettingsPages, PermissionsChangeTheirSenseAndTheRestCopies) {
  PrintPdfSettings record;
  PdfSettingsPagesData pages;
  ExchangePdfSettings(pages, record, false);
  // The order of the fields is author, keywords, subject, title.
  pages.description = {"Ana", "k1\nk2", "Sub", "Tit"};
  // A reference into pages, so the checks after the exchange see what the exchange did to the page
  // itself.
  PdfSecurityMembers& m = pages.security;
  m.permissionsPasswordRequired = 1;
  m.permissionsPassword = "perm";
  m.openPasswordRequired = 1;
  m.openPassword = "open";
  m.encryptionLevel = 3;
  // The page says what is forbidden, the record what is allowed: 1 here becomes Printing = 0 in
  // the record.
  m.disallowPrinting = 1;  // "Printing" checked
  m.disallowFormFill = 1;
  pages.advanced.imagesCompression = 1;
  pages.advanced.jpegQuality = "75";
  pages.advanced.pageMode = 3;
  ExchangePdfSettings(pages, record, true);
  EXPECT_EQ(record.Author, "Ana");
  EXPECT_EQ(record.Keywords, "k1\nk2");
  EXPECT_EQ(record.Subject, "Sub");
  EXPECT_EQ(record.Title, "Tit");
  EXPECT_EQ(record.Printing, 0);
  EXPECT_EQ(record.FormFieldFillInOrSigning, 0);
  // The four permissions not touched above keep the value 1 each, so the sum is 4.
  EXPECT_EQ(record.Commenting + record.ContentCopyingOrExtraction + record.DocumentAssembly + record.ModifyDoc, 4);
  EXPECT_EQ(record.ReqPasswd1, 1);
  EXPECT_EQ(record.ReqPasswd2, 1);
  // Passwd1 is the open password and Passwd2 the permissions password; swapping them would still
  // compile.
  EXPECT_EQ(record.Passwd1, "open");
  EXPECT_EQ(record.Passwd2, "perm");
  EXPECT_EQ(record.EncryptLevel, 3);
  EXPECT_EQ(record.ImagesCompression, 1);
  EXPECT_EQ(record.JpegQuality, 75);
  EXPECT_EQ(record.PageMode, 3);
  // The pages keep their own sense after the exchange.
  EXPECT_EQ(m.disallowPrinting, 1);
  EXPECT_EQ(m.disallowCommenting, 0);

  // A second dialog of the same save is filled from that record.
  PdfSettingsPagesData again;
  // The way back turns the sense round again: Printing = 0 in the record gives disallowPrinting =
  // 1.
  ExchangePdfSettings(again, record, false);
  EXPECT_EQ(again.security.disallowPrinting, 1);
  EXPECT_EQ(again.security.permissionsPassword, "perm");
  EXPECT_EQ(again.advanced.jpegQuality, "75");
}

TEST(PdfSettingsPages, LevelFollowsThePasswordRequirements) {
  // Each step: what the user does, then the level and the enabled controls.
  struct Step {
    const char* what;
    int openRequired, permissionsRequired, chosenLevel;  // -1: the level as it stands
    int level;
    bool openEnabled, permissionsEnabled;
  };
  // The steps build on each other and cannot be reordered. The fourth gets level 3 back from the
  // second, although the third had set the level to 0.
  const Step steps[] = {
      {"permissions box checked at None: the first non-zero level", 0, 1, -1, 1, false, true},
      {"AES chosen", 0, 1, 3, 3, false, true},
      {"both boxes unchecked: back to None", 0, 0, -1, 0, false, false},
      {"open box checked: the last non-zero level again", 1, 0, -1, 3, true, false},
      {"second box too: no change of the requirement", 1, 1, -1, 3, true, true},
      {"both unchecked", 0, 0, -1, 0, false, false},
      {"a level chosen without any requirement stays", 0, 0, 2, 2, false, false},
      {"a requirement at a non-zero level keeps it", 1, 0, -1, 2, true, false},
  };
  PdfSecurityMembers m;  // as the page opens
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Has to be read before the boxes change, because the update acts on the difference. From no
    // requirement to one, a level of 0 is raised; from one to none, it falls to 0. In the seventh
    // step nothing is required before or after, so the chosen level 2 stays.
    const bool before = m.AnyPasswordRequired();
    m.openPasswordRequired = s.openRequired;
    m.permissionsPasswordRequired = s.permissionsRequired;
    if (s.chosenLevel >= 0) m.encryptionLevel = s.chosenLevel;
    const SecurityControlsEnabled enabled = UpdateSecurityMembers(m, before);
    EXPECT_EQ(m.encryptionLevel, s.level);
    EXPECT_EQ(enabled.openPassword, s.openEnabled);
    EXPECT_EQ(enabled.permissions, s.permissionsEnabled);
  }
}

TEST(PdfSettingsPages, RequiredPasswordsMustBeSupplied) {
  struct Case {
    int openRequired;
    const char* open;
    int permissionsRequired;
    const char* permissions;
    const char* message;
    // The control that the message is about, or 0 when there is no problem.
    unsigned control;
  };
  // The open password is checked first: with both missing, only that one is reported. Text typed
  // for a password that is not required is no problem.
  const Case cases[] = {
      {0, "", 0, "", nullptr, 0},
      {1, "", 1, "", kOpenPasswordMissing, pdfpage::kOpenPassword},
      {1, "x", 1, "", kPermissionsPasswordMissing, pdfpage::kPermissionsPassword},
      {0, "", 1, "y", nullptr, 0},
      {0, "", 0, "typed but not required", nullptr, 0},
  };
  for (const Case& c : cases) {
    PdfSecurityMembers m;
    m.openPasswordRequired = c.openRequired;
    m.openPassword = c.open;
    m.permissionsPasswordRequired = c.permissionsRequired;
    m.permissionsPassword = c.permissions;
    const SecurityProblem problem = ValidateSecurityMembers(m);
    // EXPECT_STREQ takes two null pointers as equal, which covers the rows without a message.
    EXPECT_STREQ(problem.message, c.message);
    EXPECT_EQ(problem.control, c.control);
  }
  EXPECT_STREQ(kOpenPasswordMissing, "You must supply a password to open document");
  EXPECT_STREQ(kPermissionsPasswordMissing, "You must supply a password to access specific functions");
}

TEST(PdfSettingsPages, JpegQualityIsTheLeadingNumber) {
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit, so " 90%" gives 90. Text without a number gives 0 and a number too large gives
  // INT32_MAX. The result is not limited to percentages: 120 and -5 pass through.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"75", 75}, {"abc", 0}, {"", 0}, {" 90%", 90}, {"-5", -5}, {"99999999999", INT32_MAX}, {"120", 120}};
  for (const auto& [text, value] : cases) EXPECT_EQ(LeadingNumber(text), value) << text;
}

}  // namespace
