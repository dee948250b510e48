#include "platform/application.h"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/app_state.h"
#include "app/bridge_reply.h"
#include "app/error_log.h"
#include "app/paths.h"
#include "platform/bridge_script.h"
#include "platform/dialogs.h"
#include "platform/drag_drop.h"
#include "platform/gobject.h"
#include "platform/main_thread.h"
#include "platform/opener.h"
#include "platform/tooltips.h"

namespace trevanto::platform {

namespace {

constexpr const char* kScheme = "trvn";
constexpr const char* kOrigin = "trvn://localhost/";
constexpr const char* kOpPrefix = "__trvn:";
constexpr std::size_t kMaxQueuedEvents = 10000;

// Carries a call's envelope to the reply book on the main thread. What it needs is taken when the call
// comes in, so an envelope goes out even when memory is short later.
class PageSink : public app::EnvelopeSink {
 public:
  PageSink(std::shared_ptr<ReplyBook> book, std::uint64_t id)
      : delivery_(std::make_unique<Delivery>(Delivery{std::move(book), id, {}})) {}
  void send(app::Envelope envelope) noexcept override {
    delivery_->envelope = std::move(envelope);
    post_to_main(
        [](void* data) {
          std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
          delivery->book->finish(delivery->id, delivery->envelope.c_str());
        },
        delivery_.release());
  }

 private:
  struct Delivery {
    std::shared_ptr<ReplyBook> book;
    std::uint64_t id;
    app::Envelope envelope;
  };
  std::unique_ptr<Delivery> delivery_;
};

constexpr std::string_view kAnswerPath = "/__answer/";

// A 32 × 32 RGBA icon drawn in code, for builds without the page's icon.
GdkPixbuf* drawn_icon() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      guchar* p = pixels + y * stride + x * 4;
      int dx = x - 16, dy = y - 16;
      bool inside = dx * dx + dy * dy <= 15 * 15;
      bool ring = inside && dx * dx + dy * dy >= 11 * 11;
      p[0] = ring ? 0xF2 : 0x2E;
      p[1] = ring ? 0xF2 : 0x7D;
      p[2] = ring ? 0xF2 : 0x32;
      p[3] = inside ? 0xFF : 0x00;
    }
  }
  return pixbuf;
}

GdkPixbuf* load_icon(const app::AssetLookup& assets) {
  auto served = app::serve_asset("/app-icon.png", assets);
  if (served && served->path == "/app-icon.png") {
    GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(served->bytes.data()),
                                      served->bytes.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (GdkPixbuf* full = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
      return gdk_pixbuf_scale_simple(full, 32, 32, GDK_INTERP_BILINEAR);
  }
  return drawn_icon();
}

void refuse_request(WebKitURISchemeRequest* request, const char* why) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// A request for a part of a stashed answer, on its way to the main thread.
struct Serving {
  WebKitURISchemeRequest* request;
  std::optional<app::AnswerPart> part;
};

// Serves one part of a stashed answer (JSON or the column form); the stream reads the kept bytes, which
// are not copied.
void serve_stashed_answer(WebKitURISchemeRequest* request, std::optional<app::AnswerPart> part) {
  if (!part) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "answer not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto size = static_cast<gint64>(part->text->size() + (part->bracketed ? 2 : 0));
  bool bracketed = part->bracketed;
  const char* type = part->columns ? app::kColumnsContentType : "application/json; charset=utf-8";
  auto* owned = new app::AnswerPart(std::move(*part));
  GBytes* body = g_bytes_new_with_free_func(
      owned->text->data(), owned->text->size(), [](gpointer p) { delete static_cast<app::AnswerPart*>(p); },
      owned);
  GPtr<GInputStream> stream(g_memory_input_stream_new());
  auto* memory = G_MEMORY_INPUT_STREAM(stream.get());
  if (bracketed) g_memory_input_stream_add_data(memory, "[", 1, nullptr);
  g_memory_input_stream_add_bytes(memory, body);
  if (bracketed) g_memory_input_stream_add_data(memory, "]", 1, nullptr);
  g_bytes_unref(body);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (target.starts_with(kOrigin) || target == "about:blank"))
    return FALSE;
  // App views never leave the page; an outside address the user asked for opens in the desktop's browser.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) && allowed_url(target)) open_url(target);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_view_close(WebKitWebView*, gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document: its listeners are not installed yet.
  if (AppView* view = static_cast<Application*>(self)->view_of(web_view)) view->ready = false;
}

