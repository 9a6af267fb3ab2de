/*
 * Builds the three pages of the PDF settings sheet and moves their values between the controls and
 * the member structures the pages refer to. Each page lays out its controls in its constructor,
 * fills them in ToControls and reads them back in FromControls; ExchangePdfSettings carries the
 * members to or from a settings record and never touches a control. Loading therefore needs the
 * exchange first and ToControls after it, while saving needs the controls read back before the
 * exchange. The security page also reacts to changes at once, because its password choices decide
 * which other controls are enabled.
 */
#include "app/window/PrintPdfSettingsSheet.h"

#include "platform/win/MessageBox.h"

namespace {

// Labels and frames that nothing looks up.
constexpr unsigned kStatic = 0xFFFF;

// Items are added in array order, and the pages store a selection as its index, so reordering an
// item array changes the meaning of stored values.
template <size_t N>
void AddItems(ui::Control& list, const char* const (&items)[N]) {
  for (const char* item : items) list.AddString(item);
}

// Any non-zero value shows as ticked but is read back as 1, so a member holding 5 becomes 1 after
// a round trip. The id must belong to a control the page has added, as the lookup is not checked.
void SetCheck(ui::ControlGrid& page, unsigned id, std::int32_t value) { page.GetDlgItem(id)->SetCheck(value != 0); }
std::int32_t GetCheck(ui::ControlGrid& page, unsigned id) { return page.GetDlgItem(id)->GetCheck() ? 1 : 0; }

// A list shows its member as the selected item; an index beyond the items
// selects nothing and is read back as it was.
void SetSelection(ui::ControlGrid& page, unsigned id, std::int32_t index) { page.GetDlgItem(id)->SetCurSel(index); }
// A negative selection means that nothing is selected; index then keeps its value, so an unknown
// setting survives being shown.
void GetSelection(ui::ControlGrid& page, unsigned id, std::int32_t& index) {
  const int selected = page.GetDlgItem(id)->GetCurSel();
  if (selected >= 0) index = selected;
}

}  // namespace

// ---------------------------------------------------------------------------

CPagePdfDescription::CPagePdfDescription(PdfDescriptionMembers& members)
    : ui::PropertyPage("Description"), m_(members) {
  // The last two numbers are row and column: each label has its field in the row below it.
  AddLabel(kStatic, "Title:", 0, 0);
  AddEdit(pdfpage::kTitle, 1, 0);
  AddLabel(kStatic, "Author:", 2, 0);
  AddEdit(pdfpage::kAuthor, 3, 0);
  AddLabel(kStatic, "Subject:", 4, 0);
  AddEdit(pdfpage::kSubject, 5, 0);
  AddLabel(kStatic, "Keywords:", 6, 0);
  AddMultiLineEdit(pdfpage::kKeywords, 7, 0);
}

void CPagePdfDescription::ToControls() {
  SetDlgItemText(pdfpage::kTitle, m_.title);
  SetDlgItemText(pdfpage::kAuthor, m_.author);
  SetDlgItemText(pdfpage::kSubject, m_.subject);
  SetDlgItemText(pdfpage::kKeywords, m_.keywords);
}

void CPagePdfDescription::FromControls() {
  m_.title = GetDlgItemText(pdfpage::kTitle);
  m_.author = GetDlgItemText(pdfpage::kAuthor);
  m_.subject = GetDlgItemText(pdfpage::kSubject);
  m_.keywords = GetDlgItemText(pdfpage::kKeywords);
}

// ---------------------------------------------------------------------------

CPagePdfSecurityNew::CPagePdfSecurityNew(PdfSecurityMembers& members)
    : ui::PropertyPage("Security"), m_(members) {
  AddLabel(kStatic, "Encryption Level:", 0, 0);
  ui::Control& level = AddComboBox(pdfpage::kEncryptionLevel, false, 0, 1);
  AddItems(level, kEncryptionLevelItems);

  // Controls added to a group's own grid are later looked up by id through the page, so their ids
  // must be unique across both groups.
  ui::ControlGrid& open = AddGroupBox(kStatic, "Open Password", 1, 0, 2);
  ui::Control& openRequired =
      open.AddCheckBox(pdfpage::kOpenPasswordRequired, "Require a password to open the document", 0, 0, 2);
  // Unlike the other labels this one has its own id, because it is enabled and disabled together
  // with its edit field.
  open.AddLabel(pdfpage::kOpenPasswordLabel, "Password:", 1, 0);
  open.AddEdit(pdfpage::kOpenPassword, 1, 1).SetPasswordChar('*');

  ui::ControlGrid& permissions = AddGroupBox(kStatic, "Permissions", 2, 0, 2);
  ui::Control& permissionsRequired = permissions.AddCheckBox(
      pdfpage::kPermissionsPasswordRequired, "Disallow these actions in the PDF document:", 0, 0, 2);
  permissions.AddCheckBox(pdfpage::kDisallowPrinting, "Printing", 1, 0);
  permissions.AddCheckBox(pdfpage::kDisallowModifying, "Modify document.", 2, 0);
  permissions.AddCheckBox(pdfpage::kDisallowCopying, "Content copying or extraction", 3, 0);
  permissions.AddCheckBox(pdfpage::kDisallowCommenting, "Commenting", 1, 1);
  permissions.AddCheckBox(pdfpage::kDisallowFormFill, "Form field fill-in or signing.", 2, 1);
  permissions.AddCheckBox(pdfpage::kDisallowAssembly, "Document assembly.", 3, 1);
  permissions.AddLabel(kStatic, "A password will be required to change these permission settings:", 4, 0, 2);
  permissions.AddLabel(pdfpage::kPermissionsPasswordLabel, "Password:", 5, 0);
  permissions.AddEdit(pdfpage::kPermissionsPassword, 5, 1).SetPasswordChar('*');

  // Only these three controls influence what is enabled. The handlers capture the page's address,
  // so the page must stay in place while its controls can call them.
  for (ui::Control* control : {&level, &openRequired, &permissionsRequired})
    control->onChange = [this] {
      if (!updating_) UpdateSecurityControls();
    };
}

