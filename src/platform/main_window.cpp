#include "platform/main_window.h"

#include <cmath>

#include "app/app_state.h"
#include "app/managed_states.h"
#include "app/settings_file.h"
#include "platform/gobject.h"

namespace trevanto::platform {

namespace {

using namespace std::chrono_literals;

struct MainWindowHandler {
  Application* app = nullptr;
  GtkWindow* window = nullptr;
  std::shared_ptr<app::WindowStateSaver> saver;
  app::AppState* state = nullptr;
  bool capture_queued = false;
  std::optional<std::chrono::steady_clock::time_point> mapped_at;
};

// Configure events while the window is shown and placed by the window manager are no user's moves.
constexpr auto kSettleTime = 500ms;

MainWindowHandler* main_handler = nullptr;  // the one main window's, once set up

void write_settings(app::AppRecord& record) { app::save_persisted_config(record); }

int scale_of(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

std::optional<std::vector<app::MonitorRect>> monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  std::vector<app::MonitorRect> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    out.push_back({r.x * scale, r.y * scale, r.width * scale, r.height * scale});
  }
  return out;
}

void restore_geometry(GtkWindow* window, const app::WindowState& stored) {
  auto plan = app::plan_window_restore(stored, monitors());
  int scale = scale_of(window);
  if (plan.size)
    gtk_window_resize(window, static_cast<int>(plan.size->first) / scale,
                      static_cast<int>(plan.size->second) / scale);
  if (plan.position) gtk_window_move(window, plan.position->first / scale, plan.position->second / scale);
  if (plan.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (plan.fullscreen)
    gtk_window_fullscreen(window);
  else if (plan.maximize)
    gtk_window_maximize(window);
}

void close_detached_map(Application& app) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* application = static_cast<Application*>(data);
        if (AppView* map = application->find_view(app::kDetachedMapWindow)) gtk_window_close(map->window);
        return G_SOURCE_REMOVE;
      },
      &app);
}

gboolean capture_now(gpointer data) {
  auto* handler = static_cast<MainWindowHandler*>(data);
  handler->capture_queued = false;
  auto now = std::chrono::steady_clock::now();
  if (!handler->mapped_at || now - *handler->mapped_at < kSettleTime)
    handler->saver->observe(query_window(handler->window));
  else
    handler->saver->schedule(query_window(handler->window));
  return G_SOURCE_REMOVE;
}

// Moves and resizes arrive in bursts; the geometry is read once the burst has been handled.
void queue_capture(MainWindowHandler* handler) {
  if (handler->capture_queued) return;
  handler->capture_queued = true;
  g_idle_add(capture_now, handler);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  queue_capture(static_cast<MainWindowHandler*>(data));
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  queue_capture(static_cast<MainWindowHandler*>(data));
  return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto* handler = static_cast<MainWindowHandler*>(data);
  if (!handler->mapped_at) handler->mapped_at = std::chrono::steady_clock::now();
  queue_capture(handler);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* handler = static_cast<MainWindowHandler*>(data);
  auto chosen = handler->saver->take_for_close(query_window(handler->window));
  if (chosen && handler->state) {
    // A long command may hold the settings lock: then the saver thread writes it when it can.
    if (!app::try_update_window_state(*handler->state, *chosen, write_settings, 1s))
      handler->saver->hand_over(*chosen);
  }
  // After the settings lock, never while holding it: waiting macro dialogs end as cancelled.
  if (auto* macro_ui = handler->app->states().find<app::MacroUiState>())
    app::cancel_waiting_macro_dialogs(*macro_ui);
  close_detached_map(*handler->app);
  return FALSE;  // the close goes on
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* handler = static_cast<MainWindowHandler*>(data);
  handler->saver->stop();
  close_detached_map(*handler->app);
  gtk_main_quit();
}

}  // namespace

app::WindowQuery query_window(GtkWindow* window) {
  app::WindowQuery query;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window) {
    GdkWindowState state = gdk_window_get_state(gdk_window);
    query.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    query.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  query.maximized = gtk_window_is_maximized(window) != 0;
  int scale = scale_of(window);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  query.position = {{x * scale, y * scale}};
  if (width >= 0 && height >= 0)
    query.size = {{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)}};
  return query;
}

std::shared_ptr<app::WindowStateSaver> setup_main_window(Application& app, AppView& main) {
  auto* state = app.states().find<app::AppState>();
  std::optional<app::WindowState> stored;
  std::string theme = "dark";
  if (state) {
    std::lock_guard lock(state->mutex);
    stored = state->record.config.window_state;
    theme = state->record.config.theme;
  }
  apply_theme_background(main, theme);

  if (GdkPixbuf* icon = app.default_icon()) gtk_window_set_icon(main.window, icon);

  auto saver = std::make_shared<app::WindowStateSaver>(stored);
  if (state) {
    saver->start([state](const app::WindowState& geometry) {
      app::update_window_state(*state, geometry, write_settings);
    });
  }

  gtk_widget_realize(GTK_WIDGET(main.window));
  if (stored) restore_geometry(main.window, *stored);

  auto* handler = new MainWindowHandler{&app, main.window, saver, state};  // lives as long as the process
  main_handler = handler;
  g_signal_connect(main.window, "map-event", G_CALLBACK(on_map), handler);

  gtk_widget_show(GTK_WIDGET(main.window));
  gtk_window_deiconify(main.window);
  gtk_window_present(main.window);

  g_signal_connect(main.window, "configure-event", G_CALLBACK(on_configure), handler);
  g_signal_connect(main.window, "window-state-event", G_CALLBACK(on_window_state), handler);
  g_signal_connect(main.window, "delete-event", G_CALLBACK(on_delete), handler);
  g_signal_connect(main.window, "destroy", G_CALLBACK(on_destroy), handler);
  return saver;
}

bool main_window_geometry_at_rest() {
  const MainWindowHandler* handler = main_handler;
  if (!handler || handler->capture_queued || !handler->mapped_at) return false;
  if (std::chrono::steady_clock::now() - *handler->mapped_at < kSettleTime) return false;
  return handler->saver->idle();
}

}  // namespace trevanto::platform
