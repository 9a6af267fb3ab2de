// A top-level frame window: a GTK window with a bar at the top (the
// ribbon), a client area (the view) and a bar at the bottom (the status
// bar). Closing it by the window manager sends WM_CLOSE to WindowProc; the
// default closes it. User-interface thread only.
#pragma once

#include <string>

#include "platform/ui/Window.h"

namespace ui {

class FrameWindow : public Window {
 public:
  FrameWindow();
  ~FrameWindow() override;

  // Creates the GTK window (hidden) of the given size.
  void Create(const std::string& title, int width, int height);
  bool IsCreated() const { return native() != nullptr; }

  // The three areas; each takes a GTK widget (a GtkWidget*).
  void SetTop(void* widget);
  void SetClient(void* widget);
  void SetBottom(void* widget);
  // The client area's own widget (a GtkWidget*), which holds the client;
  // null before Create.
  void* clientArea() const { return clientBox_; }

  void SetTitle(const std::string& title);
  std::string GetTitle() const;

  void Show();
  void Hide();
  bool IsVisible() const;
  // Raises the window and gives it the focus (SetForegroundWindow).
  void BringToFront();
  bool IsIconic() const;
  void Iconify();
  void Restore();
  // Redraws the window with all its children at once.
  void RedrawNow();
  // Destroys the GTK window (DestroyWindow); WindowProc sees no more input.
  void DestroyWindow();

  // The busy cursor (the arrow with an hourglass) over the client area.
  void SetBusyCursor(bool busy);

  std::intptr_t WindowProc(const Message& message) override;

 private:
  void* box_ = nullptr;
  void* clientBox_ = nullptr;
  void* top_ = nullptr;
  void* client_ = nullptr;
  void* bottom_ = nullptr;
  bool busy_ = false;
};

}  // namespace ui