// The update at the end reads back what was just written, so it sets the enabled states without
// the user having changed a choice, and leaves the tick box members as 0 or 1.
void CPagePdfSecurityNew::ToControls() {
  m_.lastEncryptLevel = 1;
  WriteControls();
  UpdateSecurityControls();
}

void CPagePdfSecurityNew::WriteControls() {
  // A handler running halfway through would read controls not yet written and overwrite their
  // members with the old contents; the flag makes the handlers do nothing until all are written.
  updating_ = true;
  SetSelection(*this, pdfpage::kEncryptionLevel, m_.encryptionLevel);
  SetCheck(*this, pdfpage::kOpenPasswordRequired, m_.openPasswordRequired);
  SetCheck(*this, pdfpage::kPermissionsPasswordRequired, m_.permissionsPasswordRequired);
  SetCheck(*this, pdfpage::kDisallowPrinting, m_.disallowPrinting);
  SetCheck(*this, pdfpage::kDisallowModifying, m_.disallowModifying);
  SetCheck(*this, pdfpage::kDisallowCopying, m_.disallowCopying);
  SetCheck(*this, pdfpage::kDisallowCommenting, m_.disallowCommenting);
  SetCheck(*this, pdfpage::kDisallowFormFill, m_.disallowFormFill);
  SetCheck(*this, pdfpage::kDisallowAssembly, m_.disallowAssembly);
  SetDlgItemText(pdfpage::kOpenPassword, m_.openPassword);
  SetDlgItemText(pdfpage::kPermissionsPassword, m_.permissionsPassword);
  updating_ = false;
}

// Disabled controls are read as well, so their contents reach the members too.
void CPagePdfSecurityNew::FromControls() {
  GetSelection(*this, pdfpage::kEncryptionLevel, m_.encryptionLevel);
  m_.openPasswordRequired = GetCheck(*this, pdfpage::kOpenPasswordRequired);
  m_.permissionsPasswordRequired = GetCheck(*this, pdfpage::kPermissionsPasswordRequired);
  m_.disallowPrinting = GetCheck(*this, pdfpage::kDisallowPrinting);
  m_.disallowModifying = GetCheck(*this, pdfpage::kDisallowModifying);
  m_.disallowCopying = GetCheck(*this, pdfpage::kDisallowCopying);
  m_.disallowCommenting = GetCheck(*this, pdfpage::kDisallowCommenting);
  m_.disallowFormFill = GetCheck(*this, pdfpage::kDisallowFormFill);
  m_.disallowAssembly = GetCheck(*this, pdfpage::kDisallowAssembly);
  m_.openPassword = GetDlgItemText(pdfpage::kOpenPassword);
  m_.permissionsPassword = GetDlgItemText(pdfpage::kPermissionsPassword);
}

void CPagePdfSecurityNew::UpdateSecurityControls() {
  // Must be taken before FromControls, while the members still hold the state before the change;
  // afterwards the old and new state could not be told apart.
  const bool before = m_.AnyPasswordRequired();
  FromControls();
  const SecurityControlsEnabled enabled = UpdateSecurityMembers(m_, before);
  for (unsigned id : {pdfpage::kOpenPasswordLabel, pdfpage::kOpenPassword}) GetDlgItem(id)->Enable(enabled.openPassword);
  // The tick box that governs this group is left out, so the user can still turn the restrictions
  // on again.
  for (unsigned id : {pdfpage::kPermissionsPasswordLabel, pdfpage::kPermissionsPassword, pdfpage::kDisallowPrinting,
                      pdfpage::kDisallowModifying, pdfpage::kDisallowCopying, pdfpage::kDisallowCommenting,
                      pdfpage::kDisallowFormFill, pdfpage::kDisallowAssembly})
    GetDlgItem(id)->Enable(enabled.permissions);
  // UpdateSecurityMembers works on the members, so they are written back to keep the controls in
  // step with them.
  WriteControls();
}

