#include "platform/browser_views.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

#include "platform/application.h"
#include "platform/gobject.h"
#include "platform/main_thread.h"
#include "platform/tooltips.h"

namespace trevanto::platform {

namespace {

constexpr guint64 kMaxDownloadBytes = 1ull << 30;

// What one download of a tab keeps between its signals; owned by the download object.
struct DownloadInfo {
  app::TabViewCallbacks callbacks;
  std::function<void(std::string)> log;
  std::string url;
  std::string path;
  bool refused = false;
  bool failed = false;
  bool cancelled_for_size = false;
};

int pixels(double value) { return static_cast<int>(std::lround(value)); }

// Hidden views keep their timers: WebKit would slow them to one step per second.
void keep_timers_of_hidden_pages(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

}  // namespace

namespace {

// The longest callback of the tabs on the main thread so far, in milliseconds.
double longest_callback_ms = 0;

// Measures one callback.
class CallbackTimer {
 public:
  CallbackTimer() : start_(std::chrono::steady_clock::now()) {}
  ~CallbackTimer() {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    if (ms > longest_callback_ms) longest_callback_ms = ms;
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

struct TabViews::Tab {
  TabViews* owner = nullptr;
  std::string label;
  WebKitWebView* view = nullptr;
  app::ViewBounds bounds;
  app::TabViewCallbacks callbacks;
};

namespace {

void on_tab_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  CallbackTimer timer;
  auto* tab = static_cast<TabViews::Tab*>(data);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (tab->callbacks.page_load)
    tab->callbacks.page_load(
        event == WEBKIT_LOAD_STARTED ? app::PageLoadPhase::Started : app::PageLoadPhase::Finished,
        uri ? uri : "");
}

// A load stopped by a new navigation, or turned into a download, is no failure to reach the site.
bool is_unreachable_error(const GError* error) {
  if (!error) return false;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR) return false;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
  return true;
}

// The tab shows the page the callback answers in place of the engine's bare error text.
gboolean on_tab_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  CallbackTimer timer;
  auto* tab = static_cast<TabViews::Tab*>(data);
  if (!uri || !is_unreachable_error(error) || !tab->callbacks.load_failed) return FALSE;
  std::string page = tab->callbacks.load_failed(uri, error->message ? error->message : "");
  if (page.empty()) return FALSE;
  webkit_web_view_load_alternate_html(view, page.c_str(), uri, nullptr);
  return TRUE;
}

void on_tab_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  CallbackTimer timer;
  auto* tab = static_cast<TabViews::Tab*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (tab->callbacks.title_changed) tab->callbacks.title_changed(title ? title : "");
}

GtkWidget* on_tab_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  CallbackTimer timer;
  auto* tab = static_cast<TabViews::Tab*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (tab->callbacks.new_window) tab->callbacks.new_window(uri ? uri : "");
  return nullptr;  // never a window of WebKit's own
}

gboolean on_tab_close(WebKitWebView*, gpointer) { return TRUE; }

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  CallbackTimer timer;
  auto* info = static_cast<DownloadInfo*>(data);
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  GCharPtr proposed(
      g_build_filename(folder ? folder : g_get_home_dir(), suggested ? suggested : "", nullptr));
  app::TabDownloadRequest request{info->url, suggested && *suggested ? proposed.get() : ""};
  bool allowed = info->callbacks.download_requested && info->callbacks.download_requested(request);
  if (!allowed) {
    info->refused = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  info->path = request.destination;
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, request.destination.c_str());
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
  if (length > kMaxDownloadBytes) {
    info->cancelled_for_size = true;
    if (info->log)
      info->log(fmt::format("download of {} bytes over the limit cancelled: {}", length, info->url));
    webkit_download_cancel(download);
  }
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
  auto* info = static_cast<DownloadInfo*>(data);
  if (info->cancelled_for_size || info->refused) return;
  if (webkit_download_get_received_data_length(download) > kMaxDownloadBytes) {
    info->cancelled_for_size = true;
    if (info->log)
      info->log(fmt::format("download over {} bytes cancelled: {}", kMaxDownloadBytes, info->url));
    webkit_download_cancel(download);
  }
}

