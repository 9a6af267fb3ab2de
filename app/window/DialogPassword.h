// The password dialog: asks for the password of a PDF that is being opened.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

class CDialogPassword : public ui::Dialog {
 public:
  CDialogPassword();

  std::string m_strPassword;
  std::string m_strPrompt;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// Shows the dialog with prompt (null: "This PDF is password-protected.
// Please enter the password.") and returns the password the user gave, or ""
// when the user cancelled. Every call asks; nothing is remembered.
std::string AskDocumentPassword(const char* prompt, const char* path);
