// The splash window and the translucent dialog it is built on: a borderless
// window whose whole content is a picture with per-pixel alpha (resource 209,
// an RGBA PNG), shown while Quarnel starts and until the Word host is ready,
// and gone by itself after 20 seconds.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/TranslucentWindow.h"

// A request to draw a translucent window again.
class IRenderListener {
 public:
  virtual ~IRenderListener() = default;
  virtual void OnRenderRequest() = 0;
};

// One translucent element drawn over the picture.
class TranslucentElement {
 public:
  virtual ~TranslucentElement() = default;
  // Draws onto the cairo context (a cairo_t*).
  virtual void Draw(void* cairo) = 0;
  bool visible = true;
};

class CTranslucentDialog : public ui::TranslucentWindow, public IRenderListener {
 public:
  CTranslucentDialog();
  ~CTranslucentDialog() override;

  // Creates the window from the picture; false when that fails.
  bool Create();
  void OnRenderRequest() override;
  // Draws the picture and the visible elements.
  void UpdateView();

  bool m_bDragAnywhere = true;
  bool m_bCentreOnCreate = true;
  bool m_bDrawingSuspended = false;

 protected:
  virtual ui::Window* CreateOverlayDialog() = 0;
  virtual void InitChildElements() = 0;
  void AddChildElement(std::unique_ptr<TranslucentElement> element);

 private:
  std::vector<std::unique_ptr<TranslucentElement>> m_children;
  ui::Window* overlay_ = nullptr;
};

class CSplashWnd : public CTranslucentDialog {
 public:
  static void EnableSplashScreen(bool enable);
  static bool ShowSplashScreen();
  static void HideSplashScreen();
  // The view's shortened wait: the splash goes milliseconds from now.
  static void HideSplashScreenAfter(unsigned milliseconds);
  static CSplashWnd* Current();
  static bool IsEnabled();

  std::intptr_t WindowProc(const ui::Message& message) override;

 protected:
  ui::Window* CreateOverlayDialog() override { return nullptr; }
  void InitChildElements() override {}
  // PostNcDestroy: the splash deletes itself.
  void OnDestroyed() override;

 private:
  CSplashWnd();
  ~CSplashWnd() override;
};

// The splash picture (resource 209): the PNG's bytes.
const std::vector<unsigned char>& SplashPicture();