// A page whose web process ended on its own (a crash, the memory limit) is loaded again, a few times at
// most; the reason goes to the log and to stderr.
void on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason,
                               gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  AppView* view = static_cast<Application*>(self)->view_of(web_view);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "hat seine Speichergrenze überschritten"
                        : "ist abgestürzt";
  const bool reload = view && view->crash_reloads < 3;
  std::string text = fmt::format("Der Web-Prozess der Ansicht '{}' {}{}", view ? view->label : "?", why,
                                 reload ? "; die Seite wird neu geladen." : ".");
  std::fprintf(stderr, "trevanto: %s\n", text.c_str());
  app::app_log("webview", text);
  if (!reload) return;
  ++view->crash_reloads;
  view->ready = false;
  webkit_web_view_reload(web_view);
}

}  // namespace

std::string theme_background(const std::string& theme) {
  bool dark = theme != "light";
  if (theme == "system") {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 "gtk-theme-name", &name, nullptr);
    GCharPtr owned{name};
    dark = prefer_dark || (name && g_strrstr(name, "dark"));
  }
  return dark ? "#0f1419" : "#f3f6f9";
}

void apply_theme_background(AppView& view, const std::string& theme) {
  std::string colour = theme_background(theme);
  GdkRGBA rgba{};
  if (gdk_rgba_parse(&rgba, colour.c_str())) webkit_web_view_set_background_color(view.view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + colour + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr))
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view.window)),
                                   GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

std::string stored_theme(app::AppHandle& app) {
  auto* state = app.states().find<app::AppState>();
  if (!state) return "dark";
  std::lock_guard lock(state->mutex);
  return state->record.config.theme;
}

std::string interface_language(app::AppHandle& app) {
  // The main thread never waits for a command that holds the settings: then the language seen last.
  static std::string last = "de";
  auto* state = app.states().find<app::AppState>();
  if (!state) return last;
  std::unique_lock lock(state->mutex, std::try_to_lock);
  if (lock.owns_lock()) last = state->record.config.language;
  return last;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// ---- the reply book ----

std::uint64_t ReplyBook::open(std::string label, std::string call) {
  std::uint64_t id = next_id_++;
  pending_.emplace(id, Pending{std::move(label), std::move(call)});
  return id;
}

void ReplyBook::finish(std::uint64_t id, const char* envelope) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;  // its window is gone
  Pending call = std::move(it->second);
  pending_.erase(it);
  if (delivery_) delivery_(call.label, call.call, envelope);
}

void ReplyBook::close_view(std::string_view label) {
  std::erase_if(pending_, [&](const auto& entry) { return entry.second.label == label; });
}

std::size_t ReplyBook::pending(std::string_view label) const {
  return static_cast<std::size_t>(std::count_if(
      pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.second.label == label; }));
}

Application::Application(app::Dispatcher& dispatcher, app::AssetLookup assets, Options options)
    : dispatcher_(dispatcher), assets_(std::move(assets)), options_(options) {
  // The app views' own context: the in-app browser's tabs never share it. The pages' local storage lives
  // in the data folder; the web cache in its "WebKitCache", which every start clears.
  GPtr<WebKitWebsiteDataManager> data;
  if (options_.data_dir.empty()) {
    data.reset(webkit_website_data_manager_new_ephemeral());
  } else {
    std::string cache = options_.data_dir + "/WebKitCache";
    data.reset(webkit_website_data_manager_new("base-data-directory", options_.data_dir.c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr));
  }
  context_ = webkit_web_context_new_with_website_data_manager(data.get());
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options_.allow_automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  icon_ = load_icon(assets_);
  gtk_window_set_default_icon(icon_);
  replies_->set_delivery([this](std::string_view label, const std::string& call, const char* envelope) {
    answer_call(label, call, envelope);
  });
  // Answers the page dropped (a reload while it fetched) go when they expire, not at the next large call.
  sweep_source_ = g_timeout_add_seconds(
      static_cast<guint>(app::AnswerStash::kSweepInterval.count()),
      [](gpointer stash) -> gboolean {
        static_cast<app::AnswerStash*>(stash)->sweep();
        return G_SOURCE_CONTINUE;
      },
      answers_.get());
}

