/*
 * Copies the settings pages' values to and from the settings record, and keeps the security page
 * consistent. One direction flag serves both ways, so a field is listed once for loading and
 * saving. UpdateSecurityMembers ties the encryption level to the password check boxes, and
 * ValidateSecurityMembers finds a required password left empty.
 */
#include "app/PdfSettingsPages.h"

#include <climits>
#include <cstdlib>

namespace {

template <class T>
void Exchange(T& member, T& field, bool toRecord) {
  if (toRecord)
    field = member;
  else
    member = field;
}

// Any nonzero value becomes 0 and 0 becomes 1, so two passes restore a flag but turn, say, 5 into
// 1.
void InvertDisallowed(PdfSecurityMembers& m) {
  for (std::int32_t* flag : {&m.disallowCommenting, &m.disallowCopying, &m.disallowAssembly, &m.disallowModifying,
                             &m.disallowPrinting, &m.disallowFormFill})
    *flag = *flag == 0 ? 1 : 0;
}

}  // namespace

std::int32_t LeadingNumber(const std::string& text) {
  // Reading stops at the first character that is no digit: "85%" gives 85, and empty text gives 0.
  // strtoll itself saturates, so the clamps below also hold for longer numbers.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

void ExchangePdfSettings(PdfSettingsPagesData& pages, PrintPdfSettings& s, bool toRecord) {
  PdfDescriptionMembers& d = pages.description;
  Exchange(d.author, s.Author, toRecord);
  Exchange(d.keywords, s.Keywords, toRecord);
  Exchange(d.subject, s.Subject, toRecord);
  Exchange(d.title, s.Title, toRecord);

  // The permission members are inverted around the copy, so that they hold
  // "allowed" while they are copied and "disallowed" otherwise.
  PdfSecurityMembers& m = pages.security;
  // When saving, disallowPrinting 1 becomes 0, is copied to Printing, and is turned back
  // afterwards. When loading, this pass is overwritten by the copy, and the second one turns
  // Printing 1 into disallowPrinting 0.
  InvertDisallowed(m);
  Exchange(m.disallowCommenting, s.Commenting, toRecord);
  Exchange(m.disallowCopying, s.ContentCopyingOrExtraction, toRecord);
  Exchange(m.disallowAssembly, s.DocumentAssembly, toRecord);
  Exchange(m.disallowModifying, s.ModifyDoc, toRecord);
  Exchange(m.disallowPrinting, s.Printing, toRecord);
  Exchange(m.openPasswordRequired, s.ReqPasswd1, toRecord);
  Exchange(m.permissionsPasswordRequired, s.ReqPasswd2, toRecord);
  Exchange(m.disallowFormFill, s.FormFieldFillInOrSigning, toRecord);
  Exchange(m.encryptionLevel, s.EncryptLevel, toRecord);
  Exchange(m.openPassword, s.Passwd1, toRecord);
  Exchange(m.permissionsPassword, s.Passwd2, toRecord);
  InvertDisallowed(m);

  PdfAdvancedMembers& a = pages.advanced;
  Exchange(a.alternateEmfRendering, s.AlternateEmfRendering, toRecord);
  Exchange(a.documentCompression, s.DocumentCompression, toRecord);
  Exchange(a.imagesCompression, s.ImagesCompression, toRecord);
  Exchange(a.pageLayout, s.PageLayout, toRecord);
  Exchange(a.pageMode, s.PageMode, toRecord);
  Exchange(a.pdfVersion, s.PdfVersion, toRecord);
  // The quality is text on the page and a number in the record, so Exchange, which needs one type,
  // cannot copy it.
  if (toRecord)
    s.JpegQuality = LeadingNumber(a.jpegQuality);
  else
    a.jpegQuality = std::to_string(s.JpegQuality);
}

SecurityControlsEnabled UpdateSecurityMembers(PdfSecurityMembers& m, bool requiredBefore) {
  const bool requiredNow = m.AnyPasswordRequired();
  // Acts only when the need for a password changes: with level 2 remembered, clearing the last box
  // gives 0 and ticking one again gives 2.
  if (requiredBefore != requiredNow) {
    if (!requiredNow)
      m.encryptionLevel = 0;
    else if (m.encryptionLevel == 0)
      m.encryptionLevel = m.lastEncryptLevel;
  }
  // Comes after the switch, and skips 0, so turning security off never erases the remembered
  // level.
  if (m.encryptionLevel != 0) m.lastEncryptLevel = m.encryptionLevel;
  return {m.openPasswordRequired != 0, m.permissionsPasswordRequired != 0};
}

SecurityProblem ValidateSecurityMembers(const PdfSecurityMembers& m) {
  // The open password is checked first, so it is the one reported when both are missing.
  if (m.openPasswordRequired != 0 && m.openPassword.empty()) return {kOpenPasswordMissing, pdfpage::kOpenPassword};
  if (m.permissionsPasswordRequired != 0 && m.permissionsPassword.empty())
    return {kPermissionsPasswordMissing, pdfpage::kPermissionsPassword};
  return {};
}
