// The running application: the app views in their own web context with the trvn scheme and the command
// bridge, windows by label, events into the pages, dialogs and the opener. Implements app::AppHandle.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/answer_stash.h"
#include "app/app_handle.h"
#include "app/dispatcher.h"
#include "app/page_serving.h"
#include "platform/browser_views.h"

namespace trevanto::platform {

struct AppWindowOptions {
  std::string label;
  std::string page = "index.html";  // path and query under trvn://localhost/
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::function<void()> on_destroyed;
  std::string theme;  // when set, the window and the view show this theme's background until the page paints
};

struct AppView {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool ready = false;                                      // the page has called ready()
  int crash_reloads = 0;                                   // reloads after its web process ended
  std::deque<std::pair<std::string, std::string>> queued;  // events (name, payload JSON) before ready()
  std::function<void()> on_destroyed;
};

// The bridge calls waiting for their answer, main thread only: each under its id in the page and the label
// of the view that asked. A call's answer is handed to the delivery once; a call of a window that is gone
// is dropped (its page is gone with it).
class ReplyBook {
 public:
  using Delivery = std::function<void(std::string_view label, const std::string& call, const char* envelope)>;

  ReplyBook() = default;
  ReplyBook(const ReplyBook&) = delete;
  ReplyBook& operator=(const ReplyBook&) = delete;

  // Keeps the call `call` (the page's id) of the view `label`; returns its id here.
  std::uint64_t open(std::string label, std::string call);
  // Hands the answer of call `id` to the delivery; nothing when it is answered or gone.
  void finish(std::uint64_t id, const char* envelope);
  // Drops every call of the view `label` (its window is gone).
  void close_view(std::string_view label);
  std::size_t pending(std::string_view label) const;
  // Where answers go (none: they are dropped).
  void set_delivery(Delivery delivery) { delivery_ = std::move(delivery); }

 private:
  struct Pending {
    std::string label;
    std::string call;
  };
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t next_id_ = 1;
  Delivery delivery_;
};

class Application : public app::AppHandle {
 public:
  struct Options {
    bool allow_automation = false;
    // Where the pages' local storage lives (the application data folder); empty keeps nothing.
    std::string data_dir;
  };

  Application(app::Dispatcher& dispatcher, app::AssetLookup assets, Options options);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Main thread. Creates a top-level window with an app view loading trvn://localhost/PAGE. Throws
  // trevanto::Error with the reason on failure.
  AppView& create_app_window(const AppWindowOptions& options);

  // Main thread. The app view of a window, or nullptr.
  AppView* find_view(std::string_view label);
  // Main thread. The app view of a web view, or nullptr when it is no app view.
  AppView* view_of(WebKitWebView* view);

  WebKitWebContext* web_context() const { return context_; }
  // Main thread. The bridge calls still waiting for their answer.
  const ReplyBook& replies() const { return *replies_; }
  GdkPixbuf* default_icon() const { return icon_; }

  // ---- app::AppHandle (any thread) ----
  void emit(std::string_view target, std::string_view event, std::string payload_json) override;
  bool has_window(std::string_view label) override;
  std::optional<std::string> open_with_default_app(const std::string& path_or_url) override;
  std::optional<std::string> reveal_in_file_manager(const std::string& path) override;
  std::optional<std::string> create_window(app::AppWindowSpec spec) override;
  void set_window_title(std::string_view label, const std::string& title) override;
  void bring_window_forward(std::string_view label) override;
  void close_window(std::string_view label) override;
  app::BrowserViews* browser_views() override { return tab_views_.get(); }

  // Main thread, once at start: the in-app browser's views over the window "main".
  void attach_tab_views(std::unique_ptr<TabViews> views) { tab_views_ = std::move(views); }
  TabViews* tab_views() { return tab_views_.get(); }

  // Called on the main thread when a window is gone (after its destroy handlers).
  std::function<void(const std::string& label)> on_window_destroyed;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                                gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

  void handle_message(AppView& view, JSCValue* value);
  // Hands a call's answer to its page, as the events go.
  void answer_call(std::string_view label, const std::string& call, const char* envelope);
  void handle_platform_op(AppView& view, const std::string& op, const Json& args,
                          std::shared_ptr<app::Reply> reply);
  void deliver(AppView& view, const std::string& event, const std::string& payload);
  void forget(GtkWindow* window);

  app::Dispatcher& dispatcher_;
  app::AssetLookup assets_;
  Options options_;
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::map<std::string, std::unique_ptr<AppView>, std::less<>> views_;  // main thread only

  std::unique_ptr<TabViews> tab_views_;
  // Large answers waiting to be fetched by the page; shared with the calls in flight.
  std::shared_ptr<app::AnswerStash> answers_ = std::make_shared<app::AnswerStash>();
  guint sweep_source_ = 0;
  // Shared with the calls in flight, which may end after their window (or at exit, after this object).
  std::shared_ptr<ReplyBook> replies_ = std::make_shared<ReplyBook>();

  std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;  // window labels, readable from any thread
};

// The page's root background of a theme ("dark", "light" or "system"), as "#rrggbb".
std::string theme_background(const std::string& theme);
// Gives the window and the view of an app view the theme's background, shown until the page paints.
void apply_theme_background(AppView& view, const std::string& theme);
// The stored theme of the application ("dark" when none is stored).
std::string stored_theme(app::AppHandle& app);
// The interface language ("de" or "en"), for the native dialogs' own texts; called on the main thread.
std::string interface_language(app::AppHandle& app);

// Whether an event name is acceptable: letters, digits, "-", "/", ":" and "_", not empty.
bool valid_event_name(std::string_view name);

}  // namespace trevanto::platform
