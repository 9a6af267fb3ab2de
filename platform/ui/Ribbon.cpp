/*
 * Builds an Office-like ribbon from GTK widgets and ties it to a CommandTarget. Categories, panels
 * and groups create the widgets, and GtkRibbon records them as elements under their command ids. A
 * click on a button or menu item reaches Run, which hands the id to the target and then refreshes
 * the states; UpdateCommands asks the same target what is enabled and checked. Combo boxes and
 * colour buttons report through their own callbacks instead. GtkRibbon owns the objects behind the
 * signals, so it must outlive the widgets that can still emit them.
 */
#include "platform/ui/Ribbon.h"

#include <algorithm>
#include <map>

#include "platform/ui/UiInternal.h"

namespace ui {

// Reduces a ribbon text to what a reader sees: the part before the first line break, without
// mnemonic marks. "&&" stands for a real ampersand, so "Save &As\nSaves a copy" gives "Save As"
// and "R&&D" gives "R&D". Without a line break find returns npos and the whole text is used; a
// single "&" at the end is dropped.
std::string DisplayText(const std::string& text) {
  std::string label = text.substr(0, text.find('\n'));
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') out += label[++i];
      continue;
    }
    out += label[i];
  }
  return out;
}

// Adds the widget's offset inside its toplevel to the screen origin of the toplevel's window: a
// window at (100, 50) and a widget at (12, 30) inside it give (112, 80). A null or unmapped
// widget, such as one on a hidden tab, gives an empty rectangle, which ElementRect relies on to
// pass over it.
ScreenRect WidgetScreenRect(void* native) {
  GtkWidget* widget = internal::Widget(native);
  if (widget == nullptr || !gtk_widget_get_mapped(widget)) return {};
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (window == nullptr) return {};
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return {};
  int originX = 0, originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  return ScreenRect{originX + x, originY + y, allocation.width, allocation.height};
}

namespace {

using internal::Widget;

// The GTK label text of a ribbon text: "&" becomes the mnemonic mark "_".
std::string MnemonicText(const std::string& text) {
  std::string label = text.substr(0, text.find('\n'));
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    // GTK would read a single underscore as its own mnemonic mark, so a literal one is doubled:
    // "&Save_all" becomes "_Save__all".
    if (label[i] == '_') {
      out += "__";
    } else if (label[i] == '&') {
      // "&&" is a literal ampersand, which GTK needs no escape for; the extra step of i keeps the
      // second one from being read as a mark.
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else {
      out += label[i];
    }
  }
  return out;
}

// An empty name gives null instead of a broken-image icon, so callers test the result before
// packing it.
GtkWidget* IconImage(const std::string& icon, GtkIconSize size) {
  return icon.empty() ? nullptr : gtk_image_new_from_icon_name(icon.c_str(), size);
}

// A ColorRef holds red in the lowest byte, then green, then blue. 0xFF8000 therefore gives red 0,
// green 128/255 (about 0.5) and blue 1.
GdkRGBA ToRgba(ColorRef color) {
  GdkRGBA rgba;
  rgba.red = (color & 0xFF) / 255.0;
  rgba.green = ((color >> 8) & 0xFF) / 255.0;
  rgba.blue = ((color >> 16) & 0xFF) / 255.0;
  rgba.alpha = 1.0;
  return rgba;
}

ColorRef FromRgba(const GdkRGBA& rgba) {
  // Adding 0.5 before the cast rounds to the nearest step, so 0.5 gives 127.5 + 0.5 = 128. The
  // clamp keeps values slightly outside 0 to 1 within a byte.
  auto channel = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return Rgb(channel(rgba.red), channel(rgba.green), channel(rgba.blue));
}

// A small drawing area filled with one colour (a palette box or swatch).
GtkWidget* ColorBox(ColorRef* color, int width, int height) {
  // The area keeps the pointer, not the colour, and reads it at each drawing. A new colour
  // therefore needs just a redraw, and the pointed-to value must live as long as the area can be
  // drawn.
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, width, height);
  g_signal_connect(area, "draw", internal::Callback([](GtkWidget* w, cairo_t* cr, gpointer data) -> gboolean {
                     const ColorRef c = *static_cast<ColorRef*>(data);
                     const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
                     // The automatic colour is a marker and not a real colour value, so it is
                     // drawn as black without going through ToRgba.
                     if (c == RibbonColorButton::kAutomaticColor) {
                       cairo_set_source_rgb(cr, 0, 0, 0);
                     } else {
                       const GdkRGBA rgba = ToRgba(c);
                       gdk_cairo_set_source_rgba(cr, &rgba);
                     }
                     cairo_rectangle(cr, 0, 0, width, height);
                     // Keeps the rectangle as the current path, so that the stroke below can draw
                     // the grey outline along it.
                     cairo_fill_preserve(cr);
                     cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
                     cairo_set_line_width(cr, 1);
                     cairo_stroke(cr);
                     return TRUE;
                   }),
                   color);
  return area;
}

class GtkRibbon;

// One widget that stands for a command. Several elements may share an id, for instance a panel
// button and its quick access copy. The widget is a plain pointer, so an element has to be removed
// together with its widget. The handler is the signal that UpdateCommands blocks; it stays 0 for
// kOther, whose check state is not touched.
struct Element {
  unsigned id;
  GtkWidget* widget;
  enum Kind { kButton, kMenuItem, kOther } kind;
  gulong handler = 0;
};

