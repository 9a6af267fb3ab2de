// The PDF settings sheet of the save-as dialog: the pages Description,
// Security and Advanced over GTK. The pages keep the members of
// PdfSettingsPages.h and move them to and from their controls; the rules
// (the Security page's level and enabled controls, its check on OK) are the
// ones decided there. User-interface thread only.
#pragma once

#include "app/PdfSettingsPages.h"
#include "platform/ui/Dialog.h"
#include "spl2pdf/PrintPdfSettings.h"

class CPagePdfDescription : public ui::PropertyPage {
 public:
  explicit CPagePdfDescription(PdfDescriptionMembers& members);
  // Members to controls, and back.
  void ToControls();
  void FromControls();
  void OnOK() override { FromControls(); }

 private:
  PdfDescriptionMembers& m_;
};

class CPagePdfSecurityNew : public ui::PropertyPage {
 public:
  explicit CPagePdfSecurityNew(PdfSecurityMembers& members);
  // Fills the controls from the members (lastEncryptLevel starts at 1) and
  // enables them as the password requirements say.
  void ToControls();
  void FromControls();
  // Reads the controls, refuses while a required password is empty (the
  // message is shown, the edit's text selected and focused).
  bool OnKillActive() override;

 private:
  // A click on a requirement box or a new level: the level rule and the
  // enabled controls.
  void UpdateSecurityControls();
  void WriteControls();

  PdfSecurityMembers& m_;
  bool updating_ = false;
};

class CPagePdfAdvanced : public ui::PropertyPage {
 public:
  explicit CPagePdfAdvanced(PdfAdvancedMembers& members);
  void ToControls();
  void FromControls();
  void OnOK() override { FromControls(); }

 private:
  // The JPEG quality box is enabled only while "JPEG" is the images'
  // compression.
  void EnableJpegQuality();

  PdfAdvancedMembers& m_;
};

// The three pages in their order, Description first.
class CPrintPdfSettingsSheet : public ui::PropertySheet {
 public:
  CPrintPdfSettingsSheet();
  CPrintPdfSettingsSheet(const CPrintPdfSettingsSheet&) = delete;
  CPrintPdfSettingsSheet& operator=(const CPrintPdfSettingsSheet&) = delete;

  // The pages' members to their controls, before the sheet is shown.
  void ToControls();

  PdfSettingsPagesData members;
  CPagePdfDescription description{members.description};
  CPagePdfSecurityNew security{members.security};
  CPagePdfAdvanced advanced{members.advanced};
};

// Moves values between the sheet's page members and the record (toRecord
// false: before the dialog opens; true: after it was accepted).
void ExchangePdfSettings(CPrintPdfSettingsSheet& sheet, PrintPdfSettings& settings, bool toRecord);