void on_download_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadInfo*>(data)->failed = true;
}

void on_download_finished(WebKitDownload* download, gpointer data) {
  CallbackTimer timer;
  auto* info = static_cast<DownloadInfo*>(data);
  if (info->refused) return;
  app::TabDownloadFinish finish;
  finish.url = info->url;
  if (!info->path.empty()) {
    finish.path = info->path;
  } else if (const char* destination = webkit_download_get_destination(download);
             destination && *destination) {
    finish.path = destination;
  }
  finish.success = !info->failed && !info->cancelled_for_size;
  if (info->callbacks.download_finished) info->callbacks.download_finished(finish);
}

}  // namespace

TabViews::TabViews(AppView& main, Options options) : main_(main), options_(std::move(options)) {
  // The window's content: an empty box that fills it (the content box) under the main page's view and
  // the tabs, which the overlay places at their bounds.
  GtkWidget* view = GTK_WIDGET(main_.view);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(main_.window), view);
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  content_box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(overlay_), content_box_);
  gtk_overlay_add_overlay(overlay_, view);
  g_object_unref(view);
  gtk_container_add(GTK_CONTAINER(main_.window), GTK_WIDGET(overlay_));
  gtk_widget_show(content_box_);
  gtk_widget_show(GTK_WIDGET(overlay_));
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(on_child_position), this);
  g_signal_connect(content_box_, "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle* rect, gpointer self) {
                     auto* views = static_cast<TabViews*>(self);
                     if (rect->width == views->last_width_ && rect->height == views->last_height_) return;
                     views->last_width_ = rect->width;
                     views->last_height_ = rect->height;
                     if (views->options_.on_resized) views->options_.on_resized();
                   }),
                   this);
}

TabViews::~TabViews() {
  for (auto& [label, tab] : tabs_) g_signal_handlers_disconnect_by_data(tab->view, tab.get());
  if (context_) g_object_unref(context_);
}

WebKitWebContext* TabViews::context() {
  if (context_) return context_;
  GPtr<WebKitWebsiteDataManager> data;
  if (options_.data_dir.empty()) {
    data.reset(webkit_website_data_manager_new_ephemeral());
  } else {
    std::string profile = options_.data_dir + "/browser_profile";
    std::string cache = profile + "/cache";
    data.reset(webkit_website_data_manager_new("base-data-directory", profile.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr));
    g_mkdir_with_parents(profile.c_str(), 0700);
    std::string cookies = profile + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (!options_.proxy.empty()) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(options_.proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data.get());
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
  return context_;
}

void TabViews::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<TabViews*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  Tab* owner = nullptr;
  for (auto& [label, tab] : self->tabs_)
    if (tab->view == view) owner = tab.get();
  if (!owner) {
    webkit_download_cancel(download);
    return;
  }
  auto* info = new DownloadInfo();
  info->callbacks = owner->callbacks;
  info->log = self->options_.log;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  info->url = uri ? uri : "";
  g_object_set_data_full(G_OBJECT(download), "trvn-download", info,
                         [](gpointer p) { delete static_cast<DownloadInfo*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), info);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), info);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), info);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), info);
}

gboolean TabViews::on_child_position(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* rect,
                                     gpointer data) {
  auto* self = static_cast<TabViews*>(data);
  auto place = [rect](const app::ViewBounds& b) {
    rect->x = pixels(b.x);
    rect->y = pixels(b.y);
    rect->width = std::max(1, pixels(b.width));
    rect->height = std::max(1, pixels(b.height));
  };
  if (widget == GTK_WIDGET(self->main_.view)) {
    if (self->main_auto_resize_) {
      rect->x = 0;
      rect->y = 0;
      rect->width = std::max(1, gtk_widget_get_allocated_width(GTK_WIDGET(overlay)));
      rect->height = std::max(1, gtk_widget_get_allocated_height(GTK_WIDGET(overlay)));
    } else {
      place(self->main_bounds_);
    }
    return TRUE;
  }
  for (auto& [label, tab] : self->tabs_) {
    if (GTK_WIDGET(tab->view) != widget) continue;
    place(tab->bounds);
    return TRUE;
  }
  return FALSE;
}

