// Dialogs of the window model: modal dialogs whose controls are laid out on
// a grid and found by id, as dialog templates are, with the framework's
// steps (OnInitDialog, OnOK, OnCancel, EndDialog); and property pages that a
// property sheet shows as tabs or as a list, or that are embedded into
// another dialog (a file dialog's extra area). User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Message.h"

namespace ui {

// Dialog results and the ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class Control {
 public:
  // kCustom: a widget another component made and looks after itself.
  enum class Kind { kLabel, kEdit, kMultiLineEdit, kCheckBox, kRadioButton, kButton, kComboBox, kIcon, kGroupBox, kCustom };
  Control(unsigned id, Kind kind, void* widget);
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  unsigned id() const { return id_; }
  Kind kind() const { return kind_; }
  void Enable(bool on);
  bool IsEnabled() const;
  // A hidden control stays hidden when its dialog or sheet shows all its
  // controls.
  void Show(bool on);
  void SetFocus();
  void SetTooltip(const std::string& text);

  // The label of labels, buttons and check boxes; the text of edits and of
  // the selected combo box item.
  void SetText(const std::string& text);
  std::string GetText() const;

  // Edits.
  void SetPasswordChar(char c);  // shows c for every character
  void SetSel(int start, int end);  // end -1: to the end
  void SetReadOnly(bool on);
  void SetLimitText(int characters);

  // Check boxes and radio buttons.
  void SetCheck(bool on);
  bool GetCheck() const;

  // Combo boxes.
  void AddString(const std::string& text);
  void ResetContent();
  void SetCurSel(int index);
  int GetCurSel() const;
  int GetCount() const;

  // Called when a button or check box is clicked, an edit changes or a
  // combo box selection changes.
  std::function<void()> onChange;

  void* native() const { return widget_; }

 private:
  unsigned id_;
  Kind kind_;
  void* widget_;
  int count_ = 0;
};

// Controls on a grid: column 0 usually holds labels, column 1 the fields.
class ControlGrid {
 public:
  ControlGrid();
  virtual ~ControlGrid();
  ControlGrid(const ControlGrid&) = delete;
  ControlGrid& operator=(const ControlGrid&) = delete;

  Control& AddLabel(unsigned id, const std::string& text, int row, int column, int columns = 1);
  Control& AddEdit(unsigned id, int row, int column, int columns = 1);
  // An edit of several lines (Enter makes a new one), with a vertical
  // scroll bar; it takes the height the grid has left.
  Control& AddMultiLineEdit(unsigned id, int row, int column, int columns = 1);
  Control& AddCheckBox(unsigned id, const std::string& text, int row, int column, int columns = 1);
  // group: an earlier radio button of the same group, or 0 to start one.
  Control& AddRadioButton(unsigned id, const std::string& text, unsigned group, int row, int column, int columns = 1);
  Control& AddButton(unsigned id, const std::string& text, int row, int column, int columns = 1);
  Control& AddComboBox(unsigned id, bool editable, int row, int column, int columns = 1);
  // A system icon: "dialog-warning", "dialog-information", ...
  Control& AddIcon(unsigned id, const std::string& icon, int row, int column, int rows = 1);
  // Another component's widget (a GtkWidget*) in the grid; the grid keeps a
  // reference on it.
  Control& AddCustom(unsigned id, void* widget, int row, int column, int columns = 1, int rows = 1);
  // A framed group holding a grid of its own.
  ControlGrid& AddGroupBox(unsigned id, const std::string& text, int row, int column, int columns = 1);

  // The control with id (also inside group boxes), or null.
  Control* GetDlgItem(unsigned id);
  std::string GetDlgItemText(unsigned id);
  void SetDlgItemText(unsigned id, const std::string& text);

  void* native() const { return grid_; }

 private:
  Control& Place(std::unique_ptr<Control> control, int row, int column, int columns, int rows = 1);

  void* grid_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<ControlGrid>> groups_;
};

// A modal dialog: a grid of controls above a row of buttons.
class Dialog : public ControlGrid {
 public:
  explicit Dialog(std::string title);
  ~Dialog() override;

  // A button of the button row; IDOK runs OnOK, IDCANCEL OnCancel, other ids
  // end the dialog with their id.
  void AddDialogButton(int id, const std::string& text, bool isDefault = false);

  // Shows the dialog over owner until EndDialog; returns the result.
  int DoModal(WindowHandle owner);
  void EndDialog(int result);

 protected:
  // After the controls exist and before the dialog is shown; false leaves
  // the focus where the dialog put it.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

 private:
  std::string title_;
  std::vector<std::pair<int, std::string>> buttons_;
  int defaultButton_ = 0;
  void* dialog_ = nullptr;
  int result_ = IDCANCEL;
  bool ended_ = false;
};

// One page of a property sheet.
class PropertyPage : public ControlGrid {
 public:
  explicit PropertyPage(std::string title) : title_(std::move(title)) {}
  const std::string& title() const { return title_; }
  // Before the page is added to a sheet.
  void SetTitle(std::string title) { title_ = std::move(title); }

  // The page is shown, or left (false keeps it: its values are not valid).
  virtual void OnSetActive() {}
  virtual bool OnKillActive() { return true; }
  // The sheet was accepted.
  virtual void OnOK() {}
  virtual void OnCancel() {}

 private:
  std::string title_;
};

// Pages under tabs, or (list look) under a list on the left.
class PropertySheet {
 public:
  explicit PropertySheet(std::string title) : title_(std::move(title)) {}
  ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  // The page stays owned by the caller and must outlive the sheet.
  void AddPage(PropertyPage& page) { pages_.push_back(&page); }
  void SetListLook(int listWidth) { listWidth_ = listWidth; }
  void SetApplyButton(bool shown) { apply_ = shown; }

  // Shows the sheet modally with OK and Cancel; IDOK or IDCANCEL.
  int DoModal(WindowHandle owner);

  // The pages as one GTK widget (a GtkWidget*) for another dialog; the sheet
  // keeps it. Accept() runs the pages' OnKillActive and OnOK (false when a
  // page refuses), Cancel() their OnCancel.
  void* CreateEmbedded();
  bool Accept();
  void Cancel();

  const std::vector<PropertyPage*>& pages() const { return pages_; }

 private:
  void* Build();

  std::string title_;
  std::vector<PropertyPage*> pages_;
  int listWidth_ = 0;
  bool apply_ = true;
  void* widget_ = nullptr;
};

}  // namespace ui