Application::~Application() {
  if (sweep_source_) g_source_remove(sweep_source_);
  replies_->set_delivery(nullptr);  // answers that come later find no page
  views_.clear();
  if (icon_) g_object_unref(icon_);
  if (context_) g_object_unref(context_);
}

AppView& Application::create_app_window(const AppWindowOptions& options) {
  if (views_.count(options.label))
    throw Error(fmt::format("Ein Fenster \"{}\" gibt es schon.", options.label));
  auto entry = std::make_unique<AppView>();
  AppView& app_view = *entry;
  app_view.label = options.label;
  app_view.on_destroyed = options.on_destroyed;

  app_view.content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(app_view.content, "trvn");
  g_signal_connect(app_view.content, "script-message-received::trvn", G_CALLBACK(on_script_message), this);
  std::string script = bridge_script(options.label);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(app_view.content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", options_.allow_automation, "javascript-can-access-clipboard", TRUE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-write-console-messages-to-stdout", options_.allow_automation, nullptr);
  GtkWidget* widget = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", app_view.content,
                   "settings", settings, "is-controlled-by-automation", options_.allow_automation, nullptr));
  g_object_unref(settings);
  if (!widget) throw Error("Web-Ansicht konnte nicht erstellt werden.");
  app_view.view = WEBKIT_WEB_VIEW(widget);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  app_view.window = GTK_WINDOW(window);
  gtk_window_set_title(app_view.window, options.title.c_str());
  gtk_window_set_default_size(app_view.window, options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(app_view.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (icon_) gtk_window_set_icon(app_view.window, icon_);
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show(widget);
  if (!options.theme.empty()) apply_theme_background(app_view, options.theme);

  hide_tooltip_on_input(widget);
  hide_tooltips_on_focus_out(app_view.window);
  g_signal_connect(widget, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(widget, "create", G_CALLBACK(on_create), this);
  g_signal_connect(widget, "close", G_CALLBACK(on_view_close), window);
  g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(widget, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     static_cast<Application*>(self)->forget(GTK_WINDOW(w));
                   }),
                   this);

  enable_file_drops(*this, app_view);
  views_.emplace(options.label, std::move(entry));
  {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(options.label);
  }
  std::string uri = kOrigin + options.page;
  webkit_web_view_load_uri(app_view.view, uri.c_str());
  return app_view;
}

void Application::forget(GtkWindow* window) {
  auto it =
      std::find_if(views_.begin(), views_.end(), [&](const auto& e) { return e.second->window == window; });
  if (it == views_.end()) return;
  std::string label = it->first;
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(label);
  }
  // Its calls are answered before its content manager goes.
  replies_->close_view(label);
  if (it->second->content) g_object_unref(it->second->content);
  auto destroyed = std::move(it->second->on_destroyed);
  views_.erase(it);
  answers_->drop_owner(label);
  if (destroyed) destroyed();
  if (on_window_destroyed) on_window_destroyed(label);
}

AppView* Application::find_view(std::string_view label) {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second.get();
}

AppView* Application::view_of(WebKitWebView* view) {
  for (auto& [label, app_view] : views_)
    if (app_view->view == view) return app_view.get();
  return nullptr;
}

// ---- the trvn scheme ----

void Application::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Application*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  AppView* app_view = view ? self->view_of(view) : nullptr;
  if (!app_view) {
    refuse_request(request, "trvn is served to the application's own windows only");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed || g_strcmp0(g_uri_get_host(parsed), "localhost") != 0) {
    if (parsed) g_uri_unref(parsed);
    refuse_request(request, "unknown host");
    return;
  }
  std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);

  if (path.starts_with(kAnswerPath)) {
    // Served from the main thread once the part is written (a part of the cache list may still be); the
    // way back is made here, so the writer that delivers needs no memory for it.
    auto* serving = new Serving{request, std::nullopt};
    g_object_ref(request);
    self->answers_->take(path.substr(kAnswerPath.size()), app_view->label,
                         [serving](std::optional<app::AnswerPart> part) {
                           serving->part = std::move(part);
                           post_to_main(
                               [](void* data) {
                                 std::unique_ptr<Serving> serving(static_cast<Serving*>(data));
                                 serve_stashed_answer(serving->request, std::move(serving->part));
                                 g_object_unref(serving->request);
                               },
                               serving);
                         });
    return;
  }
  auto served = app::serve_asset(path, self->assets_);
  if (!served) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "page asset missing"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto size = static_cast<gint64>(served->bytes.size());
  auto* bytes_copy = new std::string(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      bytes_copy->data(), bytes_copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      bytes_copy);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  std::string type(served->content_type);
  if (type.starts_with("text/") || type == "application/javascript" || type == "application/json")
    type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              app::page_content_security_policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---- the command bridge ----