// Shared by every element: which ribbon and command a click belongs to.
struct Click {
  GtkRibbon* ribbon;
  unsigned id;
};

class GtkFontCombo : public RibbonFontCombo {
 public:
  explicit GtkFontCombo(const std::string& selected);
  // GTK emits its signals while the text is being set. blocked_ keeps Fire quiet during that time,
  // so a change made by the program does not come back through onSelect as a choice by the user.
  // The name need not be in the list.
  void SelectFont(const std::string& name) override {
    blocked_ = true;
    gtk_entry_set_text(Entry(), name.c_str());
    blocked_ = false;
  }
  std::string Text() const override { return gtk_entry_get_text(Entry()); }
  GtkWidget* widget;

 private:
  GtkEntry* Entry() const { return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget))); }
  void Fire() {
    if (!blocked_ && onSelect) onSelect(Text());
  }
  bool blocked_ = false;
};

GtkFontCombo::GtkFontCombo(const std::string& selected) {
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.emplace_back(pango_font_family_get_name(families[i]));
  // Only the array belongs to the caller; the families stay with Pango's font map.
  g_free(families);
  // std::unique drops just neighbouring duplicates, so the names have to be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, 0, name.c_str(), -1);
  }
  widget = gtk_combo_box_new_with_model_and_entry(GTK_TREE_MODEL(store));
  // The combo box holds its own reference to the store by now, so the one from its creation is
  // given back.
  g_object_unref(store);
  gtk_combo_box_set_entry_text_column(GTK_COMBO_BOX(widget), 0);
  // The names are drawn in their own fonts.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
  if (cells != nullptr) gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(widget), GTK_CELL_RENDERER(cells->data), "family", 0);
  g_list_free(cells);
  gtk_entry_set_width_chars(Entry(), 14);
  SelectFont(selected);
  // Typing in the entry also emits "changed", but with no active row, so the index is -1 and
  // half-typed names are ignored. A pick from the list has an index of 0 or more and fires at
  // once; a typed name fires on Enter through "activate" below.
  g_signal_connect(widget, "changed", internal::Callback([](GtkComboBox* box, gpointer self) {
                     if (gtk_combo_box_get_active(box) >= 0) static_cast<GtkFontCombo*>(self)->Fire();
                   }),
                   this);
  g_signal_connect(Entry(), "activate",
                   internal::Callback([](GtkEntry*, gpointer self) { static_cast<GtkFontCombo*>(self)->Fire(); }), this);
}

// A combo box with or without a free entry. As in GtkFontCombo, blocked_ separates changes by the
// program from those by the user, and typed text is reported on Enter rather than with each key.
class GtkSizeCombo : public RibbonComboBox {
 public:
  GtkSizeCombo(int widthChars, bool editable) {
    widget = editable ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
    editable_ = editable;
    if (editable) gtk_entry_set_width_chars(Entry(), widthChars);
    g_signal_connect(widget, "changed", internal::Callback([](GtkComboBox* box, gpointer self) {
                       if (gtk_combo_box_get_active(box) >= 0) static_cast<GtkSizeCombo*>(self)->Fire();
                     }),
                     this);
    if (editable)
      g_signal_connect(Entry(), "activate",
                       internal::Callback([](GtkEntry*, gpointer self) { static_cast<GtkSizeCombo*>(self)->Fire(); }), this);
  }
  void AddItem(const std::string& text) override {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget), text.c_str());
  }
  // The index counts from 0 in the order of the AddItem calls; -1 clears the selection.
  void SelectItem(int index) override {
    blocked_ = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget), index);
    blocked_ = false;
  }
  void SetEditText(const std::string& text) override {
    // A combo box without an entry has a different child widget, so Entry() may be used just for
    // the editable kind.
    if (!editable_) return;
    blocked_ = true;
    gtk_entry_set_text(Entry(), text.c_str());
    blocked_ = false;
  }
  std::string GetEditText() const override {
    if (editable_) return gtk_entry_get_text(Entry());
    // GTK returns a copy that the caller frees, or null when no row is selected, which becomes an
    // empty string here.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(widget));
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
  }
  GtkWidget* widget;

 private:
  GtkEntry* Entry() const { return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget))); }
  void Fire() {
    if (!blocked_ && onSelect) onSelect(GetEditText());
  }
  bool editable_ = false;
  bool blocked_ = false;
};

