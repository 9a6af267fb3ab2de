/*
 * Shows a PageWindow through the window model's controls and returns the user's input to it. The
 * constructor builds one control per template entry, fills in the current values and then
 * subscribes to changes. Input runs from a control's onChange through OnInput to the window, whose
 * observer comes back to Show for each value that was set. While Show writes to a control,
 * updating_ makes OnInput ignore the signals this causes. The destructor unsubscribes, so the
 * window must outlive the view.
 */
#include "printerui/PageView.h"

#include "platform/ui/Application.h"

namespace printerui {

// The display is opened first, since the constructor creates controls at once. The constructor is
// private, which is why std::make_unique cannot be used.
std::unique_ptr<PageView> PageView::Create(PageWindow& window) {
  if (!ui::OpenDisplay()) return nullptr;
  return std::unique_ptr<PageView>(new PageView(window));
}

PageView::PageView(PageWindow& window) : window_(window) {
  std::map<int, unsigned> radioGroups;  // group -> its first button
  for (const ControlTemplate& c : window.dialog().controls) {
    const auto id = static_cast<unsigned>(c.id);
    ui::Control* control = nullptr;
    switch (c.kind) {
      case ControlKind::kText:
      case ControlKind::kGroup: control = &grid_.AddLabel(id, c.text, c.row, c.column, c.span); break;
      case ControlKind::kEdit: control = &grid_.AddEdit(id, c.row, c.column, c.span); break;
      case ControlKind::kPassword:
        control = &grid_.AddEdit(id, c.row, c.column, c.span);
        control->SetPasswordChar('*');
        break;
      case ControlKind::kMultiLineEdit: control = &grid_.AddMultiLineEdit(id, c.row, c.column, c.span); break;
      case ControlKind::kCheckBox: control = &grid_.AddCheckBox(id, c.text, c.row, c.column, c.span); break;
      case ControlKind::kRadio: {
        auto first = radioGroups.find(c.group);
        // 0 starts a new group, and later buttons name the group's first one. With ids 10 and 11
        // in one group, 10 is added with 0 and 11 with 10.
        control = &grid_.AddRadioButton(id, c.text, first != radioGroups.end() ? first->second : 0, c.row, c.column,
                                        c.span);
        if (first == radioGroups.end()) radioGroups[c.group] = id;
        break;
      }
      case ControlKind::kDropList:
      case ControlKind::kDropDown:
        control = &grid_.AddComboBox(id, c.kind == ControlKind::kDropDown, c.row, c.column, c.span);
        break;
    }
    // Done before the id test, so that a label with id 0 can be hidden too.
    if (c.hidden) control->Show(false);
    if (c.id == 0) continue;
    controls_[c.id] = control;
    // The id is captured by value because the loop variable is gone when the control changes.
    control->onChange = [this, id = c.id] { OnInput(id); };
  }
  // The onChange calls are already in place here, so this first fill also relies on updating_.
  for (const auto& [id, control] : controls_) Show(id);
  window_.SetObserver([this](int id) { Show(id); });
}

PageView::~PageView() { window_.SetObserver(nullptr); }

void PageView::OnInput(int id) {
  if (updating_) return;
  // The id comes from an onChange set in the constructor, so the map has an entry for it and no
  // null one is added.
  ui::Control* control = controls_[id];
  const ControlTemplate* c = window_.control(id);
  if (c == nullptr) return;
  switch (c->kind) {
    case ControlKind::kEdit:
    case ControlKind::kPassword:
    case ControlKind::kMultiLineEdit: window_.UserType(id, control->GetText()); break;
    case ControlKind::kCheckBox:
      // UserClick toggles, so it is called only when control and window differ. If the window
      // already has the control's state, a click would undo it.
      if (window_.IsButtonChecked(id) != control->GetCheck()) window_.UserClick(id);
      break;
    case ControlKind::kRadio:
      // A radio button reports its release too; only the one checked counts.
      if (control->GetCheck()) window_.UserClick(id);
      break;
    case ControlKind::kDropList:
    case ControlKind::kDropDown:
      // A chosen item goes over as its index. Without one, only an editable list has something to
      // say, its typed text.
      if (control->GetCurSel() >= 0)
        window_.UserChoose(id, control->GetCurSel());
      else if (c->kind == ControlKind::kDropDown)
        window_.UserType(id, control->GetText());
      break;
    case ControlKind::kText:
    case ControlKind::kGroup: break;
  }
}

void PageView::Show(int id) {
  auto it = controls_.find(id);
  const ControlTemplate* c = window_.control(id);
  if (it == controls_.end() || c == nullptr) return;
  ui::Control& control = *it->second;
  updating_ = true;
  switch (c->kind) {
    case ControlKind::kText:
    case ControlKind::kGroup: control.SetText(window_.GetItemText(id)); break;
    case ControlKind::kEdit:
    case ControlKind::kPassword:
    case ControlKind::kMultiLineEdit:
      // After typing, the window holds just what the control shows, and the text is not written a
      // second time.
      if (window_.GetItemText(id) != control.GetText()) control.SetText(window_.GetItemText(id));
      break;
    case ControlKind::kCheckBox:
    case ControlKind::kRadio: control.SetCheck(window_.IsButtonChecked(id)); break;
    case ControlKind::kDropList:
    case ControlKind::kDropDown: {
      const std::vector<std::string> items = window_.Items(id);
      std::vector<std::string>& shown = listItems_[id];
      // The items are replaced before the selection is set, because the index counts in the new
      // list.
      if (shown != items) {
        control.ResetContent();
        for (const std::string& item : items) control.AddString(item);
        shown = items;
      }
      if (control.GetCurSel() != window_.GetCurSel(id)) control.SetCurSel(window_.GetCurSel(id));
      // Free text in an editable list belongs to no item, so it is copied separately.
      if (c->kind == ControlKind::kDropDown && window_.GetCurSel(id) < 0 && control.GetText() != window_.GetItemText(id))
        control.SetText(window_.GetItemText(id));
      break;
    }
  }
  updating_ = false;
}

}  // namespace printerui