void Application::on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                                    gpointer data) {
  auto* self = static_cast<Application*>(data);
  for (auto& [label, view] : self->views_) {
    if (view->content != manager) continue;
    try {
      self->handle_message(*view, webkit_javascript_result_get_js_value(message));
    } catch (const std::exception& error) {
      // Nothing may escape into the main loop; a call that was opened has been answered.
      app::app_log("platform", fmt::format("Bridge-Aufruf fehlgeschlagen: {}", error.what()));
    }
    return;
  }
}

void Application::handle_message(AppView& view, JSCValue* value) {
  // `value` and its context belong to WebKit and are read here only: the call is answered by its id.
  Json message;
  if (jsc_value_is_object(value)) {
    GCharPtr text(jsc_value_to_json(value, 0));
    if (text) message = Json::parse(text.get(), nullptr, false);
  }
  auto call_id = message.is_object() ? message.find("id") : message.end();
  if (!message.is_object() || call_id == message.end() || !call_id->is_string()) {
    app::app_log("platform", "Bridge-Aufruf ohne Kennung verworfen");
    return;
  }
  std::uint64_t id = replies_->open(view.label, call_id->get<std::string>());
  std::shared_ptr<app::Reply> page_reply;
  try {
    page_reply =
        std::make_shared<app::BridgeReply>(std::make_unique<PageSink>(replies_, id), answers_, view.label);
  } catch (...) {
    replies_->finish(id, app::kNotSentEnvelope);
    throw;
  }
  if (!message.contains("cmd") || !message["cmd"].is_string()) {
    page_reply->reject("invalid bridge message: expected {cmd, args}");
    return;
  }
  std::string name = message["cmd"].get<std::string>();
  Json args = message.contains("args") ? message["args"] : Json::object();
  if (args.is_null()) args = Json::object();
  if (name.starts_with(kOpPrefix)) {
    handle_platform_op(view, name.substr(std::char_traits<char>::length(kOpPrefix)), args, page_reply);
    return;
  }
  app::Call call;
  call.name = name;
  call.args_text = dump_json(args);
  call.args = std::move(args);
  call.app = this;
  call.reply = page_reply;
  if (!dispatcher_.dispatch_command(std::move(call))) page_reply->reject(app::command_not_found_text(name));
}

