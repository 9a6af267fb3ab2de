/*
 * Shows a picture window and takes it down by timer or on request. ShowSplashScreen does nothing
 * until EnableSplashScreen(true) has run, and allows one splash at a time, held in g_splash. The
 * timer and HideSplashScreen both go through Destroy; OnDestroyed then deletes the object, and its
 * destructor clears g_splash so that another splash can be shown.
 */
#include "app/window/SplashWnd.h"

#include "app/AppLog.h"
#include "app/window/Resource.h"

// The picture's bytes, embedded by the build from resources/Splash.png.
extern const unsigned char kSplashPng[];
extern const unsigned long kSplashPngSize;

namespace {

// Without a hide request the splash goes by itself after this long.
constexpr unsigned kSplashLifetimeMs = 20000;

CSplashWnd* g_splash = nullptr;
bool g_splashEnabled = false;

}  // namespace

const std::vector<unsigned char>& SplashPicture() {
  static const std::vector<unsigned char> picture(kSplashPng, kSplashPng + kSplashPngSize);
  return picture;
}

CTranslucentDialog::CTranslucentDialog() = default;

CTranslucentDialog::~CTranslucentDialog() = default;

bool CTranslucentDialog::Create() {
  if (!ui::TranslucentWindow::Create(SplashPicture(), m_bCentreOnCreate, m_bDragAnywhere)) return false;
  // An overlay of ordinary controls would sit over the picture; the splash
  // has none.
  overlay_ = CreateOverlayDialog();
  // The elements are looked up at each drawing, so ones added later are included. They draw in the
  // order added, later ones over earlier ones.
  drawElements = [this](void* cairo) {
    for (const auto& element : m_children)
      if (element->visible) element->Draw(cairo);
  };
  InitChildElements();
  UpdateView();
  return true;
}

// A request made while drawing is suspended is dropped, not queued; calling UpdateView directly
// still draws.
void CTranslucentDialog::OnRenderRequest() {
  if (!m_bDrawingSuspended) UpdateView();
}

void CTranslucentDialog::UpdateView() { Redraw(); }

void CTranslucentDialog::AddChildElement(std::unique_ptr<TranslucentElement> element) {
  m_children.push_back(std::move(element));
}

CSplashWnd::CSplashWnd() { WriteLogLine("CSplashWnd constructor"); }

CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::EnableSplashScreen(bool enable) {
  WriteLogLine("CSplashWnd::EnableSplashScreen");
  g_splashEnabled = enable;
}

bool CSplashWnd::IsEnabled() { return g_splashEnabled; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

bool CSplashWnd::ShowSplashScreen() {
  WriteLogLine("CSplashWnd::ShowSplashScreen");
  if (!g_splashEnabled || g_splash != nullptr) return false;
  auto* splash = new CSplashWnd();
  if (!splash->Create()) {
    delete splash;
    return false;
  }
  g_splash = splash;
  splash->Show();
  splash->SetTopmost(true);
  splash->SetTimer(kSplashTimer, kSplashLifetimeMs);
  return true;
}

void CSplashWnd::HideSplashScreen() {
  if (g_splash == nullptr) return;
  WriteLogLine("CSplashWnd::HideSplashScreen");
  g_splash->Destroy();
}

void CSplashWnd::HideSplashScreenAfter(unsigned milliseconds) {
  if (g_splash != nullptr) g_splash->SetTimer(kSplashTimer, milliseconds);
}

std::intptr_t CSplashWnd::WindowProc(const ui::Message& message) {
  if (message.id == ui::WM_TIMER && message.wParam == kSplashTimer) {
    WriteLogLine("CSplashWnd::HideSplashScreen");
    // Destroy can lead to OnDestroyed and its delete, so nothing after it may touch a member.
    Destroy();
    return 0;
  }
  return ui::TranslucentWindow::WindowProc(message);
}

// Requires an object made with new, as ShowSplashScreen does; a Current() pointer kept past this
// point dangles.
void CSplashWnd::OnDestroyed() {
  WriteLogLine("CSplashWnd::PostNcDestroy");
  delete this;
}
