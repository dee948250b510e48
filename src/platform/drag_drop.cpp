#include "platform/drag_drop.h"

#include <string>
#include <vector>

#include "platform/gobject.h"

namespace trevanto::platform {

namespace {

struct DropTarget {
  Application* app;
  std::string label;
  bool inside = false;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
  for (GList* it = gdk_drag_context_list_targets(context); it; it = it->next)
    if (GDK_POINTER_TO_ATOM(it->data) == uri_list_atom()) return true;
  return false;
}

void send(DropTarget* target, const char* event, const std::vector<std::string>& paths, int x, int y) {
  Json payload = {{"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
  target->app->emit(target->label, event, dump_json(payload));
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  if (!carries_files(context)) return FALSE;  // text and links stay the page's own drags
  auto* target = static_cast<DropTarget*>(data);
  send(target, target->inside ? "trvn://drag-over" : "trvn://drag-enter", {}, x, y);
  target->inside = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto* target = static_cast<DropTarget*>(data);
  if (!target->inside || !carries_files(context)) return;
  target->inside = false;
  send(target, "trvn://drag-leave", {}, 0, 0);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer) {
  if (!carries_files(context)) return FALSE;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int x, int y, GtkSelectionData* selection, guint,
             guint time, gpointer data) {
  auto* target = static_cast<DropTarget*>(data);
  if (!carries_files(context)) return;
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = uris; *uri; ++uri) {
      GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));  // local files only
      if (path) paths.emplace_back(path.get());
    }
    g_strfreev(uris);
  }
  target->inside = false;
  send(target, "trvn://drag-drop", paths, x, y);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

}  // namespace

void enable_file_drops(Application& app, AppView& view) {
  auto* target = new DropTarget{&app, view.label};
  GtkWidget* widget = GTK_WIDGET(view.view);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), target);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), target);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), target);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), target);
  g_object_set_data_full(G_OBJECT(widget), "trvn-drop-target", target,
                         [](gpointer p) { delete static_cast<DropTarget*>(p); });
}

}  // namespace trevanto::platform
