#include "platform/test_commands.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "browser/labs_import.h"
#include "platform/application.h"
#include "platform/browser_views.h"
#include "platform/gobject.h"
#include "platform/main_thread.h"
#include "platform/main_window.h"
#include "platform/run.h"
#include "testing/environment.h"

namespace trevanto::platform {

namespace {

// Probes a web view that is no app view: what it sees of the bridge, and whether trvn answers it.
struct Probe {
  GtkWidget* holder = nullptr;  // offscreen window
  WebKitWebView* view = nullptr;
  WebKitWebContext* own_context = nullptr;
  Json result = Json::object();
  std::promise<Json> done;
  std::string answer_id;  // a stashed answer of an app view the probe tries to fetch
  bool script_started = false;
  bool finished = false;
};

// The texts of the labels inside `widget`, joined by line breaks.
std::string label_texts(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  std::string out;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it; it = it->next) {
      std::string inner = label_texts(GTK_WIDGET(it->data));
      if (inner.empty()) continue;
      if (!out.empty()) out += '\n';
      out += inner;
    }
    g_list_free(children);
  }
  return out;
}

// What an area of the screen shows: the share of its most common colour (as "#rrggbb"), of near-black
// pixels (every channel below 16) and how many colours it holds.
Json pixel_summary(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  std::map<std::uint32_t, std::size_t> counts;
  std::size_t black = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const guchar* p = data + static_cast<std::ptrdiff_t>(row) * stride + col * channels;
      if (p[0] < 16 && p[1] < 16 && p[2] < 16) ++black;
      ++counts[(std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]];
    }
  }
  const double total = std::max(1.0, static_cast<double>(width) * height);
  auto common = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
  return {{"common", common == counts.end() ? "" : fmt::format("#{:06x}", common->first)},
          {"commonShare", common == counts.end() ? 0.0 : static_cast<double>(common->second) / total},
          {"blackShare", static_cast<double>(black) / total},
          {"colours", counts.size()}};
}

constexpr const char* kProbeScript = R"JS(
  const out = {
    hasBridge: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trvn),
    hasApi: typeof window.__TRVN__ !== 'undefined',
  };
  try {
    const r = await fetch('trvn://localhost/index.html');
    out.fetchStatus = r.status;
    out.fetchText = (await r.text()).slice(0, 200);
  } catch (e) {
    out.fetchError = String(e);
  }
  if (answerId) {
    try {
      const r = await fetch('trvn://localhost/__answer/' + answerId, { cache: 'no-store' });
      out.answerStatus = r.status;
    } catch (e) {
      out.answerError = String(e);
    }
  }
  return JSON.stringify(out);
)JS";

void finish(Probe* probe) {
  if (probe->finished) return;
  probe->finished = true;
  g_signal_handlers_disconnect_by_data(probe->view, probe);
  probe->done.set_value(probe->result);
  gtk_widget_destroy(probe->holder);
  if (probe->own_context) g_object_unref(probe->own_context);
  // `probe` is freed by the caller once the future is read.
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GError* raw = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
  GErrorPtr error(raw);
  if (value) {
    GCharPtr text(jsc_value_to_string(value));
    probe->result["script"] = Json::parse(text.get(), nullptr, false);
    g_object_unref(value);
  } else {
    probe->result["scriptError"] = error ? error->message : "unknown";
  }
  finish(probe);
}

void run_probe_script(Probe* probe) {
  if (probe->script_started) return;
  probe->script_started = true;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "answerId", "s", probe->answer_id.c_str());
  webkit_web_view_call_async_javascript_function(probe->view, kProbeScript, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 on_script_done, probe);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->result["loadFailed"] = true;
  probe->result["loadError"] = error ? error->message : "";
  probe->result["failedUri"] = uri ? uri : "";
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) run_probe_script(static_cast<Probe*>(data));
}