// A button that applies the current colour, joined to an arrow that opens a palette. Picks from
// the swatches, the automatic button and the colour dialog all end in Choose, which stores the
// colour and reports it. The signals carry this object or one of its boxes as data, so it must not
// move or die before its widgets.
class GtkColorButton : public RibbonColorButton {
 public:
  GtkColorButton(const std::string& text, const std::string& icon) {
    widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "linked");
    apply_ = gtk_button_new();
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    if (GtkWidget* image = IconImage(icon, GTK_ICON_SIZE_SMALL_TOOLBAR)) gtk_box_pack_start(GTK_BOX(inner), image, FALSE, FALSE, 0);
    // The swatch points at color_ itself, so SetColor has only to store the value and ask for a
    // redraw.
    swatch_ = ColorBox(&color_, 16, 4);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_box_pack_start(GTK_BOX(column), gtk_label_new(DisplayText(text).c_str()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), swatch_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(inner), column, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(apply_), inner);
    gtk_button_set_relief(GTK_BUTTON(apply_), GTK_RELIEF_NONE);
    // Applies the colour already shown in the swatch, so the same colour can be used again without
    // opening the palette.
    g_signal_connect(apply_, "clicked",
                     internal::Callback([](GtkButton*, gpointer self) { static_cast<GtkColorButton*>(self)->Choose(static_cast<GtkColorButton*>(self)->color_); }),
                     this);
    arrow_ = gtk_menu_button_new();
    gtk_button_set_relief(GTK_BUTTON(arrow_), GTK_RELIEF_NONE);
    popover_ = gtk_popover_new(arrow_);
    palette_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(palette_), 6);
    gtk_container_add(GTK_CONTAINER(popover_), palette_);
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(arrow_), popover_);
    gtk_box_pack_start(GTK_BOX(widget), apply_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(widget), arrow_, FALSE, FALSE, 0);
  }

  // Packed in the order of the calls, so calling this before AddColorGroup puts the button above
  // the swatches. The button is not shown here; the gtk_widget_show_all in AddColorGroup does
  // that.
  void SetAutomaticButton(const std::string& text) override {
    GtkWidget* button = gtk_button_new_with_mnemonic(MnemonicText(text).c_str());
    g_signal_connect(button, "clicked", internal::Callback([](GtkButton*, gpointer self) {
                       static_cast<GtkColorButton*>(self)->Choose(kAutomaticColor);
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(palette_), button, FALSE, FALSE, 0);
  }

  void SetOtherButton(const std::string& text, const std::string& tooltip) override {
    other_ = gtk_button_new_with_mnemonic(MnemonicText(text).c_str());
    gtk_widget_set_tooltip_text(other_, tooltip.c_str());
    g_signal_connect(other_, "clicked", internal::Callback([](GtkButton*, gpointer self) {
                       static_cast<GtkColorButton*>(self)->ChooseOther();
                     }),
                     this);
    // Packed from the end, which keeps this button below the colour groups even when more of them
    // follow. It also becomes visible through AddColorGroup, so it should be added before the last
    // group.
    gtk_box_pack_end(GTK_BOX(palette_), other_, FALSE, FALSE, 0);
  }

  // At least one column, because AddColorGroup divides by it. The column count and the box size
  // affect groups added later, not those already built.
  void SetColumns(int columns) override { columns_ = std::max(1, columns); }
  void SetColorBoxSize(int width, int height) override {
    boxWidth_ = width;
    boxHeight_ = height;
  }

  void AddColorGroup(const std::string& name, const std::vector<NamedColor>& colors, bool columnMajor) override {
    if (!name.empty()) {
      GtkWidget* label = gtk_label_new(name.c_str());
      gtk_widget_set_halign(label, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(palette_), label, FALSE, FALSE, 0);
    }
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 2);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
    // Rounds up to whole rows: 23 colours in 10 columns give (23 + 9) / 10 = 3. No colours give 0
    // rows, but then the loop with its divisions by rows does not run.
    const int rows = (static_cast<int>(colors.size()) + columns_ - 1) / columns_;
    for (size_t i = 0; i < colors.size(); ++i) {
      // Each box is allocated on its own because the button and its drawing area keep pointers
      // into it, which must survive the growth of boxes_.
      auto& stored = boxes_.emplace_back(std::make_unique<Box>());
      stored->owner = this;
      stored->color = colors[i].color;
      GtkWidget* button = gtk_button_new();
      gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      gtk_container_add(GTK_CONTAINER(button), ColorBox(&stored->color, boxWidth_, boxHeight_));
      gtk_widget_set_tooltip_text(button, colors[i].name.c_str());
      g_signal_connect(button, "clicked", internal::Callback([](GtkButton*, gpointer data) {
                         auto* box = static_cast<Box*>(data);
                         box->owner->Choose(box->color);
                       }),
                       stored.get());
      const int index = static_cast<int>(i);
      // With 3 rows and 10 columns, index 7 lands in column 2, row 1 when filled down the columns,
      // and in column 7, row 0 when filled along the rows.
      const int column = columnMajor ? index / rows : index % columns_;
      const int row = columnMajor ? index % rows : index / columns_;
      gtk_grid_attach(GTK_GRID(grid), button, column, row, 1, 1);
    }
    gtk_box_pack_start(GTK_BOX(palette_), grid, FALSE, FALSE, 0);
    gtk_widget_show_all(palette_);
  }

  // Changes the swatch without calling onColor, so the program can follow the document's colour
  // without setting off a new command.
  void SetColor(ColorRef color) override {
    color_ = color;
    gtk_widget_queue_draw(swatch_);
  }
  ColorRef GetColor() const override { return color_; }

  GtkWidget* widget;

 private:
  struct Box {
    GtkColorButton* owner;
    ColorRef color;
  };

  // The common end of every pick. The colour is stored before onColor runs, so a callback that
  // asks GetColor already sees the new one.
  void Choose(ColorRef color) {
    gtk_popover_popdown(GTK_POPOVER(popover_));
    SetColor(color);
    if (onColor) onColor(color);
  }

  void ChooseOther() {
    gtk_popover_popdown(GTK_POPOVER(popover_));
    GtkWidget* dialog = gtk_color_chooser_dialog_new("More Colors", GTK_WINDOW(gtk_widget_get_toplevel(widget)));
    // The automatic marker is no colour to start from, so the dialog then keeps its own initial
    // choice.
    if (color_ != kAutomaticColor) {
      const GdkRGBA rgba = ToRgba(color_);
      gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
    }
    internal::RegisterModal(dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    internal::UnregisterModal(dialog);
    if (response == GTK_RESPONSE_OK) {
      GdkRGBA rgba;
      gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
      // The colour has to be read before the dialog is destroyed below. FromRgba ignores the alpha
      // value.
      Choose(FromRgba(rgba));
    }
    gtk_widget_destroy(dialog);
  }

  GtkWidget* apply_;
  GtkWidget* arrow_;
  GtkWidget* popover_;
  GtkWidget* palette_;
  GtkWidget* swatch_;
  GtkWidget* other_ = nullptr;
  ColorRef color_ = 0;
  int columns_ = 10;
  int boxWidth_ = 17, boxHeight_ = 17;
  std::vector<std::unique_ptr<Box>> boxes_;
};

class GtkRibbon;

// A row of joined buttons and combo boxes inside a panel. It only packs widgets into its box; the
// ribbon keeps the elements and the combo objects, so the references returned here stay valid as
// long as the ribbon does.
class GtkGroup : public RibbonGroup {
 public:
  GtkGroup(GtkRibbon& ribbon, GtkWidget* box) : ribbon_(ribbon), box_(box) {}
  void AddButton(unsigned id, const std::string& icon, const std::string& tooltip) override;
  RibbonFontCombo& AddFontCombo(unsigned id, const std::string& selected) override;
  RibbonComboBox& AddComboBox(unsigned id, int widthChars, bool editable) override;

 private:
  GtkRibbon& ribbon_;
  GtkWidget* box_;
};

// Lays out one panel from left to right. Large buttons stand directly in content_, while small
// elements go through Row, which fills column_ from the top and counts in rows_.
class GtkPanel : public RibbonPanel {
 public:
  GtkPanel(GtkRibbon& ribbon, GtkWidget* content) : ribbon_(ribbon), content_(content) {}
  void AddButton(unsigned id, const std::string& text, const std::string& icon, bool large) override;
  RibbonGroup& AddGroup() override;
  RibbonColorButton& AddColorButton(unsigned id, const std::string& text, const std::string& icon) override;

 private:
  // Small elements stack three to a column.
  GtkWidget* Row();

  GtkRibbon& ribbon_;
  GtkWidget* content_;
  GtkWidget* column_ = nullptr;
  int rows_ = 0;
  std::vector<std::unique_ptr<GtkGroup>> groups_;
};

class GtkCategory : public RibbonCategory {
 public:
  GtkCategory(GtkRibbon& ribbon, GtkWidget* page) : ribbon_(ribbon), page_(page) {}
  RibbonPanel& AddPanel(const std::string& name, const std::string& icon) override;

 private:
  GtkRibbon& ribbon_;
  GtkWidget* page_;
  std::vector<std::unique_ptr<GtkPanel>> panels_;
};

// Owns the widget tree and everything its signals point to. elements_ lists the widgets by
// command, info_ keeps the text and icon of a command for later use, and states_ holds the answers
// from the last UpdateCommands. The objects handed out by reference or pointer sit in unique_ptrs,
// so their addresses hold while the containers grow.
class GtkRibbon : public Ribbon {
 public:
  explicit GtkRibbon(CommandTarget& target);
  // Runs before the members are destroyed, so if this is the last reference, the widgets go while
  // their click data, combos and colour buttons still exist.
  ~GtkRibbon() override { g_object_unref(root_); }

  void SetApplicationButton(const std::string& text, const std::string& tooltip) override {
    gtk_button_set_label(GTK_BUTTON(appButton_), DisplayText(text).c_str());
    gtk_widget_set_tooltip_text(appButton_, tooltip.c_str());
  }
  void AddApplicationMenuItem(unsigned id, const std::string& text, const std::string& icon) override {
    GtkWidget* item = MenuItemWidget(id, text, false);
    // mainItems_ counts the items placed so far and serves as the insert position. Main items
    // therefore stay in call order above the recent files and the bottom buttons, even when added
    // after them.
    gtk_menu_shell_insert(GTK_MENU_SHELL(appMenu_), item, mainItems_++);
    Remember(id, text, icon);
  }
  // Adds the separator and a greyed header that marks where recent files go. SetRecentFiles
  // inserts its items right below this header, so it shows nothing until this has run. Call this
  // before the bottom buttons are added, as both append to the menu.
  void SetRecentFileList(const std::string& label, unsigned firstId) override {
    recentFirstId_ = firstId;
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(appMenu_), separator);
    recentHeader_ = gtk_menu_item_new_with_label(DisplayText(label).c_str());
    gtk_widget_set_sensitive(recentHeader_, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(appMenu_), recentHeader_);
    gtk_widget_show_all(appMenu_);
  }
  void SetRecentFiles(const std::vector<std::string>& entries) override;
  void AddApplicationMenuBottomButton(unsigned id, const std::string& text, const std::string& icon) override {
    // The first bottom button brings the separator with it; later ones are appended below.
    if (!bottomSeparator_) {
      bottomSeparator_ = gtk_separator_menu_item_new();
      gtk_menu_shell_append(GTK_MENU_SHELL(appMenu_), bottomSeparator_);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(appMenu_), MenuItemWidget(id, text, false));
    Remember(id, text, icon);
    gtk_widget_show_all(appMenu_);
  }

  void SetQuickAccessCommands(const std::vector<std::pair<unsigned, bool>>& commands) override;
  std::vector<std::pair<unsigned, bool>> QuickAccessCommands() const override { return quickAccess_; }

  void AddTabElement(unsigned id, const std::string& text, const std::string& icon,
                     const std::vector<MenuItem>& items) override;

  RibbonCategory& AddCategory(const std::string& name) override {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(page), 2);
    // A window narrower than the panels scrolls them instead of growing.
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), page);
    GtkWidget* tab = gtk_label_new_with_mnemonic(MnemonicText(name).c_str());
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), scroller, tab);
    gtk_widget_show_all(notebook_);
    return *categories_.emplace_back(std::make_unique<GtkCategory>(*this, page));
  }

  void UpdateCommands() override;
  // Lists a command once, at the place of its first element, however many widgets show it.
  std::vector<unsigned> CommandIds() const override {
    std::vector<unsigned> ids;
    for (const Element& e : elements_)
      if (std::find(ids.begin(), ids.end(), e.id) == ids.end()) ids.push_back(e.id);
    return ids;
  }
  std::string CommandText(unsigned id) const override {
    auto it = info_.find(id);
    return it == info_.end() ? std::string() : DisplayText(it->second.text);
  }
  // Answers from the last UpdateCommands without asking the target. A command that has not been
  // through an update counts as disabled, and likewise as unchecked in IsChecked.
  bool IsEnabled(unsigned id) const override {
    auto it = states_.find(id);
    return it != states_.end() && it->second.first;
  }
  bool IsChecked(unsigned id) const override {
    auto it = states_.find(id);
    return it != states_.end() && it->second.second;
  }
  // A command may have several widgets, some of them on hidden tabs or in closed menus. The first
  // one with a non-empty screen rectangle wins; if none is visible, the result is empty.
  ScreenRect ElementRect(unsigned id) const override {
    for (const Element& e : elements_) {
      if (e.id != id) continue;
      ScreenRect rect = WidgetScreenRect(e.widget);
      if (!rect.empty()) return rect;
    }
    return {};
  }
  void* native() override { return root_; }

  // For the panels and groups.
  GtkWidget* ButtonWidget(unsigned id, const std::string& text, const std::string& icon, bool large, bool withText);
  void AddElement(unsigned id, GtkWidget* widget, Element::Kind kind, gulong handler = 0) {
    elements_.push_back(Element{id, widget, kind, handler});
  }
  // The first text and icon of a command win. A quick access button made later from the same data
  // thus cannot overwrite them.
  void Remember(unsigned id, const std::string& text, const std::string& icon) {
    if (info_.count(id) == 0) info_[id] = Info{text, icon};
  }
  // Gives all widgets of a command the same Click, made on first use. Signals hold the raw
  // pointer, so entries are kept even when a widget, such as a recent file item, is replaced.
  Click* ClickFor(unsigned id) {
    auto& click = clicks_[id];
    if (!click) click = std::make_unique<Click>(Click{this, id});
    return click.get();
  }
  // Executes a command: the null second argument asks the target to run it, while UpdateCommands
  // passes a CommandUI to ask for its state. Clicks caused by setting widget states are dropped
  // through updating_. The refresh also matters for toggle buttons, which GTK flips on every
  // click, since it sets them back to the command's real state.
  void Run(unsigned id) {
    if (updating_) return;
    target_.OnCmdMsg(id, nullptr);
    // The states follow the command at once, not only at the next idle time.
    UpdateCommands();
  }
  RibbonFontCombo& KeepFontCombo(std::unique_ptr<GtkFontCombo> combo) {
    // The reference is taken before the move and stays valid, because moving a unique_ptr leaves
    // the object where it is.
    GtkFontCombo& ref = *combo;
    fontCombos_.push_back(std::move(combo));
    return ref;
  }
  RibbonComboBox& KeepCombo(std::unique_ptr<GtkSizeCombo> combo) {
    GtkSizeCombo& ref = *combo;
    combos_.push_back(std::move(combo));
    return ref;
  }
  RibbonColorButton& KeepColor(std::unique_ptr<GtkColorButton> button) {
    GtkColorButton& ref = *button;
    colors_.push_back(std::move(button));
    return ref;
  }

 private:
  struct Info {
    std::string text;
    std::string icon;
  };

  GtkWidget* MenuItemWidget(unsigned id, const std::string& text, bool radio);

  CommandTarget& target_;
  GtkWidget* root_;
  GtkWidget* appButton_;
  GtkWidget* appMenu_;
  GtkWidget* quickBar_;
  GtkWidget* tabRow_;
  GtkWidget* notebook_;
  int mainItems_ = 0;
  unsigned recentFirstId_ = 0;
  GtkWidget* recentHeader_ = nullptr;
  GtkWidget* bottomSeparator_ = nullptr;
  std::vector<GtkWidget*> recentItems_;
  // The commands as last set, as pairs of id and whether the button is shown; hidden ones are kept
  // so that QuickAccessCommands returns the full list.
  std::vector<std::pair<unsigned, bool>> quickAccess_;
  std::vector<Element> elements_;
  std::map<unsigned, Info> info_;
  std::map<unsigned, std::unique_ptr<Click>> clicks_;
  // For each command whether it is enabled (first) and checked (second).
  std::map<unsigned, std::pair<bool, bool>> states_;
  std::vector<std::unique_ptr<GtkCategory>> categories_;
  std::vector<std::unique_ptr<GtkFontCombo>> fontCombos_;
  std::vector<std::unique_ptr<GtkSizeCombo>> combos_;
  std::vector<std::unique_ptr<GtkColorButton>> colors_;
  bool updating_ = false;
};

