#include "platform/run.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "app/dispatcher.h"
#include "app/paths.h"
#include "app/startup.h"
#include "browser/browser_area.h"
#include "platform/application.h"
#include "platform/assets.h"
#include "platform/browser_views.h"
#include "platform/main_thread.h"
#include "platform/main_window.h"
#include "platform/tooltips.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace trevanto::platform {

namespace {

std::chrono::system_clock::time_point started_at;

[[noreturn]] void fail_setup(std::string_view reason) {
  std::fprintf(stderr, "Failed to setup app: %.*s\n", static_cast<int>(reason.size()), reason.data());
  std::fflush(stderr);
  std::_Exit(app::kRunFailureExitStatus);
}

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);  // the managed states are not released
}

}  // namespace

std::chrono::system_clock::time_point run_started_at() { return started_at; }

void run(const RunOptions& options) {
  started_at = std::chrono::system_clock::now();
  app::clear_stale_webview_data();
  app::apply_renderer_workaround();

  if (!gtk_init_check(nullptr, nullptr))
    app::report_run_failure("GTK konnte nicht initialisiert werden (keine Anzeige)");
  style_tooltips();
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_COLLATE, "C");
  set_main_thread();

  // Both live until the process ends.
  auto* dispatcher = new app::Dispatcher();
  wiring::register_all_commands(*dispatcher);
  Application* application = nullptr;
  try {
    application = new Application(*dispatcher, embedded_asset_lookup(),
                                  {options.allow_automation, app::app_data_dir().string()});
  } catch (const std::exception& error) {
    app::report_run_failure(error.what());
  }
  if (options.extra_commands) options.extra_commands(*dispatcher, *application);

  AppView* main = nullptr;
  try {
    main = &application->create_app_window({std::string(app::kMainWindow), "index.html",
                                            fmt::format("{} {}", app::kProductName, app::kAppVersion), 1100,
                                            750, 800, 560});
  } catch (const std::exception& error) {
    fail_setup(error.what());
  }

  TabViews::Options tab_options;
  tab_options.data_dir = app::app_data_dir().string();
  tab_options.automation = options.allow_automation;
  tab_options.proxy = options.browser_proxy;
  tab_options.log = [application](std::string line) {
    if (auto* state = app::get_browser_state(*application)) app::browser_log(*state, line);
  };
  tab_options.on_resized = [application] { browser::relayout_after_resize(*application); };
  application->attach_tab_views(std::make_unique<TabViews>(*main, std::move(tab_options)));

  wiring::setup_core(*application, app::app_data_dir());  // the same folder as the pages' storage
  auto saver = setup_main_window(*application, *main);

  gtk_main();

  // A geometry handed to the saver at close is written before the end, unless that takes too long.
  saver->stop();
  saver->wait_finished(std::chrono::seconds(5));
  // No thread of ours is inside SQLite when the process ends.
  if (auto* state = app::get_app_state(*application)) state->record.checkpoints.stop();
  end_process(0);
}

}  // namespace trevanto::platform