// Main thread: starts a probe; `uri` empty loads a blank page from a plain http origin.
Probe* start_probe(Application& app, bool same_context, const std::string& uri,
                   const std::string& answer_id) {
  auto* probe = new Probe();
  probe->answer_id = answer_id;
  probe->result["loadFailed"] = false;
  if (same_context) {
    probe->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(app.web_context()));
  } else {
    GPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    probe->own_context = webkit_web_context_new_with_website_data_manager(data.get());
    probe->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(probe->own_context));
  }
  probe->holder = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(probe->holder), GTK_WIDGET(probe->view));
  gtk_widget_show_all(probe->holder);
  g_signal_connect(probe->view, "load-failed", G_CALLBACK(on_load_failed), probe);
  g_signal_connect(probe->view, "load-changed", G_CALLBACK(on_load_changed), probe);
  if (uri.empty())
    webkit_web_view_load_html(probe->view, "<!doctype html><title>probe</title>", "http://127.0.0.1/");
  else
    webkit_web_view_load_uri(probe->view, uri.c_str());
  return probe;
}

Json run_probe(Application& app, bool same_context, const std::string& uri, const std::string& answer_id) {
  Probe* probe = run_on_main([&] { return start_probe(app, same_context, uri, answer_id); });
  auto future = probe->done.get_future();
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    throw Error("probe timed out");  // the probe is leaked: its callbacks may still come
  Json result = future.get();
  post_to_main([probe] { delete probe; });
  return result;
}

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
  gchar* uris[] = {const_cast<gchar*>(static_cast<std::string*>(uri)->c_str()), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

// A small window from which a file can be dragged, as a file manager would offer it.
void open_drag_source(const std::string& path) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "e2e drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
  gtk_window_move(GTK_WINDOW(window), 1400, 20);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry entry{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
  auto* uri = new std::string(GCharPtr(g_filename_to_uri(path.c_str(), nullptr, nullptr)).get());
  g_signal_connect_data(
      box, "drag-data-get", G_CALLBACK(on_drag_data_get), uri,
      [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, GConnectFlags(0));
  gtk_widget_show_all(window);
}

}  // namespace

RunOptions test_run_options() {
  RunOptions options;
  options.allow_automation = true;
  options.extra_commands = register_test_commands;
  options.browser_proxy = testing::browser_proxy_from_environment();
  return options;
}

void register_test_commands(app::Dispatcher& dispatcher, Application& app) {
  // Runs before the setup steps, which keep these values: tiles, sites and the update server come from
  // the tests' loopback servers when given.
  testing::use_test_environment(app);

  dispatcher.add("e2e_emit_event", app::Mode::Sync, [&app](app::Call& call) {
    std::string target = app::arg_text_opt(call, "target").value_or("");
    std::string event = app::arg_text(call, "event");
    Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
    app.emit(target, event, dump_json(payload));
    return Json(nullptr);
  });

  // The found-Labs runs started from now on wait `ms` at every fixed pause (their polls and deadlines stay);
  // the first call sets it for the whole session.
  dispatcher.add("e2e_labs_pauses", app::Mode::Sync, [&app](app::Call& call) {
    auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, app::arg_int_opt(call, "ms").value_or(0)));
    auto environment = std::make_shared<browser::LabsRunEnvironment>();
    auto& t = environment->timing;
    for (std::uint64_t* pause :
         {&t.after_tab_wait, &t.retry, &t.step_gap_first, &t.step_gap_second, &t.after_assign,
          &t.before_picker, &t.after_picker, &t.reread, &t.before_click, &t.after_click})
      *pause = ms;
    app.states().manage(std::move(environment));
    return Json(nullptr);
  });

  dispatcher.add("e2e_echo_arguments", app::Mode::Sync, [](app::Call& call) { return call.args; });

  // An answer of `count` records, large enough to take the fetched path of the bridge. With `varied`, the
  // records differ in their keys and hold what JSON can say: nulls, numbers of every kind, escapes and
  // characters beyond the BMP, empty strings, nested and empty values, a key "__proto__" and a key written
  // twice; the middle record a lone surrogate.
  dispatcher.add("e2e_large_answer", app::Mode::Async, [](app::Call& call) {
    auto count = app::arg_int_opt(call, "count").value_or(0);
    bool varied = call.args.value("varied", false);
    std::string text = "[";
    for (std::int64_t i = 0; i < count; ++i) {
      if (i) text += ',';
      if (!varied) {
        text += fmt::format("{{\"i\":{},\"name\":\"Cache ä \\\"{}\\\"\"}}", i, i);
        continue;
      }
      if (varied && i == count / 2) {
        // A lone surrogate escape: JSON.parse reads it, UTF-8 cannot carry it (its part travels as JSON).
        text += fmt::format(R"({{"i":{},"lone":"\ud800 \udc00"}})", i);
        continue;
      }
      if (i % 8 == 7) {
        // A key list that shares its first key with another's.
        text += fmt::format(R"({{"i":{}}})", i);
        continue;
      }
      switch (i % 4) {
        case 0:
          text += fmt::format(
              R"({{"i":{},"lat":-{}.125e-2,"big":12345678901234567890,"zero":-0,"note":null,)"
              R"("name":"Mühle \"{}\" \u00e4\ud83c\udf32 🌲\\/","logs":[{{"d":"2024-01-0{}","t":"Found it"}},{{}}],"e":[]}})",
              i, i, i, i % 9 + 1);
          break;
        case 1:
          text += fmt::format(R"({{"name":"b{}","i":{},"logs":[],"flags":[true,false,null,[[]]],"empty":"",)"
                              R"("marks":"\ufeff\u0000\n\t\"","n":[0,-1,2147483648,1.5,1e300]}})",
                              i, i);
          break;
        case 2:
          text += fmt::format(R"({{"__proto__":{{"polluted":{}}},"i":{},"i":"twice"}})", i, i);
          break;
        default:
          text += fmt::format(R"({{"\u0069":{}}})", i);
      }
    }
    text += ']';
    return app::RawJson{std::move(text)};
  });

  // Runs a command and answers with its answer's text and the time it took, for the page's figures.
  dispatcher.add("e2e_command_text", app::Mode::Async, [&dispatcher, &app](app::Call& call) {
    std::string name = app::arg_text(call, "name");
    Json args = call.args.contains("args") ? call.args["args"] : Json::object();
    auto start = std::chrono::steady_clock::now();
    app::Outcome outcome = app::call_and_wait(dispatcher, app, name, std::move(args));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!outcome.ok) throw Error(outcome.text);
    return Json{{"ms", ms}, {"text", std::move(outcome.text)}};
  });

  dispatcher.add("e2e_process_started_at", app::Mode::Sync, [](app::Call&) {
    auto since_epoch = run_started_at().time_since_epoch();
    return Json(std::chrono::duration<double, std::milli>(since_epoch).count());
  });

  // Holds the AppState lock like a long import would.
  // Holds the settings lock for `ms`, or with `untilFile` until that file exists (`ms` then bounds the wait:
  // a test that outlives its window releases the lock from outside); the main window hears "e2e-lock-held"
  // once the lock is taken.
  dispatcher.add("e2e_hold_app_state_lock", app::Mode::Async, [&app](app::Call& call) {
    auto& state = app::arg_state<app::AppState>(call, "AppState");
    const std::chrono::milliseconds hold(static_cast<int>(app::arg_number(call, "ms")));
    const std::optional<std::string> until = app::arg_text_opt(call, "untilFile");
    std::lock_guard lock(state.mutex);
    app.emit(app::kMainWindow, "e2e-lock-held", "null");
    if (!until) {
      std::this_thread::sleep_for(hold);
      return Json(nullptr);
    }
    const auto end = std::chrono::steady_clock::now() + hold;
    while (!std::filesystem::exists(*until)) {
      if (std::chrono::steady_clock::now() >= end) throw Error("release file not created");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Json(nullptr);
  });

  // A gate: e2e_gate_wait holds its call on the pool until e2e_gate_open opens the gate of that name
  // (a gate once opened stays open); a call waits at most a minute.
  struct Gates {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> open;
  };
  auto gates = std::make_shared<Gates>();
  dispatcher.add("e2e_gate_wait", app::Mode::Async, [gates](app::Call& call) {
    std::string name = app::arg_text(call, "name");
    std::unique_lock lock(gates->mutex);
    if (!gates->changed.wait_for(lock, std::chrono::minutes(1), [&] { return gates->open.count(name) > 0; }))
      throw Error("gate not opened");
    return Json(name);
  });
  dispatcher.add("e2e_gate_open", app::Mode::Sync, [gates](app::Call& call) {
    {
      std::lock_guard lock(gates->mutex);
      gates->open.insert(app::arg_text(call, "name"));
    }
    gates->changed.notify_all();
    return Json(nullptr);
  });

  // The bridge calls of an app view still waiting for their answer.
  dispatcher.add("e2e_pending_replies", app::Mode::Sync, [&app](app::Call& call) {
    std::string label = app::arg_text(call, "label");
    return Json(run_on_main([&] { return app.replies().pending(label); }));
  });

  // Runs a script in an app view ("main" or "detached-map") without waiting for it.
  dispatcher.add("e2e_app_view_eval", app::Mode::Sync, [&app](app::Call& call) {
    std::string label = app::arg_text(call, "label");
    std::string script = app::arg_text(call, "script");
    bool found = run_on_main([&] {
      AppView* view = app.find_view(label);
      if (!view) return false;
      webkit_web_view_evaluate_javascript(view->view, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
      return true;
    });
    if (!found) throw Error("no such window");
    return Json(nullptr);
  });

  dispatcher.add("e2e_open_drag_source", app::Mode::Sync, [](app::Call& call) {
    std::string path = app::arg_text(call, "path");
    run_on_main([&] { open_drag_source(path); });
    return Json(nullptr);
  });

  // The background colour an app view shows before its page paints, as "#rrggbb"; null without the window.
  dispatcher.add("e2e_view_background", app::Mode::Sync, [&app](app::Call& call) {
    std::string label = app::arg_text(call, "label");
    return run_on_main([&]() -> Json {
      AppView* view = app.find_view(label);
      if (!view) return nullptr;
      GdkRGBA rgba{};
      webkit_web_view_get_background_color(view->view, &rgba);
      auto channel = [](double v) { return static_cast<int>(v * 255.0 + 0.5); };
      return fmt::format("#{:02x}{:02x}{:02x}", channel(rgba.red), channel(rgba.green), channel(rgba.blue));
    });
  });

  // The texts of the tooltips on screen (GTK's tooltip windows that are visible), and whether the main
  // view offers one where the pointer is.
  dispatcher.add("e2e_tooltips", app::Mode::Sync, [&app](app::Call&) {
    return run_on_main([&app]() -> Json {
      AppView* main = app.find_view(app::kMainWindow);
      Json shown = Json::array();
      GList* windows = gtk_window_list_toplevels();
      for (GList* it = windows; it; it = it->next) {
        GtkWidget* window = GTK_WIDGET(it->data);
        const char* css = gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(window));
        if (!css || std::string_view(css) != "tooltip" || !gtk_widget_get_visible(window)) continue;
        shown.push_back(label_texts(window));
      }
      g_list_free(windows);
      return Json{{"shown", shown}, {"offered", main && gtk_widget_get_has_tooltip(GTK_WIDGET(main->view))}};
    });
  });

  // The label texts of the visible windows titled `title` (a native dialog's buttons among them), one
  // list of lines a window.
  dispatcher.add("e2e_window_texts", app::Mode::Sync, [](app::Call& call) {
    std::string title = app::arg_text(call, "title");
    return run_on_main([&]() -> Json {
      Json out = Json::array();
      GList* windows = gtk_window_list_toplevels();
      for (GList* it = windows; it; it = it->next) {
        GtkWidget* window = GTK_WIDGET(it->data);
        const char* shown = gtk_window_get_title(GTK_WINDOW(window));
        if (!gtk_widget_get_visible(window) || !shown || title != shown) continue;
        Json lines = Json::array();
        for (std::string_view rest = label_texts(window); !rest.empty();) {
          auto end = rest.find('\n');
          lines.push_back(std::string(rest.substr(0, end)));
          rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        out.push_back(std::move(lines));
      }
      g_list_free(windows);
      return out;
    });
  });

  // The pop-up windows on screen (GTK's tooltips and menus, such as a <select>'s list) with their texts,
  // their places on the screen and what the X server shows there; with `path`, the whole screen is also
  // written there as PNG.
  dispatcher.add("e2e_popups", app::Mode::Sync, [](app::Call& call) {
    std::optional<std::string> path = app::arg_text_opt(call, "path");
    return run_on_main([&]() -> Json {
      GdkWindow* root = gdk_get_default_root_window();
      if (path) {
        GdkPixbuf* screen =
            gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        GError* error = nullptr;
        bool saved = screen && gdk_pixbuf_save(screen, path->c_str(), "png", &error, nullptr);
        if (screen) g_object_unref(screen);
        if (error) g_error_free(error);
        if (!saved) throw Error(fmt::format("could not write the screen to {}", *path));
      }
      Json out = Json::array();
      GList* windows = gtk_window_list_toplevels();
      for (GList* it = windows; it; it = it->next) {
        GtkWidget* window = GTK_WIDGET(it->data);
        GdkWindow* surface = gtk_widget_get_window(window);
        if (!gtk_widget_get_mapped(window) || !surface ||
            gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP)
          continue;
        int x = 0, y = 0;
        gdk_window_get_origin(surface, &x, &y);
        int width = gdk_window_get_width(surface), height = gdk_window_get_height(surface);
        const char* css = gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(window));
        Json popup = {
            {"kind", css ? css : ""}, {"text", label_texts(window)}, {"x", x}, {"y", y}, {"width", width},
            {"height", height}};
        if (GdkPixbuf* shown = gdk_pixbuf_get_from_window(root, x, y, width, height)) {
          popup["pixels"] = pixel_summary(shown);
          g_object_unref(shown);
        }
        out.push_back(std::move(popup));
      }
      g_list_free(windows);
      return out;
    });
  });

  // What the X server shows in an area of an app view (`label`, the main one by default), given in the
  // page's CSS pixels: pixel_summary's figures; null without the view.
  dispatcher.add("e2e_view_pixels", app::Mode::Sync, [&app](app::Call& call) {
    std::string label = app::arg_text_opt(call, "label").value_or(std::string(app::kMainWindow));
    auto number = [&](const char* key) { return static_cast<int>(app::arg_int_opt(call, key).value_or(0)); };
    const int x = number("x"), y = number("y"), width = number("width"), height = number("height");
    if (width <= 0 || height <= 0) throw Error("the area is empty");
    return run_on_main([&]() -> Json {
      AppView* view = app.find_view(label);
      GdkWindow* surface = view ? gtk_widget_get_window(GTK_WIDGET(view->view)) : nullptr;
      if (!surface) return nullptr;
      GtkAllocation at{};
      gtk_widget_get_allocation(GTK_WIDGET(view->view), &at);
      int left = 0, top = 0;
      gdk_window_get_origin(surface, &left, &top);
      if (!gtk_widget_get_has_window(GTK_WIDGET(view->view))) left += at.x, top += at.y;
      GdkPixbuf* shown =
          gdk_pixbuf_get_from_window(gdk_get_default_root_window(), left + x, top + y, width, height);
      if (!shown) return nullptr;
      Json out = pixel_summary(shown);
      g_object_unref(shown);
      return out;
    });
  });

  // Whether the main window's geometry is at rest (see main_window_geometry_at_rest), asked from an idle
  // callback: the captures queued before it have run.
  dispatcher.add("e2e_window_geometry_at_rest", app::Mode::Async, [](app::Call&) {
    auto done = std::make_shared<std::promise<bool>>();
    auto answer = done->get_future();
    post_to_main([done] {
      auto* holder = new std::shared_ptr<std::promise<bool>>(done);
      g_idle_add(
          [](gpointer data) -> gboolean {
            std::unique_ptr<std::shared_ptr<std::promise<bool>>> promise(
                static_cast<std::shared_ptr<std::promise<bool>>*>(data));
            (*promise)->set_value(main_window_geometry_at_rest());
            return G_SOURCE_REMOVE;
          },
          holder);
    });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      throw Error("main loop did not answer");
    return Json(answer.get());
  });

  // On the pool: it answers while the command thread waits behind a command that holds the settings.
  dispatcher.add("e2e_main_window_geometry", app::Mode::Async, [&app](app::Call&) {
    return run_on_main([&app]() -> Json {
      AppView* main = app.find_view(app::kMainWindow);
      if (!main) return nullptr;
      auto query = query_window(main->window);
      Json out = {{"maximized", query.maximized.value_or(false)},
                  {"fullscreen", query.fullscreen.value_or(false)}};
      if (query.position) out["x"] = query.position->first, out["y"] = query.position->second;
      if (query.size) out["width"] = query.size->first, out["height"] = query.size->second;
      return out;
    });
  });

  // A view with its own context (like a browser tab) and a view in the app context that is no app view.
  // `answerId`, when given, names a stashed answer each probe tries to fetch.
  dispatcher.add("e2e_probe_foreign_views", app::Mode::Async, [&app](app::Call& call) {
    std::string answer_id = app::arg_text_opt(call, "answerId").value_or("");
    Json out;
    out["ownContext"] = run_probe(app, false, "", answer_id);
    out["appContext"] = run_probe(app, true, "trvn://localhost/index.html", answer_id);
    return out;
  });

  // Each view of the main window: allocation and visibility, with the window's and the content box's size.
  dispatcher.add("e2e_browser_views", app::Mode::Sync, [&app](app::Call&) {
    return run_on_main([&app]() -> Json {
      TabViews* views = app.tab_views();
      return views ? views->describe() : Json(nullptr);
    });
  });

  // Runs a function body in a tab's page and answers its result (a promise is awaited).
  dispatcher.add("e2e_tab_eval", app::Mode::Async, [&app](app::Call& call) {
    std::string label = app::arg_text(call, "label");
    std::string script = app::arg_text(call, "script");
    auto done = std::make_shared<std::promise<Json>>();
    auto answer = done->get_future();
    run_on_main([&] {
      TabViews* views = app.tab_views();
      WebKitWebView* view = views ? views->tab_view(label) : nullptr;
      if (!view) {
        done->set_value(Json{{"error", "no such tab"}});
        return;
      }
      auto* holder = new std::shared_ptr<std::promise<Json>>(done);
      webkit_web_view_call_async_javascript_function(
          view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<std::promise<Json>>> promise(
                static_cast<std::shared_ptr<std::promise<Json>>*>(data));
            GError* raw = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
            GErrorPtr error(raw);
            if (!value) {
              (*promise)->set_value(Json{{"error", error ? error->message : "unknown"}});
              return;
            }
            GCharPtr text(jsc_value_to_json(value, 0));
            g_object_unref(value);
            (*promise)->set_value(text ? Json::parse(text.get(), nullptr, false) : Json(nullptr));
          },
          holder);
    });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      throw Error("tab script timed out");
    Json result = answer.get();
    if (result.is_object() && result.contains("error") && result.size() == 1)
      throw Error(result["error"].get<std::string>());
    return result;
  });
}

}  // namespace trevanto::platform