void OnButtonClicked(GtkButton*, gpointer data) {
  auto* click = static_cast<Click*>(data);
  click->ribbon->Run(click->id);
}

void OnMenuActivate(GtkMenuItem*, gpointer data) {
  auto* click = static_cast<Click*>(data);
  click->ribbon->Run(click->id);
}

GtkRibbon::GtkRibbon(CommandTarget& target) : target_(target) {
  root_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // A new widget has a floating reference that its first container would take over. Sinking it
  // gives the ribbon a reference of its own, so removing root_ from a window does not free it; the
  // destructor gives it back.
  g_object_ref_sink(root_);
  gtk_style_context_add_class(gtk_widget_get_style_context(root_), "quarnel-ribbon");
  tabRow_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  appButton_ = gtk_menu_button_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(appButton_), "quarnel-application-button");
  appMenu_ = gtk_menu_new();
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(appButton_), appMenu_);
  quickBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(tabRow_), appButton_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(tabRow_), quickBar_, FALSE, FALSE, 6);
  notebook_ = gtk_notebook_new();
  gtk_notebook_set_show_border(GTK_NOTEBOOK(notebook_), FALSE);
  gtk_box_pack_start(GTK_BOX(root_), tabRow_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(root_), notebook_, FALSE, FALSE, 0);
  gtk_widget_show_all(root_);
}

