// A borderless window whose whole content is a picture with its own
// transparency (a PNG with per-pixel alpha): rounded or irregular outlines
// and soft shadows. Where the screen composites, the window has an RGBA
// visual and the picture's alpha shows the desktop through it; elsewhere the
// window is opaque, shaped to the picture's outline, with the picture drawn
// over a plain background. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/Ribbon.h"
#include "platform/ui/Window.h"

namespace ui {

class TranslucentWindow : public Window {
 public:
  TranslucentWindow();
  ~TranslucentWindow() override;

  // Creates the window (hidden) with the picture's size. centre places it in
  // the middle of the work area; dragAnywhere lets a left button press
  // anywhere move it. False when the picture cannot be read.
  bool Create(const std::vector<std::uint8_t>& png, bool centre, bool dragAnywhere);
  bool IsCreated() const { return native() != nullptr; }

  int pictureWidth() const { return width_; }
  int pictureHeight() const { return height_; }
  // Whether the window uses per-pixel alpha (the screen composites).
  bool composited() const { return composited_; }

  void Show();
  void SetTopmost(bool on);
  // Draws the window again (ignored while drawing is suspended).
  void Redraw();
  void SuspendDrawing(bool on) { suspended_ = on; }
  ScreenRect Rect() const;

  // Destroys the window; OnDestroyed follows (the framework's PostNcDestroy).
  void Destroy();

  // Draws elements over the picture; gets the cairo context (a cairo_t*).
  std::function<void(void* cairo)> drawElements;

 protected:
  virtual void OnDestroyed() {}

 private:
  static int OnDraw(void* widget, void* cairo, void* self);

  void* pixbuf_ = nullptr;
  int width_ = 0, height_ = 0;
  bool composited_ = false;
  bool suspended_ = false;
  bool dragAnywhere_ = true;
};

}  // namespace ui