void Application::handle_platform_op(AppView& view, const std::string& op, const Json& args,
                                     std::shared_ptr<app::Reply> reply) {
  auto text_arg = [&](const char* key) -> std::string {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto done = [reply](Json answer) { reply->resolve(dump_json(answer)); };
  auto opener_done = [reply](const std::optional<std::string>& error) {
    if (error)
      reply->reject(*error);
    else
      reply->resolve("null");
  };

  if (op == "ready") {
    view.ready = true;
    auto queued = std::exchange(view.queued, {});
    for (auto& [event, payload] : queued) deliver(view, event, payload);
    reply->resolve("null");
  } else if (op == "emit_to") {
    std::string label = text_arg("label"), event = text_arg("event");
    if (!valid_event_name(event)) {
      reply->reject(fmt::format("invalid event name `{}`", event));
      return;
    }
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    emit(label, event, dump_json(payload));
    reply->resolve("null");
  } else if (op == "dialog_open") {
    show_open_dialog(view.window, args, interface_language(*this), done);
  } else if (op == "dialog_save") {
    show_save_dialog(view.window, args, interface_language(*this), done);
  } else if (op == "dialog_message") {
    show_message_box(view.window, args, interface_language(*this), done);
  } else if (op == "open_url") {
    opener_done(open_url(text_arg("url")));
  } else if (op == "open_path") {
    opener_done(open_path(text_arg("path")));
  } else if (op == "reveal") {
    opener_done(reveal_item(text_arg("path")));
  } else if (op == "app_version") {
    done(Json(app::kAppVersion));
  } else {
    reply->reject(app::command_not_found_text(kOpPrefix + op));
  }
}

void Application::answer_call(std::string_view label, const std::string& call, const char* envelope) {
  AppView* view = find_view(label);
  if (!view) return;
  try {
    std::string script = fmt::format("window.__TRVN__&&window.__TRVN__.__answer({},{});", json_string(call),
                                     json_string(envelope));
    webkit_web_view_evaluate_javascript(view->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  } catch (const std::exception& error) {
    app::app_log("platform", fmt::format("Antwort an die Seite fehlgeschlagen: {}", error.what()));
  }
}

// ---- events ----

void Application::deliver(AppView& view, const std::string& event, const std::string& payload) {
  std::string script = fmt::format("window.__TRVN__&&window.__TRVN__.__deliver({},{});", json_string(event),
                                   json_string(payload));
  webkit_web_view_evaluate_javascript(view.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Application::emit(std::string_view target, std::string_view event, std::string payload_json) {
  if (!valid_event_name(event)) {
    app::app_log("platform", fmt::format("Ereignis mit ungültigem Namen verworfen: {}", event));
    return;
  }
  post_to_main(
      [this, target = std::string(target), event = std::string(event), payload = std::move(payload_json)] {
        for (auto& [label, view] : views_) {
          if (!target.empty() && label != target) continue;
          if (view->ready) {
            deliver(*view, event, payload);
          } else {
            if (view->queued.size() >= kMaxQueuedEvents) view->queued.pop_front();
            view->queued.emplace_back(event, payload);
          }
        }
      });
}

bool Application::has_window(std::string_view label) {
  std::lock_guard lock(labels_mutex_);
  return labels_.count(label) > 0;
}

std::optional<std::string> Application::open_with_default_app(const std::string& path_or_url) {
  return run_on_main([&] { return open_path_or_url(path_or_url); });
}

std::optional<std::string> Application::reveal_in_file_manager(const std::string& path) {
  return run_on_main([&] { return reveal_item(path); });
}

// ---- windows by label ----

std::optional<std::string> Application::create_window(app::AppWindowSpec spec) {
  return run_on_main([&]() -> std::optional<std::string> {
    try {
      AppView& view =
          create_app_window({spec.label, spec.page, spec.title, spec.width, spec.height, spec.min_width,
                             spec.min_height, std::move(spec.on_destroyed), stored_theme(*this)});
      gtk_widget_show(GTK_WIDGET(view.window));
      gtk_window_present(view.window);
      return std::nullopt;
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  });
}

void Application::set_window_title(std::string_view label, const std::string& title) {
  post_to_main([this, label = std::string(label), title] {
    if (AppView* view = find_view(label)) gtk_window_set_title(view->window, title.c_str());
  });
}

void Application::bring_window_forward(std::string_view label) {
  post_to_main([this, label = std::string(label)] {
    if (AppView* view = find_view(label)) {
      gtk_widget_show(GTK_WIDGET(view->window));
      gtk_window_deiconify(view->window);
      gtk_window_present(view->window);
    }
  });
}

void Application::close_window(std::string_view label) {
  post_to_main([this, label = std::string(label)] {
    AppView* view = find_view(label);
    if (!view) return;
    // GTK drops the close request of a window while a modal dialog of its window group is open (a
    // question over the main window): other windows, which have nothing to ask at closing, go at once.
    if (label == app::kMainWindow)
      gtk_window_close(view->window);
    else
      gtk_widget_destroy(GTK_WIDGET(view->window));
  });
}

// ---- automation (test build only) ----

void Application::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "trevanto-test");
  webkit_application_info_set_version(info, 0, 4, 20);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* Application::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // The session drives the real main window.
  auto* self = static_cast<Application*>(data);
  AppView* main = self->find_view(app::kMainWindow);
  return main ? main->view : nullptr;
}

}  // namespace trevanto::platform