// Creates a menu item and records it as an element, but leaves placing it to the caller. A radio
// item is a check item drawn as a radio button: GTK does not group these items, so which one is
// marked comes from the command states.
GtkWidget* GtkRibbon::MenuItemWidget(unsigned id, const std::string& text, bool radio) {
  GtkWidget* item = radio ? gtk_check_menu_item_new_with_mnemonic(MnemonicText(text).c_str())
                          : gtk_menu_item_new_with_mnemonic(MnemonicText(text).c_str());
  if (radio) gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
  const gulong handler = g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), ClickFor(id));
  AddElement(id, item, Element::kMenuItem, handler);
  gtk_widget_show(item);
  return item;
}

// Rebuilds the recent file items from scratch. The old widgets and their elements go in the same
// call, because UpdateCommands would otherwise use pointers to destroyed widgets.
void GtkRibbon::SetRecentFiles(const std::vector<std::string>& entries) {
  for (GtkWidget* item : recentItems_) gtk_widget_destroy(item);
  recentItems_.clear();
  // The list has 16 ids from recentFirstId_ on: a first id of 100 covers 100 to 115. Only menu
  // items in that range are dropped; the limit in the loop below must match it.
  elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                 [&](const Element& e) {
                                   return e.kind == Element::kMenuItem && e.id >= recentFirstId_ &&
                                          e.id < recentFirstId_ + 16;
                                 }),
                  elements_.end());
  if (recentHeader_ == nullptr) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(appMenu_));
  // The new items start right after the header, and position grows with each insertion, so they
  // keep the order of the entries.
  int position = g_list_index(children, recentHeader_) + 1;
  g_list_free(children);
  for (size_t i = 0; i < entries.size() && i < 16; ++i) {
    const std::string& path = entries[i];
    // Shows the file name and leaves the full path to the tooltip. Without a slash find_last_of
    // returns npos, and npos + 1 wraps to 0, which keeps the whole string.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // The id tells the target which entry was picked: with a first id of 100 the third entry sends
    // 102.
    const unsigned id = recentFirstId_ + static_cast<unsigned>(i);
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(("_" + std::to_string(i + 1) + " " + name).c_str());
    gtk_widget_set_tooltip_text(item, path.c_str());
    const gulong handler = g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), ClickFor(id));
    AddElement(id, item, Element::kMenuItem, handler);
    gtk_menu_shell_insert(GTK_MENU_SHELL(appMenu_), item, position++);
    gtk_widget_show(item);
    recentItems_.push_back(item);
  }
}

