// The driver's dialog pages without a toolkit: a page is built from one of
// the driver's dialog templates (its controls by id), and its procedure
// works on the controls' values through the calls a dialog manager offers
// (texts, check marks, list items and selections). A view (PageView.h, over
// the window model's controls) shows the values and reports the user's
// input back; tests play the user through the same calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/spooler/DriverInterface.h"

namespace printerui {

enum class ControlKind {
  kText,           // a label; a label with an id can be changed
  kGroup,          // a group box's title
  kEdit,
  kPassword,       // an edit that hides its text
  kMultiLineEdit,  // accepts Return
  kCheckBox,
  kRadio,          // radio buttons of one group exclude each other
  kDropList,       // a drop-down list
  kDropDown,       // a drop-down list with an edit for any text
};

struct ControlTemplate {
  int id = 0;  // 0 for labels that are never changed
  ControlKind kind = ControlKind::kText;
  const char* text = "";
  int row = 0;
  int column = 0;
  int span = 1;  // columns taken
  int group = 0;  // radio group
  bool hidden = false;
};

struct DialogTemplate {
  int id = 0;
  const char* title = "";
  std::vector<ControlTemplate> controls;
};

// The driver's dialog templates by id; null for an id it has none of.
const DialogTemplate* FindDialogTemplate(int id);

class PageWindow {
 public:
  PageWindow(const DialogTemplate& dialog, spooler::DLGPROC procedure);
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  const DialogTemplate& dialog() const { return dialog_; }
  const ControlTemplate* control(int id) const;

  // What a page procedure calls. Unknown ids do nothing (and read as empty).
  void SetItemText(int id, const std::string& text);
  std::string GetItemText(int id) const;
  void CheckButton(int id, bool checked);
  bool IsButtonChecked(int id) const;
  void ResetContent(int id);
  void AddString(int id, const std::string& item);
  // -1 clears the selection (an editable list keeps its text empty then).
  void SetCurSel(int id, int index);
  int GetCurSel(int id) const;
  std::vector<std::string> Items(int id) const;
  // DWLP_USER.
  std::intptr_t userData = 0;

  // The procedure with a message; WM_NOTIFY codes through Notify.
  std::intptr_t Send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  std::intptr_t Notify(std::int32_t code);

  // What the user does: typing replaces an edit's (or an editable list's)
  // text; a click toggles a check box or checks a radio button and tells
  // the procedure (WM_COMMAND with the id); choosing selects a list item.
  void UserType(int id, const std::string& text);
  void UserClick(int id);
  void UserChoose(int id, int index);

  // A view learns of every change the procedure makes; null: none.
  void SetObserver(std::function<void(int id)> observer) { observer_ = std::move(observer); }

 private:
  struct Value {
    std::string text;
    bool checked = false;
    std::vector<std::string> items;
    int selection = -1;
  };
  Value* Find(int id);
  const Value* Find(int id) const;
  void Changed(int id);

  const DialogTemplate& dialog_;
  spooler::DLGPROC procedure_;
  std::map<int, Value> values_;
  std::function<void(int id)> observer_;
};

}  // namespace printerui
