/*
 * Asks for a PDF password in a modal dialog that refuses an empty entry, so an empty result can
 * stand for cancel.
 */
#include "app/window/DialogPassword.h"

#include <filesystem>

#include "app/window/Resource.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/win/FormatMessage.h"
#include "platform/win/MessageBox.h"

CDialogPassword::CDialogPassword() : ui::Dialog("Password") {
  // The template: the warning icon, the prompt, the labelled password edit,
  // OK and Cancel.
  AddIcon(IDC_PASSWORD_ICON, "dialog-warning", 0, 0, 2);
  AddLabel(IDC_PASSWORD_PROMPT, {}, 0, 1, 2);
  AddLabel(IDC_PASSWORD_LABEL, "&Enter password:", 1, 1);
  AddEdit(IDC_PASSWORD, 1, 2);
  AddDialogButton(ui::IDOK, "OK", true);
  AddDialogButton(ui::IDCANCEL, "Cancel");
}

bool CDialogPassword::OnInitDialog() {
  SetDlgItemText(IDC_PASSWORD_PROMPT, m_strPrompt);
  ui::Control& edit = *GetDlgItem(IDC_PASSWORD);
  edit.SetText(m_strPassword);
  edit.SetPasswordChar('*');
  edit.SetFocus();
  return false;
}

void CDialogPassword::OnOK() {
  // Stored before the check, since DoModal's caller reads the member once the dialog is gone. On
  // an empty entry EndDialog isn't reached and the dialog stays open.
  m_strPassword = GetDlgItemText(IDC_PASSWORD);
  if (m_strPassword.empty()) {
    win::MessageBox("Please enter a password.");
    if (ui::Control* edit = GetDlgItem(IDC_PASSWORD)) {
      edit->SetSel(0, -1);
      edit->SetFocus();
    }
    return;
  }
  EndDialog(ui::IDOK);
}

std::string AskDocumentPassword(const char* prompt, const char* path) {
  CDialogPassword dialog;
  // A null path becomes an empty name, because constructing a path from a null pointer is
  // undefined. The name is used only in the default prompt.
  const std::string name = std::filesystem::path(path != nullptr ? path : "").filename().string();
  dialog.m_strPrompt = prompt != nullptr ? prompt : win::FormatMessage(kStrPasswordPrompt, {name});
  if (dialog.DoModal(ui::MessageBoxOwner()) != ui::IDOK) return {};
  return dialog.m_strPassword;
}