// Makes the button for a command and records it, leaving the packing to the caller. It is a toggle
// button even for plain commands, so that UpdateCommands can show a checked state on it. With
// withText false the text still serves as tooltip and as the remembered command name.
GtkWidget* GtkRibbon::ButtonWidget(unsigned id, const std::string& text, const std::string& icon, bool large,
                                   bool withText) {
  GtkWidget* button = gtk_toggle_button_new();
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  // Keeps the keyboard focus where it was, for instance in the document, when the button is
  // clicked with the mouse.
  gtk_widget_set_focus_on_click(button, FALSE);
  GtkWidget* box = gtk_box_new(large ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 2);
  if (GtkWidget* image = IconImage(icon, large ? GTK_ICON_SIZE_DND : GTK_ICON_SIZE_SMALL_TOOLBAR))
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  if (withText && !DisplayText(text).empty()) {
    GtkWidget* label = gtk_label_new(DisplayText(text).c_str());
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(button), box);
  if (!DisplayText(text).empty()) gtk_widget_set_tooltip_text(button, DisplayText(text).c_str());
  const gulong handler = g_signal_connect(button, "clicked", G_CALLBACK(OnButtonClicked), ClickFor(id));
  AddElement(id, button, Element::kButton, handler);
  Remember(id, text, icon);
  return button;
}

