/*
 * Keeps the values of a dialog page's controls and runs its dialog procedure without a toolkit.
 * Setters change a value and then call Changed, which tells the observer; this holds for the
 * procedure's calls and for the user's, since the User methods go through the same setters. Only a
 * click also sends the procedure a message. Entries in values_ are made in the constructor alone,
 * so pointers from Find stay valid while an observer runs.
 */
#include "printerui/PageWindow.h"

namespace printerui {

PageWindow::PageWindow(const DialogTemplate& dialog, spooler::DLGPROC procedure)
    : dialog_(dialog), procedure_(procedure) {
  // Only labels and group titles start with the template's text. Captions of check boxes and radio
  // buttons stay in the template, and their item text reads as empty.
  for (const ControlTemplate& c : dialog.controls) {
    if (c.id == 0) continue;
    Value& v = values_[c.id];
    if (c.kind == ControlKind::kText || c.kind == ControlKind::kGroup) v.text = c.text;
  }
}

// The pointer leads into the template, which the window refers to and does not copy, so the
// template must outlive the window.
const ControlTemplate* PageWindow::control(int id) const {
  for (const ControlTemplate& c : dialog_.controls)
    if (c.id == id && id != 0) return &c;
  return nullptr;
}

PageWindow::Value* PageWindow::Find(int id) {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

const PageWindow::Value* PageWindow::Find(int id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

void PageWindow::Changed(int id) {
  if (observer_) observer_(id);
}

void PageWindow::SetItemText(int id, const std::string& text) {
  Value* v = Find(id);
  if (v == nullptr) return;
  v->text = text;
  // An editable list shows the item its text names.
  if (const ControlTemplate* c = control(id); c && c->kind == ControlKind::kDropDown) {
    // A text that names no item leaves the selection at -1 but is kept. If several items are
    // equal, the last one is selected.
    v->selection = -1;
    for (std::size_t i = 0; i < v->items.size(); ++i)
      if (v->items[i] == text) v->selection = static_cast<int>(i);
  }
  Changed(id);
}

std::string PageWindow::GetItemText(int id) const {
  const Value* v = Find(id);
  if (v == nullptr) return {};
  const ControlTemplate* c = control(id);
  // A plain list has no text of its own: it reads as its selected item, or as empty without a
  // selection.
  if (c && c->kind == ControlKind::kDropList)
    return v->selection >= 0 && v->selection < static_cast<int>(v->items.size()) ? v->items[v->selection] : std::string();
  return v->text;
}

void PageWindow::CheckButton(int id, bool checked) {
  Value* v = Find(id);
  const ControlTemplate* c = control(id);
  if (v == nullptr || c == nullptr) return;
  // The other buttons of the group are released and reported first, and the checked one last.
  // Unchecking a radio button touches no other, so a group may have none checked.
  if (c->kind == ControlKind::kRadio && checked) {
    for (const ControlTemplate& other : dialog_.controls) {
      if (other.kind != ControlKind::kRadio || other.group != c->group || other.id == id) continue;
      if (Value* o = Find(other.id); o && o->checked) {
        o->checked = false;
        Changed(other.id);
      }
    }
  }
  v->checked = checked;
  Changed(id);
}

bool PageWindow::IsButtonChecked(int id) const {
  const Value* v = Find(id);
  return v != nullptr && v->checked;
}

// The text of an editable list survives this; only its items and selection go.
void PageWindow::ResetContent(int id) {
  if (Value* v = Find(id)) {
    v->items.clear();
    v->selection = -1;
    Changed(id);
  }
}

void PageWindow::AddString(int id, const std::string& item) {
  if (Value* v = Find(id)) {
    v->items.push_back(item);
    Changed(id);
  }
}

void PageWindow::SetCurSel(int id, int index) {
  Value* v = Find(id);
  if (v == nullptr) return;
  // With three items, 2 is kept, while 3 or -5 becomes -1.
  v->selection = index >= 0 && index < static_cast<int>(v->items.size()) ? index : -1;
  if (const ControlTemplate* c = control(id); c && c->kind == ControlKind::kDropDown)
    v->text = v->selection >= 0 ? v->items[v->selection] : std::string();
  Changed(id);
}

int PageWindow::GetCurSel(int id) const {
  const Value* v = Find(id);
  return v == nullptr ? -1 : v->selection;
}

std::vector<std::string> PageWindow::Items(int id) const {
  const Value* v = Find(id);
  return v == nullptr ? std::vector<std::string>() : v->items;
}

std::intptr_t PageWindow::Send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  return procedure_ != nullptr ? procedure_(this, message, wParam, lParam) : 0;
}

std::intptr_t PageWindow::Notify(std::int32_t code) {
  // The header lives only for this call, so the procedure must not keep its address.
  spooler::NMHDR header{this, 0, code};
  return Send(spooler::WM_NOTIFY, 0, reinterpret_cast<std::intptr_t>(&header));
}

void PageWindow::UserType(int id, const std::string& text) { SetItemText(id, text); }

// The value is changed before the message is sent, so the procedure already reads the new state.
// Typing and choosing send no message.
void PageWindow::UserClick(int id) {
  const ControlTemplate* c = control(id);
  if (c == nullptr) return;
  if (c->kind == ControlKind::kCheckBox)
    CheckButton(id, !IsButtonChecked(id));
  else if (c->kind == ControlKind::kRadio)
    CheckButton(id, true);
  // BN_CLICKED is 0: wParam is the id alone.
  Send(spooler::WM_COMMAND, static_cast<std::uintptr_t>(id), 0);
}

void PageWindow::UserChoose(int id, int index) { SetCurSel(id, index); }

}  // namespace printerui