// Validates the values now in the controls, not those of the last change, since typing a password
// triggers no update. A null message means valid; otherwise the field at fault, if found, gets the
// focus with its whole text selected for retyping.
bool CPagePdfSecurityNew::OnKillActive() {
  FromControls();
  const SecurityProblem problem = ValidateSecurityMembers(m_);
  if (problem.message == nullptr) return true;
  win::MessageBox(problem.message);
  if (ui::Control* edit = GetDlgItem(problem.control)) {
    edit->SetSel(0, -1);
    edit->SetFocus();
  }
  return false;
}

// ---------------------------------------------------------------------------

CPagePdfAdvanced::CPagePdfAdvanced(PdfAdvancedMembers& members) : ui::PropertyPage("Advanced"), m_(members) {
  AddLabel(kStatic, "Page Layout", 0, 0);
  AddItems(AddComboBox(pdfpage::kPageLayout, false, 0, 1), kPageLayoutItems);
  AddLabel(kStatic, "Page Mode", 1, 0);
  AddItems(AddComboBox(pdfpage::kPageMode, false, 1, 1), kPageModeItems);
  AddLabel(kStatic, "Document Compression", 2, 0);
  AddItems(AddComboBox(pdfpage::kDocumentCompression, false, 2, 1), kDocumentCompressionItems);
  AddLabel(kStatic, "Images Compression", 3, 0);
  ui::Control& images = AddComboBox(pdfpage::kImagesCompression, false, 3, 1);
  AddItems(images, kImagesCompressionItems);
  AddLabel(kStatic, "JPEG Quality", 4, 0);
  // The one list here exchanged as text instead of an index, so its member holds the quality as
  // shown.
  AddItems(AddComboBox(pdfpage::kJpegQuality, true, 4, 1), kJpegQualityItems);
  AddLabel(kStatic, "PDF Version", 5, 0);
  AddItems(AddComboBox(pdfpage::kPdfVersion, false, 5, 1), kPdfVersionItems);
  AddCheckBox(pdfpage::kAlternateEmf, "Alternate EMF Rendering", 6, 0, 2);
  images.onChange = [this] { EnableJpegQuality(); };
}

void CPagePdfAdvanced::ToControls() {
  SetSelection(*this, pdfpage::kPageLayout, m_.pageLayout);
  SetSelection(*this, pdfpage::kPageMode, m_.pageMode);
  SetSelection(*this, pdfpage::kDocumentCompression, m_.documentCompression);
  SetSelection(*this, pdfpage::kImagesCompression, m_.imagesCompression);
  SetDlgItemText(pdfpage::kJpegQuality, m_.jpegQuality);
  SetSelection(*this, pdfpage::kPdfVersion, m_.pdfVersion);
  SetCheck(*this, pdfpage::kAlternateEmf, m_.alternateEmfRendering);
  // Comes after the images list is set, because it reads that control and not the member.
  EnableJpegQuality();
}

void CPagePdfAdvanced::FromControls() {
  GetSelection(*this, pdfpage::kPageLayout, m_.pageLayout);
  GetSelection(*this, pdfpage::kPageMode, m_.pageMode);
  GetSelection(*this, pdfpage::kDocumentCompression, m_.documentCompression);
  GetSelection(*this, pdfpage::kImagesCompression, m_.imagesCompression);
  m_.jpegQuality = GetDlgItemText(pdfpage::kJpegQuality);
  GetSelection(*this, pdfpage::kPdfVersion, m_.pdfVersion);
  m_.alternateEmfRendering = GetCheck(*this, pdfpage::kAlternateEmf);
}

// Enabled only for index 1, the second item of the images list; index 0, or no selection, disables
// it. The text stays and is still read by FromControls.
void CPagePdfAdvanced::EnableJpegQuality() {
  GetDlgItem(pdfpage::kJpegQuality)->Enable(GetDlgItem(pdfpage::kImagesCompression)->GetCurSel() == 1);
}

// ---------------------------------------------------------------------------

CPrintPdfSettingsSheet::CPrintPdfSettingsSheet() : ui::PropertySheet(std::string()) {
  AddPage(description);
  AddPage(security);
  AddPage(advanced);
}

void CPrintPdfSettingsSheet::ToControls() {
  description.ToControls();
  security.ToControls();
  advanced.ToControls();
}

// Passes on the sheet's members only, so an edit not yet read by a page's FromControls is missing
// from the record.
void ExchangePdfSettings(CPrintPdfSettingsSheet& sheet, PrintPdfSettings& settings, bool toRecord) {
  ExchangePdfSettings(sheet.members, settings, toRecord);
}