// Replaces the quick access buttons. Texts and icons come from info_, so the commands should be
// added to the ribbon first: an unknown id gets no text and a placeholder icon, and Remember then
// keeps that entry.
void GtkRibbon::SetQuickAccessCommands(const std::vector<std::pair<unsigned, bool>>& commands) {
  quickAccess_ = commands;
  GList* children = gtk_container_get_children(GTK_CONTAINER(quickBar_));
  for (GList* c = children; c != nullptr; c = c->next) {
    GtkWidget* old = GTK_WIDGET(c->data);
    // The element is matched by widget and not by id, since other widgets of the same command have
    // to stay. It goes before the widget is destroyed.
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(), [&](const Element& e) { return e.widget == old; }),
                    elements_.end());
    gtk_widget_destroy(old);
  }
  g_list_free(children);
  for (const auto& [id, shown] : commands) {
    auto it = info_.find(id);
    const std::string text = it != info_.end() ? it->second.text : std::string();
    const std::string icon = it != info_.end() ? it->second.icon : std::string();
    GtkWidget* button = ButtonWidget(id, text, icon.empty() ? "image-missing" : icon, false, false);
    gtk_box_pack_start(GTK_BOX(quickBar_), button, FALSE, FALSE, 0);
    gtk_widget_show_all(button);
    // Has to follow gtk_widget_show_all, which would show the button again. A hidden button
    // remains an element and still gets its state.
    if (!shown) gtk_widget_hide(button);
  }
}

// Builds an element at the right of the tab row in one of three forms. An id without items is a
// plain button, an id with items is a button with a menu arrow beside it, and id 0 with items is a
// single drop-down that carries the icon and text itself.
void GtkRibbon::AddTabElement(unsigned id, const std::string& text, const std::string& icon,
                              const std::vector<MenuItem>& items) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  if (id != 0) gtk_box_pack_start(GTK_BOX(box), ButtonWidget(id, text, icon, false, true), FALSE, FALSE, 0);
  if (!items.empty()) {
    GtkWidget* button = gtk_menu_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    if (id == 0) {
      GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
      if (GtkWidget* image = IconImage(icon, GTK_ICON_SIZE_SMALL_TOOLBAR)) gtk_box_pack_start(GTK_BOX(inner), image, FALSE, FALSE, 0);
      if (!DisplayText(text).empty()) gtk_box_pack_start(GTK_BOX(inner), gtk_label_new(DisplayText(text).c_str()), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(inner), gtk_image_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_MENU), FALSE, FALSE, 0);
      gtk_container_add(GTK_CONTAINER(button), inner);
    }
    GtkWidget* menu = gtk_menu_new();
    for (const MenuItem& item : items) {
      // An item with id 0 stands for a separator line and gets neither a command nor an element.
      if (item.id == 0) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), MenuItemWidget(item.id, item.text, item.radio));
      Remember(item.id, item.text, {});
    }
    gtk_widget_show_all(menu);
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menu);
    // Aligns the menu's right edge with its button, which suits a button at the right end of the
    // row.
    gtk_widget_set_halign(menu, GTK_ALIGN_END);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  }
  // Packed from the end, so the first element added stands furthest right and later ones to its
  // left.
  gtk_box_pack_end(GTK_BOX(tabRow_), box, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
}

// Brings the widgets in line with the command states. The target is asked once per id and the
// answer is reused through done, so a command with three widgets costs one query and they all
// agree. Widgets are touched only where their state differs, which keeps frequent calls cheap.
void GtkRibbon::UpdateCommands() {
  // Makes Run ignore signals that arrive during the update, in addition to the blocked handlers
  // below.
  updating_ = true;
  std::map<unsigned, CommandUI> done;
  for (const Element& e : elements_) {
    auto it = done.find(e.id);
    if (it == done.end()) {
      CommandUI state(e.id);
      // A command that no target knows is disabled, as the framework does.
      if (!target_.OnCmdMsg(e.id, &state)) state.Enable(false);
      it = done.emplace(e.id, state).first;
      // A command that sets no check state counts as unchecked.
      states_[e.id] = {state.enabled(), state.checked().value_or(false)};
    }
    const CommandUI& state = it->second;
    if (gtk_widget_get_sensitive(e.widget) != state.enabled()) gtk_widget_set_sensitive(e.widget, state.enabled());
    const bool checked = state.checked().value_or(false);
    if (e.kind == Element::kButton && GTK_IS_TOGGLE_BUTTON(e.widget)) {
      if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(e.widget)) != checked) {
        // Setting a toggle button from code emits "clicked" just like a click by the user. Without
        // the block, showing a state would run the command.
        g_signal_handler_block(e.widget, e.handler);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(e.widget), checked);
        g_signal_handler_unblock(e.widget, e.handler);
      }
    } else if (e.kind == Element::kMenuItem && GTK_IS_CHECK_MENU_ITEM(e.widget)) {
      if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(e.widget)) != checked) {
        // Setting a check item likewise emits "activate", so its handler is blocked for the same
        // reason.
        g_signal_handler_block(e.widget, e.handler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(e.widget), checked);
        g_signal_handler_unblock(e.widget, e.handler);
      }
    }
  }
  updating_ = false;
}

