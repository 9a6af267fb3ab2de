#include "platform/shell/WindowHooks.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

namespace shell {

struct ShellHook {
  ShellHookProc proc;
};

namespace {

// ---- Shell hook chain ----

// The registries are never destroyed: a library's hooks are removed by its
// own static destructors, which may run after those of this code.
std::vector<ShellHook*>& Chain() {
  static auto* chain = new std::vector<ShellHook*>;
  return *chain;
}

// The shell hook sees a top-level window when it is realized: its native
// window exists then, and nothing inside it is on screen yet. (For
// "run first" signals such as "map" GLib runs the class handler, which maps
// the children, before the emission hooks.)
struct ShellSources {
  guint realizeSignal = 0;
  gulong realizeHook = 0;
};

ShellSources& Sources() {
  static ShellSources sources;
  return sources;
}

gboolean OnAnyRealize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count == 0 || Chain().empty()) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (GTK_IS_WINDOW(object) && gtk_widget_is_toplevel(GTK_WIDGET(object)))
    Chain().front()->proc(HSHELL_WINDOWCREATED, reinterpret_cast<std::uintptr_t>(object), 0);
  return TRUE;
}

bool StartShellSources() {
  ShellSources& s = Sources();
  if (s.realizeHook != 0) return true;
  s.realizeSignal = g_signal_lookup("realize", GTK_TYPE_WIDGET);
  if (s.realizeSignal == 0) return false;
  s.realizeHook = g_signal_add_emission_hook(s.realizeSignal, 0, OnAnyRealize, nullptr, nullptr);
  return s.realizeHook != 0;
}

void StopShellSources() {
  ShellSources& s = Sources();
  if (s.realizeHook != 0) g_signal_remove_emission_hook(s.realizeSignal, s.realizeHook);
  s = ShellSources{};
}

// ---- Emission hooks ----

struct EmissionData {
  EmissionProc proc;
  GType type;
};

gboolean OnEmission(GSignalInvocationHint*, guint count, const GValue* params, gpointer data) {
  auto* hook = static_cast<EmissionData*>(data);
  if (count == 0 || !G_VALUE_HOLDS_OBJECT(&params[0])) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (object == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(object, hook->type)) return TRUE;
  return hook->proc(object) ? TRUE : FALSE;
}

void FreeEmissionData(gpointer data) { delete static_cast<EmissionData*>(data); }

// Looks a signal of a widget type up, making sure the type's class (which
// creates its signals) exists.
bool LookUpSignal(const char* typeName, const char* signal, GType* type, guint* id, GQuark* detail) {
  *type = g_type_from_name(typeName);
  if (*type == 0 || !g_type_is_a(*type, G_TYPE_OBJECT)) return false;
  g_type_class_unref(g_type_class_ref(*type));
  return g_signal_parse_name(signal, *type, id, detail, FALSE);
}

// ---- Subclassed drop handling ----

constexpr const char* kSubclassKey = "quarnel-shell-subclass";

struct Subclass {
  PreviousWindowProc id = 0;
  GtkWidget* widget = nullptr;  // weak: cleared when the widget goes
  DropWindowProc proc = nullptr;
  std::vector<gulong> previous;  // the widget's own handlers, blocked
  gulong trampoline = 0;
};

// The arguments of one drag-data-received emission.
struct NativeDrop {
  GdkDragContext* context;
  gint x, y;
  GtkSelectionData* data;
  guint info, time;
};

std::map<PreviousWindowProc, Subclass*>& Subclasses() {
  static auto* table = new std::map<PreviousWindowProc, Subclass*>;
  return *table;
}
PreviousWindowProc g_nextSubclass = 1;

guint DropSignal() { return g_signal_lookup("drag-data-received", GTK_TYPE_WIDGET); }

void Forget(Subclass* subclass) {
  Subclasses().erase(subclass->id);
  delete subclass;
}

void OnWidgetGone(gpointer data, GObject*) {
  auto* subclass = static_cast<Subclass*>(data);
  subclass->widget = nullptr;
  Forget(subclass);
}

void OnDropReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                    guint time, gpointer user) {
  auto* subclass = static_cast<Subclass*>(user);
  const NativeDrop native{context, x, y, data, info, time};
  DropFiles drop;
  drop.native = &native;
  gchar** uris = gtk_selection_data_get_uris(data);
  const PreviousWindowProc id = subclass->id;
  // Keep the widget alive through the procedure, which may run nested loops.
  g_object_ref(widget);
  if (uris == nullptr) {
    // Not a drop of files: the window's own handling takes it.
    CallWindowProc(id, widget, 0, drop);
  } else {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
      drop.files.emplace_back(path != nullptr ? path : "");
      g_free(path);
    }
    g_strfreev(uris);
    subclass->proc(widget, WM_DROPFILES, drop);
  }
  // The previous handling has run inside CallWindowProc, if at all; this
  // emission ends here so that the class handler does not run twice.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  g_object_unref(widget);
}

}  // namespace

HHOOK SetShellHook(ShellHookProc proc) {
  if (proc == nullptr || !StartShellSources()) return nullptr;
  auto* hook = new ShellHook{proc};
  Chain().insert(Chain().begin(), hook);
  return hook;
}