TabViews::Tab* TabViews::find(std::string_view label) {
  auto it = tabs_.find(label);
  return it == tabs_.end() ? nullptr : it->second.get();
}

GtkWidget* TabViews::widget_of(std::string_view label) {
  if (label == app::kMainView) return GTK_WIDGET(main_.view);
  Tab* tab = find(label);
  return tab ? GTK_WIDGET(tab->view) : nullptr;
}

WebKitWebView* TabViews::tab_view(std::string_view label) {
  Tab* tab = find(label);
  return tab ? tab->view : nullptr;
}

Json TabViews::describe() {
  Json views = Json::array();
  // Positions relative to the content box (overlay children have windows of their own).
  auto entry = [this](const std::string& label, GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, content_box_, 0, 0, &x, &y)) x = a.x, y = a.y;
    return Json{{"label", label},
                {"x", x},
                {"y", y},
                {"width", a.width},
                {"height", a.height},
                {"visible", static_cast<bool>(gtk_widget_get_visible(widget))},
                {"mapped", static_cast<bool>(gtk_widget_get_mapped(widget))}};
  };
  views.push_back(entry(std::string(app::kMainView), GTK_WIDGET(main_.view)));
  for (auto& [label, tab] : tabs_) views.push_back(entry(label, GTK_WIDGET(tab->view)));
  GtkAllocation box;
  gtk_widget_get_allocation(content_box_, &box);
  int width = 0, height = 0;
  gtk_window_get_size(main_.window, &width, &height);
  return Json{{"window", {{"width", width}, {"height", height}}},
              {"longestCallbackMs", longest_callback_ms},
              {"contentBox", {{"width", box.width}, {"height", box.height}}},
              {"views", std::move(views)}};
}

// ---- app::BrowserViews ----

bool TabViews::has_main_window() { return true; }

std::optional<double> TabViews::scale_factor() {
  return run_on_main([&]() -> std::optional<double> {
    return static_cast<double>(std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(main_.window))));
  });
}

std::variant<std::pair<double, double>, std::string> TabViews::inner_size() {
  return run_on_main([&]() -> std::variant<std::pair<double, double>, std::string> {
    int width = 0, height = 0;
    gtk_window_get_size(main_.window, &width, &height);
    if (width <= 0 || height <= 0) return std::string("window has no size");
    double scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(main_.window)));
    return std::pair{width * scale, height * scale};
  });
}

void TabViews::post_to_main(std::function<void()> work) {
  // Always later, also from the main thread: the caller waits with a time limit.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::optional<std::pair<double, double>> TabViews::content_box_size() {
  GtkWidget* box = content_box_;
  if (!gtk_widget_get_realized(box)) return std::nullopt;
  int width = gtk_widget_get_allocated_width(box), height = gtk_widget_get_allocated_height(box);
  if (width <= 0 || height <= 0) return std::nullopt;
  return std::pair{static_cast<double>(width), static_cast<double>(height)};
}

bool TabViews::has_view(std::string_view label) {
  return run_on_main([&] { return widget_of(label) != nullptr; });
}