// The tooltip is passed as the button's text but not drawn on it, so it also becomes the name that
// CommandText returns.
void GtkGroup::AddButton(unsigned id, const std::string& icon, const std::string& tooltip) {
  GtkWidget* button = ribbon_.ButtonWidget(id, tooltip, icon, false, false);
  gtk_box_pack_start(GTK_BOX(box_), button, FALSE, FALSE, 0);
  gtk_widget_show_all(box_);
}

// The combo box is recorded as kOther, so UpdateCommands enables or disables it but does not set a
// check state. Its choices do not pass through Run; the caller sets onSelect on the returned
// object, which the ribbon owns.
RibbonFontCombo& GtkGroup::AddFontCombo(unsigned id, const std::string& selected) {
  auto combo = std::make_unique<GtkFontCombo>(selected);
  gtk_box_pack_start(GTK_BOX(box_), combo->widget, FALSE, FALSE, 0);
  ribbon_.AddElement(id, combo->widget, Element::kOther);
  ribbon_.Remember(id, "Font", {});
  gtk_widget_show_all(box_);
  return ribbon_.KeepFontCombo(std::move(combo));
}

// Works like AddFontCombo, and leaves it to the caller to fill the list with AddItem and to set
// onSelect.
RibbonComboBox& GtkGroup::AddComboBox(unsigned id, int widthChars, bool editable) {
  auto combo = std::make_unique<GtkSizeCombo>(widthChars, editable);
  gtk_box_pack_start(GTK_BOX(box_), combo->widget, FALSE, FALSE, 0);
  ribbon_.AddElement(id, combo->widget, Element::kOther);
  ribbon_.Remember(id, "Font Size", {});
  gtk_widget_show_all(box_);
  return ribbon_.KeepCombo(std::move(combo));
}

// Returns the box for the next small element and opens a new column when there is none or the
// current one has three rows. Seven small elements in a row thus make columns of 3, 3 and 1.
GtkWidget* GtkPanel::Row() {
  if (column_ == nullptr || rows_ == 3) {
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    gtk_widget_set_valign(column_, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(content_), column_, FALSE, FALSE, 0);
    rows_ = 0;
  }
  ++rows_;
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(column_), row, FALSE, FALSE, 0);
  return row;
}

void GtkPanel::AddButton(unsigned id, const std::string& text, const std::string& icon, bool large) {
  GtkWidget* button = ribbon_.ButtonWidget(id, text, icon, large, true);
  if (large) {
    // Ends the current column, so that a small element added next starts a new one to the right of
    // this button instead of filling up a column to its left.
    column_ = nullptr;
    gtk_box_pack_start(GTK_BOX(content_), button, FALSE, FALSE, 0);
  } else {
    gtk_box_pack_start(GTK_BOX(Row()), button, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(content_);
}

RibbonGroup& GtkPanel::AddGroup() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "linked");
  // The whole group takes one of the three rows of a column, however many buttons it gets later.
  gtk_box_pack_start(GTK_BOX(Row()), box, FALSE, FALSE, 0);
  gtk_widget_show_all(content_);
  return *groups_.emplace_back(std::make_unique<GtkGroup>(ribbon_, box));
}

// Takes one row like a small button. The object goes to the ribbon, which keeps it alive for the
// signals of its widgets; its colour is reported through onColor and not through Run.
RibbonColorButton& GtkPanel::AddColorButton(unsigned id, const std::string& text, const std::string& icon) {
  auto button = std::make_unique<GtkColorButton>(text, icon);
  gtk_box_pack_start(GTK_BOX(Row()), button->widget, FALSE, FALSE, 0);
  ribbon_.AddElement(id, button->widget, Element::kOther);
  ribbon_.Remember(id, text, icon);
  gtk_widget_show_all(content_);
  return ribbon_.KeepColor(std::move(button));
}

RibbonPanel& GtkCategory::AddPanel(const std::string& name, const std::string&) {
  // The line goes in front of each panel but the first, so none is left over at either end.
  if (!panels_.empty()) gtk_box_pack_start(GTK_BOX(page_), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 2);
  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(panel), "quarnel-ribbon-panel");
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  GtkWidget* label = gtk_label_new(DisplayText(name).c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
  gtk_box_pack_start(GTK_BOX(panel), content, TRUE, TRUE, 0);
  // Packed from the end to keep the name at the bottom edge, while the content takes the remaining
  // height.
  gtk_box_pack_end(GTK_BOX(panel), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(page_), panel, FALSE, FALSE, 0);
  gtk_widget_show_all(page_);
  return *panels_.emplace_back(std::make_unique<GtkPanel>(ribbon_, content));
}

}  // namespace

// The caller owns the ribbon. The ribbon keeps a reference to the target, which therefore has to
// outlive it.
std::unique_ptr<Ribbon> Ribbon::Create(CommandTarget& target) { return std::make_unique<GtkRibbon>(target); }

}  // namespace ui
