// What the three PDF settings pages (Description, Security, Advanced) hold
// and do, apart from their windows: the pages' members, the exchange between
// the members and a PrintPdfSettings record, the Security page's rules for
// its level and its enabled controls, and its check on OK. The pages of the
// save-as dialog keep these members and move them to and from their
// controls; everything they decide is decided here.
#pragma once

#include <cstdint>
#include <string>

#include "spl2pdf/PrintPdfSettings.h"

// Control ids of the pages, as their dialog resources number them.
namespace pdfpage {
inline constexpr unsigned kTitle = 231, kAuthor = 232, kSubject = 233, kKeywords = 234;
inline constexpr unsigned kOpenPasswordRequired = 216, kPermissionsPasswordRequired = 217;
inline constexpr unsigned kOpenPassword = 214, kPermissionsPassword = 215;
inline constexpr unsigned kOpenPasswordLabel = 240, kPermissionsPasswordLabel = 241;
inline constexpr unsigned kDisallowPrinting = 235, kDisallowModifying = 237, kDisallowCopying = 218;
inline constexpr unsigned kDisallowCommenting = 219, kDisallowFormFill = 220, kDisallowAssembly = 221;
inline constexpr unsigned kEncryptionLevel = 239;
inline constexpr unsigned kAlternateEmf = 236, kDocumentCompression = 225, kImagesCompression = 226;
inline constexpr unsigned kJpegQuality = 227, kPdfVersion = 228, kPageLayout = 229, kPageMode = 230;
}  // namespace pdfpage

// The list items of the pages, in their order.
inline constexpr const char* kEncryptionLevelItems[] = {
    "None", "Low (40-bit RC4) - Acrobat 3.0 and later", "High (128-bit RC4) - Acrobat 5.0 and later",
    "High (128-bit AES) - Acrobat 7.0 and later"};
inline constexpr const char* kDocumentCompressionItems[] = {"None", "Flate"};
inline constexpr const char* kImagesCompressionItems[] = {"Flate", "JPEG", "CCITT3", "CCITT32d", "CCITT4"};
inline constexpr const char* kJpegQualityItems[] = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
inline constexpr const char* kPageLayoutItems[] = {"Single Page", "Continuous", "Facing", "Continuous - Facing"};
inline constexpr const char* kPageModeItems[] = {"Normal", "Outlines", "Thumbnails", "Full Screen"};
inline constexpr const char* kPdfVersionItems[] = {"v1.3 (Acrobat 4.xx)", "v1.4 (Acrobat 5.xx)"};

// The Security page's messages when a required password is empty.
inline constexpr const char* kOpenPasswordMissing = "You must supply a password to open document";
inline constexpr const char* kPermissionsPasswordMissing = "You must supply a password to access specific functions";

struct PdfDescriptionMembers {
  std::string author, keywords, subject, title;
};

// The permission members hold "disallowed" (checked = not allowed).
struct PdfSecurityMembers {
  std::int32_t disallowCommenting = 0;
  std::int32_t disallowCopying = 0;
  std::int32_t disallowAssembly = 0;
  std::int32_t disallowModifying = 0;
  std::int32_t disallowPrinting = 0;
  std::int32_t openPasswordRequired = 0;
  std::int32_t permissionsPasswordRequired = 0;
  std::int32_t disallowFormFill = 0;
  std::string openPassword;
  std::string permissionsPassword;
  std::int32_t encryptionLevel = 0;
  // The last non-zero level; 1 when the page opens.
  std::int32_t lastEncryptLevel = 1;

  bool AnyPasswordRequired() const { return openPasswordRequired != 0 || permissionsPasswordRequired != 0; }
};

struct PdfAdvancedMembers {
  std::int32_t alternateEmfRendering = 0;
  std::int32_t documentCompression = 0;
  std::int32_t imagesCompression = 0;
  std::string jpegQuality = "80";  // the combo box's text
  std::int32_t pageLayout = 0;
  std::int32_t pageMode = 0;
  std::int32_t pdfVersion = 0;
};

// The members of the sheet's three pages.
struct PdfSettingsPagesData {
  PdfDescriptionMembers description;
  PdfSecurityMembers security;
  PdfAdvancedMembers advanced;
};

// Moves values between the pages' members and the record: toRecord false
// fills the members (before the dialog opens), true copies them into the
// record (after OK). Permissions change their sense on the way (a record's
// 1, allowed, is an unchecked "disallow" box); the requirement flags and the
// level do not. The JPEG quality goes as decimal text to the page and comes
// back as the text's leading number (0 without one; not range-checked).
void ExchangePdfSettings(PdfSettingsPagesData& pages, PrintPdfSettings& settings, bool toRecord);

// The Security page's enabled controls.
struct SecurityControlsEnabled {
  bool openPassword = false;  // label 240 and edit 214
  bool permissions = false;   // label 241, edit 215 and the six permission boxes
};

// The Security page's rule after its controls were read into members: when
// the password requirement changed from requiredBefore, no requirement left
// sets the level to "None", a new requirement at level "None" restores the
// last non-zero level; a non-zero level is remembered. A level chosen while
// no password is required stays as chosen.
SecurityControlsEnabled UpdateSecurityMembers(PdfSecurityMembers& members, bool requiredBefore);

// The Security page's check on OK: the message of the first required
// password that is empty, with the id of its edit; null when the page
// accepts.
struct SecurityProblem {
  const char* message = nullptr;
  unsigned control = 0;
};
SecurityProblem ValidateSecurityMembers(const PdfSecurityMembers& members);

// The leading decimal number of a text, as the JPEG quality box is read: 0
// without one; values beyond int32 are clamped.
std::int32_t LeadingNumber(const std::string& text);
