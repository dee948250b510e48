#include "platform/opener.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "platform/gobject.h"

namespace trevanto::platform {

namespace {

std::string lower_scheme(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());
  return scheme ? std::string(scheme) : std::string();  // g_uri_peek_scheme lower-cases
}

std::optional<std::string> launch_uri(const std::string& uri) {
  GPtr<GAppLaunchContext> launch;
  if (GdkDisplay* display = gdk_display_get_default())
    launch.reset(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), launch.get(), &raw)) return std::nullopt;
  GErrorPtr error(raw);
  return fmt::format("Konnte nicht geöffnet werden: {}", error ? error->message : uri);
}

std::optional<std::string> uri_of_path(const std::string& path, std::string& uri) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::path(path).is_absolute())
    return fmt::format("Kein absoluter Pfad: {}", path);
  if (!std::filesystem::exists(path, ec)) return fmt::format("Datei nicht gefunden: {}", path);
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr text(g_file_get_uri(file.get()));
  uri = text.get();
  return std::nullopt;
}

}  // namespace

bool allowed_url(const std::string& url) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  std::string scheme = lower_scheme(url);
  for (std::string_view allowed : kSchemes)
    if (scheme == allowed) return true;
  return false;
}

std::optional<std::string> open_url(const std::string& url) {
  if (!allowed_url(url)) return fmt::format("Adresse wird nicht geöffnet: {}", url);
  return launch_uri(url);
}

std::optional<std::string> open_path(const std::string& path) {
  std::string uri;
  if (auto error = uri_of_path(path, uri)) return error;
  return launch_uri(uri);
}

std::optional<std::string> open_path_or_url(const std::string& path_or_url) {
  std::string scheme = lower_scheme(path_or_url);
  if (scheme.empty()) return open_path(path_or_url);
  if (scheme == "file") {
    GCharPtr path(g_filename_from_uri(path_or_url.c_str(), nullptr, nullptr));
    if (!path) return fmt::format("Adresse wird nicht geöffnet: {}", path_or_url);
    return open_path(path.get());
  }
  return open_url(path_or_url);
}

std::optional<std::string> reveal_item(const std::string& path) {
  std::string uri;
  if (auto error = uri_of_path(path, uri)) return error;
  // The file manager's D-Bus interface selects the item; without one, the folder is opened.
  GError* raw = nullptr;
  GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (bus) {
    const gchar* uris[] = {uri.c_str(), nullptr};
    raw = nullptr;
    GVariant* result = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &raw);
    GErrorPtr call_error(raw);
    if (result) {
      g_variant_unref(result);
      return std::nullopt;
    }
  }
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return open_path(parent.empty() ? path : parent.string());
}

}  // namespace trevanto::platform
