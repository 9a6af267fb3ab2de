/*
 * Builds a top-level GTK window around a vertical box with a top bar, an event box for the client
 * and a bottom bar. Create has to run before the setters of the three areas, since they pack into
 * its containers. A close request travels from OnDelete as WM_CLOSE to WindowProc, whose default
 * calls DestroyWindow. After that native() is null again, and the methods that test it do nothing
 * or return false or an empty title.
 */
#include "platform/ui/FrameWindow.h"

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

using internal::Widget;

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* frame = static_cast<FrameWindow*>(data);
  SendMessage(frame->handle(), WM_CLOSE);
  return TRUE;  // the frame decides
}

// Swaps the widget in one slot of the box. Removing the old one drops the box's reference, which
// destroys it unless someone else holds a reference. A null widget just leaves the slot empty.
void Replace(void* box, void*& slot, void* widget, bool expand) {
  if (slot != nullptr) gtk_container_remove(GTK_CONTAINER(box), Widget(slot));
  slot = widget;
  if (widget == nullptr) return;
  gtk_box_pack_start(GTK_BOX(box), Widget(widget), expand, expand, 0);
  gtk_widget_show(Widget(widget));
}

}  // namespace

FrameWindow::FrameWindow() = default;

FrameWindow::~FrameWindow() { DestroyWindow(); }

void FrameWindow::Create(const std::string& title, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  SetNative(window);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show(box);
  box_ = box;
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
  // The client area sits in an event box of its own, whose window carries
  // the busy cursor.
  GtkWidget* client = gtk_event_box_new();
  gtk_box_pack_start(GTK_BOX(box), client, TRUE, TRUE, 0);
  gtk_widget_show(client);
  clientBox_ = client;
}

void FrameWindow::SetTop(void* widget) {
  Replace(box_, top_, widget, false);
  // gtk_box_pack_start appends, so a top bar set after the client would land below it; index 0
  // moves it up.
  if (widget) gtk_box_reorder_child(GTK_BOX(box_), Widget(widget), 0);
}

void FrameWindow::SetClient(void* widget) {
  // An event box holds a single child, so the old client must leave before the new one is added.
  if (client_ != nullptr) gtk_container_remove(GTK_CONTAINER(clientBox_), Widget(client_));
  client_ = widget;
  if (widget == nullptr) return;
  gtk_container_add(GTK_CONTAINER(clientBox_), Widget(widget));
  gtk_widget_show(Widget(widget));
}

void FrameWindow::SetBottom(void* widget) { Replace(box_, bottom_, widget, false); }

void FrameWindow::SetTitle(const std::string& title) {
  if (native()) gtk_window_set_title(GTK_WINDOW(native()), title.c_str());
}

std::string FrameWindow::GetTitle() const {
  const char* title = native() ? gtk_window_get_title(GTK_WINDOW(native())) : nullptr;
  return title != nullptr ? title : "";
}

void FrameWindow::Show() {
  if (native()) gtk_widget_show(Widget(native()));
}

void FrameWindow::Hide() {
  if (native()) gtk_widget_hide(Widget(native()));
}

bool FrameWindow::IsVisible() const { return native() && gtk_widget_get_visible(Widget(native())); }

void FrameWindow::BringToFront() {
  if (native()) gtk_window_present(GTK_WINDOW(native()));
}

bool FrameWindow::IsIconic() const {
  if (!native()) return false;
  // The GdkWindow exists only once the widget is realized; until then the frame counts as not
  // iconic.
  GdkWindow* window = gtk_widget_get_window(Widget(native()));
  return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

void FrameWindow::Iconify() {
  if (native()) gtk_window_iconify(GTK_WINDOW(native()));
}

void FrameWindow::Restore() {
  if (native()) gtk_window_deiconify(GTK_WINDOW(native()));
}

void FrameWindow::RedrawNow() {
  if (!native()) return;
  gtk_widget_queue_draw(Widget(native()));
}

void FrameWindow::DestroyWindow() {
  if (!native()) return;
  GtkWidget* window = Widget(native());
  // OnDelete carries this frame as its data, so it is disconnected before the window goes.
  // Destroying the window also destroys the containers inside it, which is why the pointers are
  // cleared below.
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_widget_destroy(window);
  SetNative(nullptr);
  box_ = clientBox_ = top_ = client_ = bottom_ = nullptr;
}

void FrameWindow::SetBusyCursor(bool busy) {
  if (clientBox_ == nullptr) return;
  busy_ = busy;
  GdkWindow* window = gtk_widget_get_window(Widget(clientBox_));
  if (window == nullptr) return;
  // A null cursor makes the client window show its parent's cursor again. GDK keeps its own
  // reference to a cursor it is given, so the one made here is released below.
  GdkCursor* cursor = busy ? gdk_cursor_new_from_name(gdk_window_get_display(window), "progress") : nullptr;
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

std::intptr_t FrameWindow::WindowProc(const Message& message) {
  if (message.id == WM_CLOSE) DestroyWindow();
  return 0;
}

}  // namespace ui
