// The on-screen view of a driver page: the page's controls, built from its
// dialog template with the window model's controls, showing the page
// window's values and handing the user's input back to it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "printerui/PageWindow.h"

namespace printerui {

class PageView {
 public:
  // Null when no display can be opened. The view must go before the window.
  static std::unique_ptr<PageView> Create(PageWindow& window);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  // The page's widget (a GtkWidget*) for the sheet; the view keeps it.
  void* widget() const { return grid_.native(); }

 private:
  explicit PageView(PageWindow& window);
  void Show(int id);
  void OnInput(int id);

  PageWindow& window_;
  ui::ControlGrid grid_;
  std::map<int, ui::Control*> controls_;
  std::map<int, std::vector<std::string>> listItems_;  // what each list shows
  bool updating_ = false;  // controls are being set from the window: their signals are no input
};

}  // namespace printerui
