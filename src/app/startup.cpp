/*
 * Looks through the environment, /proc and /sys for signs of a virtual machine or an NVIDIA driver
 * and sets one environment variable from the result. It also deletes web-view files left on disk
 * and ends a process whose start failed. The probes read through a StartupSystem, so the decision
 * can be run on made-up answers; the overloads without that parameter use the real process. The
 * deletions work on the real file system, below the folder that the given system's environment
 * names. A probe that cannot read its source counts it as no sign, not as an error.
 */
#include "app/startup.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/error_log.h"
#include "app/paths.h"
#include "util/utf8_text.h"

namespace trevanto::app {

// ---- the real process ----

std::optional<std::string> ProcessSystem::env(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  // A variable set to an empty text is still present and comes back as an empty string; callers
  // rely on the difference.
  if (!value) return std::nullopt;
  return std::string(value);
}

void ProcessSystem::set_env(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

bool ProcessSystem::exists(const std::filesystem::path& path) const {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ProcessSystem::read_file(const std::filesystem::path& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<std::vector<std::string>> ProcessSystem::list_dir(const std::filesystem::path& path) const {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // The folder itself and its parent are listed by readdir too, but are no entries for the
    // callers.
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

namespace {

// ---- text helpers ----

// A system file as lower-cased text; nullopt when unreadable or not UTF-8.
std::optional<std::string> read_lower_text(const StartupSystem& system, const std::filesystem::path& path) {
  auto text = system.read_file(path);
  if (!text || !util::is_valid_utf8(*text)) return std::nullopt;
  return util::ascii_lower(*text);
}

// ---- renderer flags ----

constexpr std::array<std::string_view, 15> kVmVendorWords = {
    "vmware", "virtualbox", "innotek",         "oracle corporation",
    "qemu",   "kvm",        "bochs",           "parallels",
    "xen",    "hyper-v",    "virtual machine", "microsoft corporation",
    "bhyve",  "openstack",  "kubevirt"};

// Compared with the whole lower-cased driver name, unlike the vendor words, which may stand
// anywhere in the text.
constexpr std::array<std::string_view, 7> kVmDrivers = {"qxl",        "vmwgfx",     "vboxvideo", "bochs-drm",
                                                        "virtio-pci", "virtio_gpu", "hyperv_drm"};

bool is_wayland(const StartupSystem& system) {
  // A blank or non-UTF-8 WAYLAND_DISPLAY does not settle the question; the session type then
  // decides.
  if (auto display = system.env("WAYLAND_DISPLAY"); display && util::is_valid_utf8(*display)) {
    if (!util::trim_unicode(*display).empty()) return true;
  }
  auto session = system.env("XDG_SESSION_TYPE");
  // The whole value must match, in either case: "Wayland" counts, while "wayland " with a space
  // does not.
  return session && util::is_valid_utf8(*session) && util::ascii_lower(*session) == "wayland";
}

bool has_nvidia_module(const StartupSystem& system) {
  return system.exists("/proc/driver/nvidia/version") || system.exists("/sys/module/nvidia");
}

// Expects text that is already lower-cased, as the words are: "vmware, inc." contains "vmware" and
// matches.
bool contains_any(std::string_view text, auto words) {
  for (std::string_view word : words)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

bool looks_virtual(const StartupSystem& system) {
  // Presence alone counts here, even with an empty value.
  if (system.env("WSL_DISTRO_NAME") || system.env("WSL_INTEROP")) return true;
  for (const char* file :
       {"/sys/class/dmi/id/sys_vendor", "/sys/class/dmi/id/product_name", "/sys/class/dmi/id/board_vendor"}) {
    auto text = read_lower_text(system, file);
    if (text && contains_any(*text, kVmVendorWords)) return true;
  }
  // The kernel's version text names Microsoft under WSL, which also covers a process started
  // without the two variables.
  auto version = read_lower_text(system, "/proc/version");
  return version && version->find("microsoft") != std::string::npos;
}

// The DRIVER= values of one card's uevent file, trimmed and lower-cased; empty values dropped.
std::vector<std::string> card_drivers(const StartupSystem& system, const std::filesystem::path& card) {
  std::vector<std::string> drivers;
  auto text = system.read_file(card / "device" / "uevent");
  if (!text || !util::is_valid_utf8(*text)) return drivers;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a line break is taken whole, and the emptied rest then ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with("DRIVER=")) continue;
    // Cuts the 7 characters of "DRIVER=", so "DRIVER=VMWGFX" gives "vmwgfx".
    std::string value = util::ascii_lower(util::trim_unicode(line.substr(7)));
    if (!value.empty()) drivers.push_back(std::move(value));
  }
  return drivers;
}

void scan_graphics_cards(const StartupSystem& system, RendererFlags& flags) {
  const std::filesystem::path drm = "/sys/class/drm";
  auto entries = system.list_dir(drm);
  if (!entries) return;
  for (const std::string& name : *entries) {
    // Names with a hyphen, such as card0-HDMI-A-1, are a card's connectors; only the cards
    // themselves are read.
    if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
    for (const std::string& driver : card_drivers(system, drm / name)) {
      for (std::string_view vm : kVmDrivers)
        if (driver == vm) flags.virtual_machine = true;
      // The hyphen keeps the prefix test to names such as "nvidia-drm"; a longer word that merely
      // begins with "nvidia" does not match.
      if (driver == "nvidia" || driver.starts_with("nvidia-")) flags.nvidia = true;
    }
  }
}

// ---- stale web-view data ----

void remove_webkit_cache(const std::filesystem::path& entry) {
  struct stat followed;
  // A missing entry ends here, and so does a link whose target is gone, because stat follows
  // links.
  if (::stat(entry.c_str(), &followed) != 0) return;
  struct stat own;
  if (::lstat(entry.c_str(), &own) != 0) return;
  // Only the link is removed; the folder it points to keeps its contents.
  if (S_ISLNK(own.st_mode)) {
    ::unlink(entry.c_str());
    return;
  }
  if (!S_ISDIR(own.st_mode)) return;  // a plain file of that name is not ours to remove
  // The error code keeps a failed removal from throwing, so the start goes on.
  std::error_code ec;
  std::filesystem::remove_all(entry, ec);
}

void remove_file_if_present(const std::filesystem::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return;
  ::unlink(file.c_str());  // fails on a folder, which stays
}

}  // namespace

std::optional<std::filesystem::path> webview_data_dir(const StartupSystem& system) {
  std::filesystem::path base;
  // An empty XDG_DATA_HOME is treated as unset. With HOME=/home/u the base is then
  // /home/u/.local/share.
  if (auto xdg = system.env("XDG_DATA_HOME"); xdg && !xdg->empty()) {
    base = *xdg;
  } else if (auto home = system.env("HOME")) {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / kAppIdentifier;
}

void clear_stale_webview_data(const StartupSystem& system) {
  auto dir = webview_data_dir(system);
  if (!dir || !system.exists(*dir)) return;
  remove_webkit_cache(*dir / "WebKitCache");
  // SQLite keeps its write-ahead log, shared-memory file and journal beside the database, so they
  // are removed together with it.
  for (const char* name : {"hsts-storage.sqlite", "hsts-storage.sqlite-wal", "hsts-storage.sqlite-shm",
                           "hsts-storage.sqlite-journal"})
    remove_file_if_present(*dir / name);
}

void clear_stale_webview_data() { clear_stale_webview_data(ProcessSystem()); }

bool apply_renderer_workaround(StartupSystem& system) {
  constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
  // A value that is already present wins, whatever it is, even an empty one.
  if (system.env(kVariable)) return false;
  RendererFlags flags;
  flags.wayland = is_wayland(system);
  flags.image = system.env("APPIMAGE").has_value();
  flags.nvidia = has_nvidia_module(system);
  flags.virtual_machine = looks_virtual(system);
  // The scan can only switch flags on, so it is skipped once both of its flags are set.
  if (!(flags.virtual_machine && flags.nvidia)) scan_graphics_cards(system, flags);
  // A virtual machine is enough alone. NVIDIA counts only together with Wayland or an AppImage:
  // NVIDIA under X11 without an image leaves the variable unset.
  bool needed = flags.virtual_machine || ((flags.wayland || flags.image) && flags.nvidia);
  if (needed) system.set_env(kVariable, "1");
  return needed;
}

bool apply_renderer_workaround() {
  ProcessSystem system;
  return apply_renderer_workaround(system);
}

std::string run_failure_message(std::string_view error_text) {
  return fmt::format("Anwendung konnte nicht ausgeführt werden: {}", error_text);
}

void report_run_failure(std::string_view error_text) {
  std::string message = run_failure_message(error_text);
  app_log("app.run", message);
  std::fprintf(stderr, "fatal: %s\n", message.c_str());
  // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
  // flushed by hand first.
  std::fflush(stderr);
  std::_Exit(kRunFailureExitStatus);
}

}  // namespace trevanto::app