std::optional<std::string> TabViews::create_view(app::TabViewSpec spec) {
  return run_on_main([&]() -> std::optional<std::string> {
    if (find(spec.label)) return fmt::format("a view \"{}\" exists already", spec.label);
    WebKitWebContext* ctx = context();
    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    WebKitUserScript* script =
        webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
    GPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "enable-developer-extras", options_.automation, "enable-write-console-messages-to-stdout",
        options_.automation, "javascript-can-open-windows-automatically", FALSE,
        "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr));
    keep_timers_of_hidden_pages(settings.get());
    auto* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager",
                                           content.get(), "settings", settings.get(), nullptr));
    if (!widget) return std::string("WebKit did not create a web view");

    auto tab = std::make_unique<Tab>();
    tab->owner = this;
    tab->label = spec.label;
    tab->view = WEBKIT_WEB_VIEW(widget);
    tab->bounds = spec.bounds;
    tab->callbacks = std::move(spec.callbacks);
    Tab* raw = tab.get();
    tabs_.emplace(spec.label, std::move(tab));
    hide_tooltip_on_input(widget);
    g_signal_connect(widget, "load-changed", G_CALLBACK(on_tab_load_changed), raw);
    g_signal_connect(widget, "load-failed", G_CALLBACK(on_tab_load_failed), raw);
    g_signal_connect(widget, "notify::title", G_CALLBACK(on_tab_title), raw);
    g_signal_connect(widget, "create", G_CALLBACK(on_tab_create), raw);
    g_signal_connect(widget, "close", G_CALLBACK(on_tab_close), raw);
    gtk_overlay_add_overlay(overlay_, widget);
    gtk_widget_show(widget);
    webkit_web_view_load_uri(raw->view, spec.url.c_str());
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::show_view(std::string_view label) {
  return run_on_main([&]() -> std::optional<std::string> {
    GtkWidget* widget = widget_of(label);
    if (!widget) return std::string("no such view");
    gtk_widget_show(widget);
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::hide_view(std::string_view label) {
  return run_on_main([&]() -> std::optional<std::string> {
    GtkWidget* widget = widget_of(label);
    if (!widget) return std::string("no such view");
    gtk_widget_hide(widget);
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::set_view_bounds(std::string_view label, const app::ViewBounds& bounds) {
  return run_on_main([&]() -> std::optional<std::string> {
    if (label == app::kMainView) {
      main_bounds_ = bounds;
    } else if (Tab* tab = find(label)) {
      tab->bounds = bounds;
    } else {
      return std::string("no such view");
    }
    gtk_widget_queue_resize(GTK_WIDGET(overlay_));
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::set_auto_resize(std::string_view label, bool on) {
  return run_on_main([&]() -> std::optional<std::string> {
    if (label != app::kMainView)
      return find(label) ? std::nullopt : std::optional<std::string>("no such view");
    main_auto_resize_ = on;
    gtk_widget_queue_resize(GTK_WIDGET(overlay_));
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::close_view(std::string_view label) {
  return run_on_main([&]() -> std::optional<std::string> {
    auto it = tabs_.find(label);
    if (it == tabs_.end()) return std::string("no such view");
    std::unique_ptr<Tab> tab = std::move(it->second);
    tabs_.erase(it);
    g_signal_handlers_disconnect_by_data(tab->view, tab.get());
    gtk_widget_destroy(GTK_WIDGET(tab->view));
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::load_url(std::string_view label, const std::string& url) {
  return run_on_main([&]() -> std::optional<std::string> {
    WebKitWebView* view = tab_view(label);
    if (!view) return std::string("no such view");
    webkit_web_view_load_uri(view, url.c_str());
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::reload(std::string_view label) {
  return run_on_main([&]() -> std::optional<std::string> {
    WebKitWebView* view = tab_view(label);
    if (!view) return std::string("no such view");
    webkit_web_view_reload(view);
    return std::nullopt;
  });
}

std::optional<std::string> TabViews::eval_script(std::string_view label, const std::string& script) {
  return run_on_main([&]() -> std::optional<std::string> {
    WebKitWebView* view = tab_view(label);
    if (!view) return std::string("no such view");
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return std::nullopt;
  });
}

}  // namespace trevanto::platform
