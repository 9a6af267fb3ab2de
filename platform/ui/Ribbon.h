// The ribbon of the window model: an application (File) menu, a quick access
// toolbar, buttons on the right of the tab row, and categories of panels
// whose buttons, font and size boxes and colour button carry command ids.
// Drawn with GTK: a menu button and a tool row above a notebook of panels.
//
// Clicks route the element's command id to the command target; at idle time
// UpdateCommands asks the target for every element's state (a command nobody
// handles is disabled). Texts may carry a key tip after "\n" ("Paste\nv"),
// which is not shown; "&" marks the mnemonic letter. Icons are icon-theme
// names. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Commands.h"

namespace ui {

// Colours as COLORREF: 0x00BBGGRR.
using ColorRef = std::uint32_t;
inline constexpr ColorRef Rgb(int r, int g, int b) {
  return static_cast<ColorRef>(r & 0xFF) | (static_cast<ColorRef>(g & 0xFF) << 8) |
         (static_cast<ColorRef>(b & 0xFF) << 16);
}

// A rectangle in screen pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The screen rectangle of a GTK widget (a GtkWidget*); empty when it is not
// shown.
ScreenRect WidgetScreenRect(void* widget);

struct MenuItem {
  unsigned id = 0;      // 0: a separator
  std::string text;
  bool radio = false;   // shows its check as a radio mark
};

// The font name box.
class RibbonFontCombo {
 public:
  virtual ~RibbonFontCombo() = default;
  // Shows name without reporting a selection.
  virtual void SelectFont(const std::string& name) = 0;
  virtual std::string Text() const = 0;
  // Called when the user picks or enters a font.
  std::function<void(const std::string&)> onSelect;
};

// An editable combo box (the size box).
class RibbonComboBox {
 public:
  virtual ~RibbonComboBox() = default;
  virtual void AddItem(const std::string& text) = 0;
  virtual void SelectItem(int index) = 0;
  // Shows text without reporting a selection.
  virtual void SetEditText(const std::string& text) = 0;
  virtual std::string GetEditText() const = 0;
  // Called when the user picks an item or enters a text.
  std::function<void(const std::string&)> onSelect;
};

struct NamedColor {
  ColorRef color;
  std::string name;
};

// A colour button with its palette: groups of colour boxes, an automatic
// button and a button for any other colour.
class RibbonColorButton {
 public:
  virtual ~RibbonColorButton() = default;
  virtual void SetAutomaticButton(const std::string& text) = 0;
  virtual void SetOtherButton(const std::string& text, const std::string& tooltip) = 0;
  virtual void SetColumns(int columns) = 0;
  virtual void SetColorBoxSize(int width, int height) = 0;
  // A group of colours; columnMajor lays the list out column by column.
  virtual void AddColorGroup(const std::string& name, const std::vector<NamedColor>& colors, bool columnMajor) = 0;
  virtual void SetColor(ColorRef color) = 0;
  virtual ColorRef GetColor() const = 0;
  // Called with the chosen colour (or kAutomaticColor).
  std::function<void(ColorRef)> onColor;
  static constexpr ColorRef kAutomaticColor = 0xFFFFFFFF;
};

class RibbonGroup {
 public:
  virtual ~RibbonGroup() = default;
  virtual void AddButton(unsigned id, const std::string& icon, const std::string& tooltip) = 0;
  virtual RibbonFontCombo& AddFontCombo(unsigned id, const std::string& selected) = 0;
  virtual RibbonComboBox& AddComboBox(unsigned id, int widthChars, bool editable) = 0;
};

class RibbonPanel {
 public:
  virtual ~RibbonPanel() = default;
  // A button with its label; large ones show the large icon above the text.
  virtual void AddButton(unsigned id, const std::string& text, const std::string& icon, bool large) = 0;
  virtual RibbonGroup& AddGroup() = 0;
  virtual RibbonColorButton& AddColorButton(unsigned id, const std::string& text, const std::string& icon) = 0;
};

class RibbonCategory {
 public:
  virtual ~RibbonCategory() = default;
  virtual RibbonPanel& AddPanel(const std::string& name, const std::string& icon) = 0;
};

class Ribbon {
 public:
  // target: receives the commands (not owned; outlives the ribbon).
  static std::unique_ptr<Ribbon> Create(CommandTarget& target);
  virtual ~Ribbon() = default;

  // The application button and its menu: main items, the recent-file list
  // (entries get ids firstId, firstId + 1, ...) and buttons at the bottom.
  virtual void SetApplicationButton(const std::string& text, const std::string& tooltip) = 0;
  virtual void AddApplicationMenuItem(unsigned id, const std::string& text, const std::string& icon) = 0;
  virtual void SetRecentFileList(const std::string& label, unsigned firstId) = 0;
  virtual void SetRecentFiles(const std::vector<std::string>& entries) = 0;
  virtual void AddApplicationMenuBottomButton(unsigned id, const std::string& text, const std::string& icon) = 0;

  // Quick access toolbar: commands in order, each shown or hidden.
  virtual void SetQuickAccessCommands(const std::vector<std::pair<unsigned, bool>>& commands) = 0;
  virtual std::vector<std::pair<unsigned, bool>> QuickAccessCommands() const = 0;

  // A button on the right of the tab row: with items it opens a menu, with
  // id 0 it has no command of its own.
  virtual void AddTabElement(unsigned id, const std::string& text, const std::string& icon,
                             const std::vector<MenuItem>& items) = 0;

  virtual RibbonCategory& AddCategory(const std::string& name) = 0;

  // Asks the target for the state of every element.
  virtual void UpdateCommands() = 0;
  // Every command id on the ribbon (menus included), in the order added.
  virtual std::vector<unsigned> CommandIds() const = 0;
  // The label of a command (its first element's text), or "".
  virtual std::string CommandText(unsigned id) const = 0;
  // Whether a command's element is enabled and checked after the last update.
  virtual bool IsEnabled(unsigned id) const = 0;
  virtual bool IsChecked(unsigned id) const = 0;
  // Where the command's first visible element is on the screen.
  virtual ScreenRect ElementRect(unsigned id) const = 0;

  // The GTK widget (a GtkWidget*).
  virtual void* native() = 0;
};

// The label of a text with a key tip and mnemonic: "Paste\nv" -> "Paste",
// "&Open..." -> "Open...".
std::string DisplayText(const std::string& text);

}  // namespace ui
