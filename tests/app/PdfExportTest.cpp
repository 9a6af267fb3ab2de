// What of the save settings the word processor's PDF export takes itself and
// what is applied to the exported file afterwards.
#include "app/PdfExport.h"

#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"

namespace {

TEST(PdfExportPlan, SecurityGoesToTheExportOnlyWhereItMatchesExactly) {
  struct Case {
    const char* what;
    // As the rows below show, the numbers are: encryption level (0 none, 1 and 2 RC4 with 40 and
    // 128 bits, 3 AES), open password required, permissions password required, then printing,
    // modifying, copying, commenting, form filling and assembly.
    apptest::SecurityRow security;
    // Expected: the export's options (fragments), or empty when the file is
    // encrypted afterwards (with that cipher).
    std::vector<std::string> options;
    std::optional<pdfl::PdfCipher> after;
  };
  using C = pdfl::PdfCipher;
  // Only 128-bit RC4 with a permissions password can go to the export, and only if the permissions
  // equal one of its "Changes" values: 0 nothing, 1 assembly, 2 forms, 3 comments, 4 all but
  // assembly. Other combinations are encrypted afterwards, so that no permission is widened or
  // lost.
  const Case cases[] = {
      {"no security", {0, 1, 1, 1, 1, 1, 1, 1, 1}, {}, std::nullopt},
      {"40-bit RC4 has no counterpart", {1, 1, 0, 1, 1, 1, 1, 1, 1}, {}, C::kRc4_40},
      {"AES has no counterpart", {3, 1, 1, 1, 0, 0, 0, 0, 0}, {}, C::kAes128},
      {"an open password alone allows everything, which the export never does", {2, 1, 0, 1, 1, 1, 1, 1, 1}, {},
       C::kRc4_128},
      {"printing only", {2, 1, 1, 1, 0, 0, 0, 0, 0},
       {R"("Printing":{"type":"long","value":"2"})", R"("Changes":{"type":"long","value":"0"})",
        R"("EnableCopyingOfContent":{"type":"boolean","value":"false"})",
        R"("DocumentOpenPassword":{"type":"string","value":"open"})",
        R"("PermissionPassword":{"type":"string","value":"p\"w\\d"})"},
       std::nullopt},
      {"copy and forms, no open password", {2, 0, 1, 0, 0, 1, 0, 1, 0},
       {R"("Printing":{"type":"long","value":"0"})", R"("Changes":{"type":"long","value":"2"})",
        R"("EnableCopyingOfContent":{"type":"boolean","value":"true"})"},
       std::nullopt},
      {"assembly only", {2, 0, 1, 1, 0, 0, 0, 0, 1}, {R"("Changes":{"type":"long","value":"1"})"}, std::nullopt},
      {"comments only", {2, 0, 1, 1, 0, 0, 1, 0, 0}, {R"("Changes":{"type":"long","value":"3"})"}, std::nullopt},
      {"all but assembly", {2, 0, 1, 1, 1, 1, 1, 1, 0}, {R"("Changes":{"type":"long","value":"4"})"}, std::nullopt},
      {"everything allowed is no choice of the export", {2, 0, 1, 1, 1, 1, 1, 1, 1}, {}, C::kRc4_128},
      {"modifying alone is no choice of the export", {2, 0, 1, 1, 1, 0, 0, 0, 0}, {}, C::kRc4_128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The quote and the backslash in the password check the escaping: the options must hold
    // p\"w\\d, while plan.password keeps the plain text.
    const PrintPdfSettings s = apptest::SecuritySettings(c.security, "open", "p\"w\\d");
    const PdfExportPlan plan = PlanPdfExport(s);
    EXPECT_EQ(plan.securityInExport, !c.options.empty());
    for (const std::string& fragment : c.options) {
      EXPECT_NE(plan.filterOptions.find(fragment), std::string::npos) << plan.filterOptions;
    }
    if (!c.options.empty()) {
      // The open password may appear in the options only when it is required, although the
      // settings always carry one here.
      EXPECT_EQ(plan.filterOptions.find("DocumentOpenPassword") != std::string::npos, c.security.reqOpen != 0);
      EXPECT_EQ(plan.password, s.Passwd2);
    } else {
      EXPECT_EQ(plan.filterOptions, "");
    }
    ASSERT_EQ(plan.changes.encryption.has_value(), c.after.has_value());
    if (c.after) {
      EXPECT_EQ(plan.changes.encryption->cipher, *c.after);
    }
    // These settings have no description, so later encryption is the only reason for a rewrite.
    EXPECT_EQ(plan.NeedsRewrite(), c.after.has_value());
  }
}

TEST(PdfExportPlan, DescriptionIsAppliedAfterwardsAsPdfTextStrings) {
  PrintPdfSettings s;
  s.Title = "Caf\xC3\xA9 menu";  // UTF-8
  s.Keywords = "plain, ascii";
  const PdfExportPlan plan = PlanPdfExport(s);
  ASSERT_EQ(plan.changes.info.size(), 2u) << "empty entries are not written";
  // Keywords come before Title although the test set them the other way round, so the order does
  // not follow the assignments.
  EXPECT_EQ(plan.changes.info[0].first, "Keywords");
  EXPECT_EQ(plan.changes.info[0].second, "plain, ascii");
  EXPECT_EQ(plan.changes.info[1].first, "Title");
  // The length is given because the text contains zero bytes. It is the two-byte mark FE FF plus
  // nine UTF-16 characters of two bytes each: 2 + 9 * 2 = 20. Plain ASCII, as in the keywords,
  // stays one byte per character.
  EXPECT_EQ(plan.changes.info[1].second, std::string("\xFE\xFF\0C\0a\0f\0\xE9\0 \0m\0e\0n\0u", 20));
  EXPECT_TRUE(plan.NeedsRewrite());
  EXPECT_FALSE(PlanPdfExport(PrintPdfSettings()).NeedsRewrite());
}

}  // namespace