bool UnhookShellHook(HHOOK hook) {
  auto& chain = Chain();
  auto it = std::find(chain.begin(), chain.end(), hook);
  if (it == chain.end()) return false;
  chain.erase(it);
  delete hook;
  if (chain.empty()) StopShellSources();
  return true;
}

std::intptr_t CallNextHook(HHOOK hook, int code, std::uintptr_t wParam, std::intptr_t lParam) {
  auto& chain = Chain();
  auto it = std::find(chain.begin(), chain.end(), hook);
  if (it == chain.end() || ++it == chain.end()) return 0;
  return (*it)->proc(code, wParam, lParam);
}

unsigned long AddEmissionHook(const char* typeName, const char* signal, EmissionProc proc) {
  GType type = 0;
  guint id = 0;
  GQuark detail = 0;
  if (proc == nullptr || !LookUpSignal(typeName, signal, &type, &id, &detail)) return 0;
  GSignalQuery query;
  g_signal_query(id, &query);
  if (query.signal_flags & G_SIGNAL_NO_HOOKS) return 0;
  return g_signal_add_emission_hook(id, detail, OnEmission, new EmissionData{proc, type}, FreeEmissionData);
}

void RemoveEmissionHook(const char* typeName, const char* signal, unsigned long id) {
  GType type = 0;
  guint signalId = 0;
  GQuark detail = 0;
  if (id != 0 && LookUpSignal(typeName, signal, &type, &signalId, &detail))
    g_signal_remove_emission_hook(signalId, id);
}

std::string GetClassName(NativeWindow window) {
  if (window == nullptr || !GTK_IS_WIDGET(window)) return {};
  return gtk_widget_get_name(GTK_WIDGET(window));
}

NativeWindow FindChildWindow(NativeWindow parent, const std::string& className) {
  if (parent == nullptr || !GTK_IS_CONTAINER(parent)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
  NativeWindow found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    if (GetClassName(child->data) == className) found = child->data;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = FindChildWindow(child->data, className);
  g_list_free(children);
  return found;
}

PreviousWindowProc SubclassWindow(NativeWindow window, DropWindowProc proc) {
  if (window == nullptr || proc == nullptr || !GTK_IS_WIDGET(window)) return 0;
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_drag_dest_get_target_list(widget) == nullptr) return 0;
  if (g_object_get_data(G_OBJECT(widget), kSubclassKey) != nullptr) return 0;
  auto* subclass = new Subclass;
  subclass->id = g_nextSubclass++;
  subclass->widget = widget;
  subclass->proc = proc;
  // The widget's own drop handlers wait behind the new procedure.
  const guint signal = DropSignal();
  while (gulong handler = g_signal_handler_find(widget, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                                signal, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(widget, handler);
    subclass->previous.push_back(handler);
  }
  subclass->trampoline = g_signal_connect(widget, "drag-data-received", G_CALLBACK(OnDropReceived), subclass);
  g_object_weak_ref(G_OBJECT(widget), OnWidgetGone, subclass);
  g_object_set_data(G_OBJECT(widget), kSubclassKey, subclass);
  Subclasses()[subclass->id] = subclass;
  return subclass->id;
}

std::intptr_t CallWindowProc(PreviousWindowProc previous, NativeWindow window, unsigned, const DropFiles& drop) {
  auto it = Subclasses().find(previous);
  if (it == Subclasses().end() || drop.native == nullptr) return 0;
  Subclass* subclass = it->second;
  GtkWidget* widget = subclass->widget;
  if (widget == nullptr || widget != window) return 0;
  const auto* native = static_cast<const NativeDrop*>(drop.native);
  // The widget's own handlers see the drop as they would have without the
  // subclass: the emission is repeated with only them unblocked.
  g_signal_handler_block(widget, subclass->trampoline);
  for (gulong handler : subclass->previous) g_signal_handler_unblock(widget, handler);
  g_signal_emit_by_name(widget, "drag-data-received", native->context, native->x, native->y, native->data,
                        native->info, native->time);
  // The subclass may have been restored, or the widget destroyed, meanwhile.
  it = Subclasses().find(previous);
  if (it == Subclasses().end() || it->second->widget == nullptr) return 0;
  for (gulong handler : subclass->previous)
    if (g_signal_handler_is_connected(widget, handler)) g_signal_handler_block(widget, handler);
  g_signal_handler_unblock(widget, subclass->trampoline);
  return 0;
}

bool RestoreWindowProc(PreviousWindowProc previous) {
  auto it = Subclasses().find(previous);
  if (it == Subclasses().end()) return false;
  Subclass* subclass = it->second;
  GtkWidget* widget = subclass->widget;
  if (widget != nullptr) {
    g_signal_handler_disconnect(widget, subclass->trampoline);
    for (gulong handler : subclass->previous)
      if (g_signal_handler_is_connected(widget, handler)) g_signal_handler_unblock(widget, handler);
    g_object_weak_unref(G_OBJECT(widget), OnWidgetGone, subclass);
    g_object_set_data(G_OBJECT(widget), kSubclassKey, nullptr);
  }
  Forget(subclass);
  return true;
}

void FinishDrop(const DropFiles& drop, bool success) {
  if (drop.native == nullptr) return;
  const auto* native = static_cast<const NativeDrop*>(drop.native);
  gtk_drag_finish(native->context, success ? TRUE : FALSE, FALSE, native->time);
}

}  // namespace shell
