/*
 * Puts controls on GTK grids and runs them in modal dialogs and property sheets. Each control
 * wraps one widget with a reference of its own, and a grid owns its controls and nested grids and
 * finds them by id. A modal run places the grid in a fresh GTK dialog, turns each response into a
 * virtual call and repeats until one of them ends the run. The grid is then taken out before the
 * GTK dialog is destroyed, so the controls can be read afterwards. A sheet treats its pages alike,
 * but builds their common widget once and reuses it. Buttons and pages must be added before the
 * first showing.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/Ribbon.h"
#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

using internal::Widget;

// "&Enter password:" -> "_Enter password:".
std::string Mnemonic(const std::string& text) {
  // GTK marks the access key with an underscore, so a literal underscore has to be doubled and
  // "&&" stands for a plain ampersand: "A_b && &Co" becomes "A__b & _Co". An ampersand at the very
  // end has no partner and becomes an underscore.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&')
        out += text[++i];
      else
        out += '_';
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text of a multi-line edit (a text view in a scrolled window).
GtkTextBuffer* BufferOf(void* widget) {
  // The control's own widget is the scrolled window; the text view is its direct child, with no
  // viewport between, because a text view scrolls by itself.
  return gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(Widget(widget)))));
}

// Connected with the swapped form of g_signal_connect, so the control arrives as the first
// argument whatever the signal's signature is. An unset onChange is simply skipped, which lets
// handlers be attached after construction.
void Changed(gpointer data) {
  auto* control = static_cast<Control*>(data);
  if (control->onChange) control->onChange();
}

}  // namespace

Control::Control(unsigned id, Kind kind, void* widget) : id_(id), kind_(kind), widget_(widget) {
  // Takes over the floating reference of a new widget, or adds one to a widget that somebody
  // already owns. The destructor gives back exactly this one.
  g_object_ref_sink(widget_);
  GtkWidget* w = Widget(widget_);
  switch (kind_) {
    case Kind::kEdit:
      g_signal_connect_swapped(w, "changed", G_CALLBACK(Changed), this);
      break;
    case Kind::kMultiLineEdit:
      // The buffer emits "changed" for a text view, not the scrolled window, so the handler sits
      // on a different object than for the other kinds.
      g_signal_connect_swapped(BufferOf(widget_), "changed", G_CALLBACK(Changed), this);
      break;
    case Kind::kCheckBox:
    case Kind::kRadioButton:
      // Radio buttons emit "toggled" when switched off too, so choosing another one in a group
      // calls onChange on both.
      g_signal_connect_swapped(w, "toggled", G_CALLBACK(Changed), this);
      break;
    case Kind::kButton:
      g_signal_connect_swapped(w, "clicked", G_CALLBACK(Changed), this);
      break;
    case Kind::kComboBox:
      g_signal_connect_swapped(w, "changed", G_CALLBACK(Changed), this);
      break;
    default:
      break;
  }
}

Control::~Control() {
  // The grid may keep the widget alive after this object is gone, so handlers carrying this
  // pointer must be cut first. A multi-line edit has its handler on the buffer, which the general
  // call below does not reach.
  if (kind_ == Kind::kMultiLineEdit) g_signal_handlers_disconnect_by_data(BufferOf(widget_), this);
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void Control::Enable(bool on) { gtk_widget_set_sensitive(Widget(widget_), on); }
bool Control::IsEnabled() const { return gtk_widget_get_sensitive(Widget(widget_)); }
void Control::Show(bool on) {
  // PropertySheet::Build calls gtk_widget_show_all, which would reveal a hidden control again
  // without this flag. Showing the control clears the flag.
  gtk_widget_set_no_show_all(Widget(widget_), !on);
  gtk_widget_set_visible(Widget(widget_), on);
}
void Control::SetFocus() {
  GtkWidget* w = Widget(widget_);
  // The scrolled window around a multi-line edit takes no typing, so the focus goes to the text
  // view inside it.
  gtk_widget_grab_focus(kind_ == Kind::kMultiLineEdit ? gtk_bin_get_child(GTK_BIN(w)) : w);
}
void Control::SetTooltip(const std::string& text) { gtk_widget_set_tooltip_text(Widget(widget_), text.c_str()); }

// Putting a different text into an edit emits "changed", so onChange also runs for changes made by
// code, not just for typing.
void Control::SetText(const std::string& text) {
  GtkWidget* w = Widget(widget_);
  switch (kind_) {
    case Kind::kLabel: gtk_label_set_text_with_mnemonic(GTK_LABEL(w), Mnemonic(text).c_str()); break;
    case Kind::kEdit: gtk_entry_set_text(GTK_ENTRY(w), text.c_str()); break;
    case Kind::kMultiLineEdit: gtk_text_buffer_set_text(BufferOf(widget_), text.c_str(), -1); break;
    case Kind::kCheckBox:
    case Kind::kRadioButton:
    case Kind::kButton: gtk_button_set_label(GTK_BUTTON(w), Mnemonic(text).c_str()); break;
    case Kind::kComboBox:
      // Just an editable combo box has an entry as its child. For a plain list the call does
      // nothing; its selection is set with SetCurSel.
      if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(w)); entry && GTK_IS_ENTRY(entry))
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
      break;
    // A frame's label has no access key, so the text goes in unconverted and an ampersand shows as
    // it is.
    case Kind::kGroupBox: gtk_frame_set_label(GTK_FRAME(w), text.c_str()); break;
    case Kind::kIcon:
    case Kind::kCustom: break;
  }
}

std::string Control::GetText() const {
  GtkWidget* w = Widget(widget_);
  const char* text = nullptr;
  switch (kind_) {
    case Kind::kLabel: text = gtk_label_get_text(GTK_LABEL(w)); break;
    case Kind::kEdit: text = gtk_entry_get_text(GTK_ENTRY(w)); break;
    case Kind::kMultiLineEdit: {
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(BufferOf(widget_), &start, &end);
      // GTK hands over a newly allocated string here, so it is copied and freed before returning.
      // The texts of entries and labels belong to their widgets and must not be freed.
      gchar* all = gtk_text_buffer_get_text(BufferOf(widget_), &start, &end, FALSE);
      std::string out = all != nullptr ? all : "";
      g_free(all);
      return out;
    }
    case Kind::kCheckBox:
    case Kind::kRadioButton:
    case Kind::kButton: text = gtk_button_get_label(GTK_BUTTON(w)); break;
    case Kind::kComboBox: {
      if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(w)); entry && GTK_IS_ENTRY(entry))
        return gtk_entry_get_text(GTK_ENTRY(entry));
      // Also allocated for the caller, and null when no item is selected, which gives an empty
      // string.
      gchar* active = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w));
      std::string out = active ? active : "";
      g_free(active);
      return out;
    }
    case Kind::kGroupBox: text = gtk_frame_get_label(GTK_FRAME(w)); break;
    case Kind::kIcon:
    case Kind::kCustom: break;
  }
  return text != nullptr ? text : "";
}

void Control::SetPasswordChar(char c) {
  if (kind_ != Kind::kEdit) return;
  gtk_entry_set_visibility(GTK_ENTRY(Widget(widget_)), FALSE);
  // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xB7 stays 183
  // instead of becoming 0xFFFFFFB7. Only the display changes; GetText still returns the typed
  // text.
  gtk_entry_set_invisible_char(GTK_ENTRY(Widget(widget_)), static_cast<gunichar>(static_cast<unsigned char>(c)));
}

// Positions count characters, not bytes, so in UTF-8 text they differ from std::string offsets.
// For the text buffer, an end of -1 or one past the text gives the end position, which matches
// what the entry does with -1.
void Control::SetSel(int start, int end) {
  if (kind_ == Kind::kEdit) gtk_editable_select_region(GTK_EDITABLE(Widget(widget_)), start, end);
  if (kind_ == Kind::kMultiLineEdit) {
    GtkTextBuffer* buffer = BufferOf(widget_);
    GtkTextIter from, to;
    gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
    gtk_text_buffer_get_iter_at_offset(buffer, &to, end);
    gtk_text_buffer_select_range(buffer, &from, &to);
  }
}

void Control::SetReadOnly(bool on) {
  // Read-only text can still be selected and copied, unlike that of a control switched off with
  // Enable(false).
  if (kind_ == Kind::kEdit) gtk_editable_set_editable(GTK_EDITABLE(Widget(widget_)), !on);
  if (kind_ == Kind::kMultiLineEdit) gtk_text_view_set_editable(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(Widget(widget_)))), !on);
}

void Control::SetLimitText(int characters) {
  // Zero means no limit. Text already longer than the limit is cut to fit, and kinds other than
  // the single-line edit ignore the call.
  if (kind_ == Kind::kEdit) gtk_entry_set_max_length(GTK_ENTRY(Widget(widget_)), characters);
}

// A real change of state emits "toggled" and so runs onChange. Checking a radio button also
// unchecks the one that was active in its group.
void Control::SetCheck(bool on) {
  if (kind_ == Kind::kCheckBox || kind_ == Kind::kRadioButton)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget(widget_)), on);
}

bool Control::GetCheck() const {
  return (kind_ == Kind::kCheckBox || kind_ == Kind::kRadioButton) &&
         gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget(widget_)));
}

void Control::AddString(const std::string& text) {
  if (kind_ != Kind::kComboBox) return;
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(Widget(widget_)), text.c_str());
  // Counted here instead of being asked of GTK, so items have to be added and cleared through this
  // class for GetCount to stay right. Other kinds keep a count of 0.
  ++count_;
}

void Control::ResetContent() {
  if (kind_ != Kind::kComboBox) return;
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(Widget(widget_)));
  count_ = 0;
}

void Control::SetCurSel(int index) {
  // An index of -1 clears the selection.
  if (kind_ == Kind::kComboBox) gtk_combo_box_set_active(GTK_COMBO_BOX(Widget(widget_)), index);
}

int Control::GetCurSel() const {
  // Gives -1 when nothing is selected, which includes text typed into an editable combo box, and
  // for every other kind of control.
  return kind_ == Kind::kComboBox ? gtk_combo_box_get_active(GTK_COMBO_BOX(Widget(widget_))) : -1;
}

int Control::GetCount() const { return count_; }

ControlGrid::ControlGrid() {
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  // This reference keeps the grid alive between showings, when it has no parent.
  grid_ = g_object_ref_sink(grid);
}

ControlGrid::~ControlGrid() {
  // The controls go while the grid still holds their widgets. Dropping the grid first could
  // destroy its children, and a multi-line edit would then find no text view when it disconnects
  // from the buffer.
  controls_.clear();
  groups_.clear();
  g_object_unref(grid_);
}

Control& ControlGrid::Place(std::unique_ptr<Control> control, int row, int column, int columns, int rows) {
  // GTK wants column before row and width before height, the reverse of this class's order.
  gtk_grid_attach(GTK_GRID(grid_), Widget(control->native()), column, row, columns, rows);
  // Dialog::DoModal shows just the grid itself, not its contents, so each control is made visible
  // as it is placed.
  gtk_widget_show(Widget(control->native()));
  // The vector holds pointers, so the returned reference stays valid while more controls are
  // added.
  return *controls_.emplace_back(std::move(control));
}

Control& ControlGrid::AddLabel(unsigned id, const std::string& text, int row, int column, int columns) {
  GtkWidget* label = gtk_label_new_with_mnemonic(Mnemonic(text).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return Place(std::make_unique<Control>(id, Control::Kind::kLabel, label), row, column, columns);
}

Control& ControlGrid::AddEdit(unsigned id, int row, int column, int columns) {
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_hexpand(entry, TRUE);
  // Enter in the edit presses the dialog's default button, as set by AddDialogButton.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  Control& control = Place(std::make_unique<Control>(id, Control::Kind::kEdit, entry), row, column, columns);
  // A label just before the edit in its row names it (its mnemonic moves
  // the focus here).
  if (column > 0)
    if (GtkWidget* label = gtk_grid_get_child_at(GTK_GRID(grid_), column - 1, row); label && GTK_IS_LABEL(label))
      gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  return control;
}

Control& ControlGrid::AddCustom(unsigned id, void* widget, int row, int column, int columns, int rows) {
  // No signal is connected for this kind, so onChange is not called by the control itself.
  return Place(std::make_unique<Control>(id, Control::Kind::kCustom, widget), row, column, columns, rows);
}

Control& ControlGrid::AddMultiLineEdit(unsigned id, int row, int column, int columns) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  // Long lines wrap, so no horizontal bar is needed.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), 48);
  gtk_widget_set_hexpand(scrolled, TRUE);
  gtk_widget_set_vexpand(scrolled, TRUE);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  // Place shows the outer scrolled window alone, so the view inside needs its own call.
  gtk_widget_show(view);
  return Place(std::make_unique<Control>(id, Control::Kind::kMultiLineEdit, scrolled), row, column, columns);
}

Control& ControlGrid::AddCheckBox(unsigned id, const std::string& text, int row, int column, int columns) {
  GtkWidget* check = gtk_check_button_new_with_mnemonic(Mnemonic(text).c_str());
  return Place(std::make_unique<Control>(id, Control::Kind::kCheckBox, check), row, column, columns);
}

Control& ControlGrid::AddRadioButton(unsigned id, const std::string& text, unsigned group, int row, int column,
                                     int columns) {
  // The group is named by the id of a radio button added before, looked up inside group boxes as
  // well. An id of 0, an unknown id or one of another kind starts a new group.
  Control* first = group != 0 ? GetDlgItem(group) : nullptr;
  GtkWidget* radio = first != nullptr && first->kind() == Control::Kind::kRadioButton
                         ? gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(first->native()), Mnemonic(text).c_str())
                         : gtk_radio_button_new_with_mnemonic(nullptr, Mnemonic(text).c_str());
  return Place(std::make_unique<Control>(id, Control::Kind::kRadioButton, radio), row, column, columns);
}

Control& ControlGrid::AddButton(unsigned id, const std::string& text, int row, int column, int columns) {
  GtkWidget* button = gtk_button_new_with_mnemonic(Mnemonic(text).c_str());
  return Place(std::make_unique<Control>(id, Control::Kind::kButton, button), row, column, columns);
}

Control& ControlGrid::AddComboBox(unsigned id, bool editable, int row, int column, int columns) {
  GtkWidget* combo = editable ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
  gtk_widget_set_hexpand(combo, TRUE);
  return Place(std::make_unique<Control>(id, Control::Kind::kComboBox, combo), row, column, columns);
}

Control& ControlGrid::AddIcon(unsigned id, const std::string& icon, int row, int column, int rows) {
  GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str(), GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  return Place(std::make_unique<Control>(id, Control::Kind::kIcon, image), row, column, 1, rows);
}

ControlGrid& ControlGrid::AddGroupBox(unsigned id, const std::string& text, int row, int column, int columns) {
  GtkWidget* frame = gtk_frame_new(text.c_str());
  // The inner grid is owned here, while the frame around it becomes an ordinary control under the
  // given id. The caller fills the returned grid, whose rows and columns start again from 0.
  auto& group = groups_.emplace_back(std::make_unique<ControlGrid>());
  gtk_container_add(GTK_CONTAINER(frame), Widget(group->native()));
  gtk_widget_show(Widget(group->native()));
  Place(std::make_unique<Control>(id, Control::Kind::kGroupBox, frame), row, column, columns);
  return *group;
}

Control* ControlGrid::GetDlgItem(unsigned id) {
  // This grid's own controls are searched first, then the group boxes in the order they were
  // added, each to its full depth. When an id occurs twice, the first one found wins.
  for (auto& control : controls_)
    if (control->id() == id) return control.get();
  for (auto& group : groups_)
    if (Control* found = group->GetDlgItem(id)) return found;
  return nullptr;
}

std::string ControlGrid::GetDlgItemText(unsigned id) {
  Control* control = GetDlgItem(id);
  // A missing control and an empty one give the same result; use GetDlgItem to tell them apart.
  return control != nullptr ? control->GetText() : std::string();
}

void ControlGrid::SetDlgItemText(unsigned id, const std::string& text) {
  if (Control* control = GetDlgItem(id)) control->SetText(text);
}

Dialog::Dialog(std::string title) : title_(std::move(title)) {}

Dialog::~Dialog() {
  if (dialog_ != nullptr) gtk_widget_destroy(Widget(dialog_));
}

void Dialog::AddDialogButton(int id, const std::string& text, bool isDefault) {
  buttons_.emplace_back(id, text);
  // The last button marked as default wins.
  if (isDefault) defaultButton_ = id;
}

int Dialog::DoModal(WindowHandle owner) {
  GtkWidget* dialog = gtk_dialog_new();
  dialog_ = dialog;
  gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (GtkWindow* parent = internal::ToplevelOf(owner)) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), Widget(native()));
  gtk_widget_show(Widget(native()));
  // The standard pair is stored in the list, so a second run finds it there and does not add it
  // again.
  if (buttons_.empty()) {
    AddDialogButton(IDOK, "OK", true);
    AddDialogButton(IDCANCEL, "Cancel");
  }
  for (const auto& [id, text] : buttons_) gtk_dialog_add_button(GTK_DIALOG(dialog), Mnemonic(text).c_str(), id);
  // GTK looks for the button with this id, so the buttons must already exist.
  if (defaultButton_ != 0) gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultButton_);
  // Reset before OnInitDialog, so that a dialog ended from there skips the loop and is never run.
  // IDCANCEL is the result until something else is set.
  ended_ = false;
  result_ = IDCANCEL;
  OnInitDialog();
  internal::RegisterModal(dialog);
  // OnOK may return without calling EndDialog, for instance when an input is not valid; the dialog
  // then simply runs again.
  while (!ended_) {
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == IDOK)
      OnOK();
    else if (response == IDCANCEL || response == GTK_RESPONSE_DELETE_EVENT)
      OnCancel();
    else if (response > 0)
      EndDialog(response);
    else
      OnCancel();
  }
  internal::UnregisterModal(dialog);
  // Destroying the GTK dialog destroys its children too, so the grid is taken out first. Its
  // controls can then still be read after DoModal returns.
  gtk_container_remove(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), Widget(native()));
  gtk_widget_destroy(dialog);
  dialog_ = nullptr;
  return result_;
}

void Dialog::EndDialog(int result) {
  // Records the result without closing anything; the loop in DoModal sees the flag once the
  // response being handled is done.
  result_ = result;
  ended_ = true;
}

PropertySheet::~PropertySheet() {
  if (widget_ != nullptr) g_object_unref(widget_);
}

void* PropertySheet::Build() {
  // Built once and then reused, so pages, titles and the list look must be settled before the
  // first call. A second showing returns here and does not repeat OnSetActive.
  if (widget_ != nullptr) return widget_;
  GtkWidget* root;
  if (listWidth_ > 0) {
    root = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* stack = gtk_stack_new();
    GtkWidget* sidebar = gtk_stack_sidebar_new();
    gtk_stack_sidebar_set_stack(GTK_STACK_SIDEBAR(sidebar), GTK_STACK(stack));
    gtk_widget_set_size_request(sidebar, listWidth_, -1);
    // The stack tells its children apart by name, so numbered names let two pages carry the same
    // title.
    for (size_t i = 0; i < pages_.size(); ++i)
      gtk_stack_add_titled(GTK_STACK(stack), Widget(pages_[i]->native()), ("page" + std::to_string(i)).c_str(),
                           pages_[i]->title().c_str());
    gtk_box_pack_start(GTK_BOX(root), sidebar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(root), stack, TRUE, TRUE, 0);
  } else {
    root = gtk_notebook_new();
    for (PropertyPage* page : pages_)
      gtk_notebook_append_page(GTK_NOTEBOOK(root), Widget(page->native()), gtk_label_new(page->title().c_str()));
  }
  gtk_widget_show_all(root);
  // The sheet's own reference lets the widget be moved out of one dialog and into another.
  widget_ = g_object_ref_sink(root);
  if (!pages_.empty()) pages_.front()->OnSetActive();
  return widget_;
}

void* PropertySheet::CreateEmbedded() { return Build(); }

bool PropertySheet::Accept() {
  // All pages are asked before any is applied. If the second of three refuses, the third is not
  // asked and no page gets OnOK, so no settings are half taken over.
  for (PropertyPage* page : pages_)
    if (!page->OnKillActive()) return false;
  for (PropertyPage* page : pages_) page->OnOK();
  return true;
}

void PropertySheet::Cancel() {
  for (PropertyPage* page : pages_) page->OnCancel();
}

int PropertySheet::DoModal(WindowHandle owner) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title_.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (GtkWindow* parent = internal::ToplevelOf(owner)) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), Widget(Build()), TRUE, TRUE, 0);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", IDOK);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", IDCANCEL);
  // Follows IDOK (1) and IDCANCEL (2), and as a positive number cannot meet one of GTK's own
  // responses.
  constexpr int kApply = 3;
  if (apply_) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Apply", kApply);
  internal::RegisterModal(dialog);
  int result = IDCANCEL;
  for (;;) {
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response == kApply) {
      // The sheet stays open whether or not the pages accept, so the result is not needed. A later
      // Cancel still returns IDCANCEL, even though values were applied here.
      Accept();
      continue;
    }
    if (response == IDOK) {
      if (!Accept()) continue;
      result = IDOK;
      break;
    }
    // Reached by the Cancel button and by closing the window alike.
    Cancel();
    break;
  }
  internal::UnregisterModal(dialog);
  // Taken out before the destroy, so the sheet can be shown again.
  gtk_container_remove(GTK_CONTAINER(content), Widget(widget_));
  gtk_widget_destroy(dialog);
  return result;
}

}  // namespace ui
