/*
 * Lets a GTK widget take dropped files by keeping the callback on the widget itself.
 * EnableFileDrop makes the widget a drop target, OnDataReceived turns the dropped bytes into local
 * paths through PathsFromUriList, and the stored callback then receives them. The GObject owns
 * that callback and frees it through FreeHandler when it is replaced, cleared or the widget is
 * finalized.
 */
#include "platform/ui/FileDrop.h"

#include "platform/ui/UiInternal.h"

namespace ui {
namespace {

constexpr const char* kHandlerKey = "quarnel-file-drop";

void FreeHandler(gpointer data) { delete static_cast<FileDropHandler*>(data); }

void OnDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                    gpointer) {
  auto* handler = static_cast<FileDropHandler*>(g_object_get_data(G_OBJECT(widget), kHandlerKey));
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  std::vector<std::string> paths;
  // GTK reports a length of -1 when the transfer failed, so this test covers failed as well as
  // empty drops.
  if (bytes != nullptr && length > 0)
    paths = PathsFromUriList(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (handler != nullptr && *handler && !paths.empty()) (*handler)(paths);
}

}  // namespace

std::vector<std::string> PathsFromUriList(const std::string& uris) {
  std::vector<std::string> paths;
  gchar** list = g_uri_list_extract_uris(uris.c_str());
  for (gchar** uri = list; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    // A URI of another scheme or a malformed one gives null and is skipped; g_free accepts null.
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(list);
  return paths;
}

void EnableFileDrop(void* native, FileDropHandler handler) {
  GtkWidget* widget = internal::Widget(native);
  static const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  g_object_set_data_full(G_OBJECT(widget), kHandlerKey, new FileDropHandler(std::move(handler)), FreeHandler);
  // DisableFileDrop leaves the signal connected, so enabling again has to look for it first, or
  // one drop would run the callback twice.
  if (!g_signal_handler_find(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(OnDataReceived),
                             nullptr))
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDataReceived), nullptr);
}

void DisableFileDrop(void* native) {
  GtkWidget* widget = internal::Widget(native);
  gtk_drag_dest_unset(widget);
  g_object_set_data(G_OBJECT(widget), kHandlerKey, nullptr);
}

}  // namespace ui
