#include "platform/tooltips.h"

#include <webkit2/webkit2.h>

#include <initializer_list>

namespace trevanto::platform {

namespace {

void hide_tooltip(GtkWidget* widget) {
  if (!gtk_widget_get_has_tooltip(widget)) return;
  gtk_widget_set_has_tooltip(widget, FALSE);
  gtk_widget_trigger_tooltip_query(widget);  // the shown tooltip goes, there being none under the pointer
}

void hide_tooltips_within(GtkWidget* widget, gpointer) {
  if (WEBKIT_IS_WEB_VIEW(widget))
    hide_tooltip(widget);
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), hide_tooltips_within, nullptr);
}

gboolean on_input(GtkWidget* widget, GdkEvent*, gpointer) {
  hide_tooltip(widget);
  return FALSE;  // the view handles the event as before
}

gboolean on_focus_out(GtkWidget* window, GdkEvent*, gpointer) {
  hide_tooltips_within(window, nullptr);
  return FALSE;
}

}  // namespace

void style_tooltips() {
  // Square corners: outside rounded ones a display without compositing shows black too.
  constexpr const char* kRule =
      "tooltip, tooltip.background { background-color: #1d2630; color: #e7eef5; border: 1px solid #354556;"
      " border-radius: 0; box-shadow: none; text-shadow: none; }"
      "tooltip label { color: #e7eef5; }";
  GtkCssProvider* css = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(css, kRule, -1, nullptr))
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void hide_tooltip_on_input(GtkWidget* web_view) {
  for (const char* signal : {"button-press-event", "key-press-event", "scroll-event"})
    g_signal_connect(web_view, signal, G_CALLBACK(on_input), nullptr);
}

void hide_tooltips_on_focus_out(GtkWindow* window) {
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
}

}  // namespace trevanto::platform
