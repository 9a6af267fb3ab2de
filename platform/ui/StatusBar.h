// The status bar of the window model: text panes, a progress bar, buttons
// and a slider, each with a command id, in a row along the bottom of a
// frame; extended elements sit at its right end. Buttons route their ids to
// the command target; the slider reports its position to a callback.
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Commands.h"
#include "platform/ui/Ribbon.h"

namespace ui {

class StatusBar {
 public:
  static std::unique_ptr<StatusBar> Create(CommandTarget& target);
  virtual ~StatusBar() = default;

  // Elements, left to right; extended ones go to the right end.
  virtual void AddPane(unsigned id, const std::string& text, bool extended) = 0;
  virtual void AddProgressBar(unsigned id, int width, int height) = 0;
  virtual void AddButton(unsigned id, const std::string& text, const std::string& label, const std::string& tooltip) = 0;
  virtual void AddSlider(unsigned id, int width, int minimum, int maximum, int position, bool zoomButtons,
                         bool extended) = 0;
  virtual void AddSeparator() = 0;

  virtual void ShowElement(unsigned id, bool show) = 0;
  virtual bool IsElementVisible(unsigned id) const = 0;

  // Panes.
  virtual void SetPaneText(unsigned id, const std::string& text) = 0;
  virtual std::string PaneText(unsigned id) const = 0;

  // The progress bar: range, position and its infinite (marquee) mode flag,
  // which the owner animates itself.
  virtual void SetRange(unsigned id, int minimum, int maximum) = 0;
  virtual void SetPos(unsigned id, int position, bool redraw) = 0;
  virtual int GetPos(unsigned id) const = 0;
  virtual int GetRangeMin(unsigned id) const = 0;
  virtual int GetRangeMax(unsigned id) const = 0;
  virtual void SetInfiniteMode(unsigned id, bool on) = 0;
  virtual bool IsInfiniteMode(unsigned id) const = 0;

  // The slider.
  virtual int SliderPos(unsigned id) const = 0;
  virtual void SetSliderPos(unsigned id, int position) = 0;
  // Called with the slider's id when its position changes (by the user or
  // by SetSliderPos).
  std::function<void(unsigned)> onSlider;

  // Lays the row out again and redraws it.
  virtual void RecalcLayout() = 0;
  virtual void UpdateCommands() = 0;
  virtual ScreenRect ElementRect(unsigned id) const = 0;
  // The GTK widget (a GtkWidget*).
  virtual void* native() = 0;
};

}  // namespace ui
