/*
 * Shows a picture as a window: Create decodes the PNG, sizes an undecorated top-level window to it
 * and connects the handlers; OnDraw then paints a background, the picture and the caller's
 * drawElements, in that order. Until Create has succeeded, and again after Destroy, there is no
 * native widget, and Show, SetTopmost, Redraw and Destroy do nothing. Create settles once whether
 * the window gets an RGBA visual or a cut outline; composited_ keeps the choice for OnDraw.
 */
#include "platform/ui/TranslucentWindow.h"

#include "platform/ui/Application.h"
#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

using internal::Widget;

// The user data is the drag flag itself, packed into the pointer, not an object. GDK reports
// double and triple clicks as further event types, so the type test starts a move on plain presses
// alone.
gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer drag) {
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS && GPOINTER_TO_INT(drag)) {
    gtk_window_begin_move_drag(GTK_WINDOW(widget), 1, static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TranslucentWindow::TranslucentWindow() = default;

TranslucentWindow::~TranslucentWindow() {
  if (native() != nullptr) {
    // The draw handler has this object as its data, so it is disconnected before the widget is
    // destroyed. The base class's reference keeps the widget pointer valid until ~Window drops it.
    g_signal_handlers_disconnect_by_data(native(), this);
    gtk_widget_destroy(Widget(native()));
  }
  if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}

bool TranslucentWindow::Create(const std::vector<std::uint8_t>& png, bool centre, bool dragAnywhere) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return false;
  const bool read = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf; this extra reference keeps the picture alive once the loader is
  // released. It passes to pixbuf_ and is dropped in the destructor, not in Destroy.
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  if (!read) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (pixbuf == nullptr) return false;
  pixbuf_ = pixbuf;
  width_ = gdk_pixbuf_get_width(pixbuf);
  height_ = gdk_pixbuf_get_height(pixbuf);
  dragAnywhere_ = dragAnywhere;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  SetNative(window);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width_, height_);
  gtk_widget_set_size_request(window, width_, height_);
  gtk_widget_set_app_paintable(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  composited_ = IsCompositing();
  // A visual has to be set before the widget is realised, so this is done while the window is
  // still hidden.
  if (composited_) gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(screen));
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(window, "button-press-event", G_CALLBACK(OnButtonPress), GINT_TO_POINTER(dragAnywhere ? 1 : 0));

  if (centre) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_screen_get_display(screen));
    if (monitor == nullptr) monitor = gdk_display_get_monitor(gdk_screen_get_display(screen), 0);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
    // For a work area of 1920x1040 at (0, 40) and a 600x400 picture this gives x = 0 + 1320 / 2 =
    // 660 and y = 40 + 640 / 2 = 360.
    gtk_window_move(GTK_WINDOW(window), area.x + (area.width - width_) / 2, area.y + (area.height - height_) / 2);
  }
  if (!composited_) {
    // Without composition the outline is cut to the picture's shape.
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(surface);
    gtk_widget_shape_combine_region(window, region);
    cairo_region_destroy(region);
    cairo_surface_destroy(surface);
  }
  return true;
}

int TranslucentWindow::OnDraw(void*, void* cairo, void* data) {
  auto* self = static_cast<TranslucentWindow*>(data);
  auto* cr = static_cast<cairo_t*>(cairo);
  cairo_save(cr);
  // SOURCE replaces the pixels, alpha included; with the default OVER a fully transparent fill
  // would change nothing. The restore below brings OVER back, so the picture blends by its own
  // alpha.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (self->composited_)
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
  cairo_paint(cr);
  cairo_restore(cr);
  gdk_cairo_set_source_pixbuf(cr, static_cast<GdkPixbuf*>(self->pixbuf_), 0, 0);
  cairo_paint(cr);
  if (self->drawElements) self->drawElements(cr);
  return TRUE;
}

void TranslucentWindow::Show() {
  if (native()) gtk_widget_show(Widget(native()));
}

void TranslucentWindow::SetTopmost(bool on) {
  if (native()) gtk_window_set_keep_above(GTK_WINDOW(native()), on);
}

void TranslucentWindow::Redraw() {
  // A request made while suspended is dropped, not remembered: ask again after resuming.
  if (native() && !suspended_) gtk_widget_queue_draw(Widget(native()));
}

ScreenRect TranslucentWindow::Rect() const {
  if (!native()) return {};
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(native()), &x, &y);
  return ScreenRect{x, y, width_, height_};
}

void TranslucentWindow::Destroy() {
  if (native() == nullptr) return;
  g_signal_handlers_disconnect_by_data(native(), this);
  gtk_widget_destroy(Widget(native()));
  // Drops the reference and makes native() null before OnDestroyed runs, so an override already
  // sees the window as not created. Nothing here touches the object after that call.
  SetNative(nullptr);
  OnDestroyed();
}

}  // namespace ui
