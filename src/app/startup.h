// Process preparation before the toolkit starts: removal of stale web-view data, the DMA-BUF renderer
// workaround, and the failure exit of a start that could not build the application.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::app {

// What start-up reads of the process environment and the system files. The real one reads the process;
// tests give a fake.
class StartupSystem {
 public:
  virtual ~StartupSystem() = default;

  // The raw value of an environment variable; nullopt when it is not present.
  virtual std::optional<std::string> env(const std::string& name) const = 0;
  virtual void set_env(const std::string& name, const std::string& value) = 0;

  // Whether the status of a path can be read (following symbolic links).
  virtual bool exists(const std::filesystem::path& path) const = 0;
  // The whole file as bytes; nullopt when it cannot be read.
  virtual std::optional<std::string> read_file(const std::filesystem::path& path) const = 0;
  // The entry names of a folder in listing order; nullopt when it cannot be listed.
  virtual std::optional<std::vector<std::string>> list_dir(const std::filesystem::path& path) const = 0;
};

// The running process and its file system.
class ProcessSystem : public StartupSystem {
 public:
  std::optional<std::string> env(const std::string& name) const override;
  void set_env(const std::string& name, const std::string& value) override;
  bool exists(const std::filesystem::path& path) const override;
  std::optional<std::string> read_file(const std::filesystem::path& path) const override;
  std::optional<std::vector<std::string>> list_dir(const std::filesystem::path& path) const override;
};

// The web-view data folder (user data base / com.trevanto.app), or nullopt without XDG_DATA_HOME and HOME.
std::optional<std::filesystem::path> webview_data_dir(const StartupSystem& system);

// Removes "WebKitCache" and the HSTS storage files left by earlier runs. Never fails.
void clear_stale_webview_data(const StartupSystem& system);
void clear_stale_webview_data();

// The flags the renderer decision is made from.
struct RendererFlags {
  bool wayland = false;
  bool image = false;
  bool nvidia = false;
  bool virtual_machine = false;
};

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 when the machine needs it and the variable is not present.
// Returns whether it set the variable.
bool apply_renderer_workaround(StartupSystem& system);
bool apply_renderer_workaround();

// The message of a failed start.
std::string run_failure_message(std::string_view error_text);

// Writes the failure to the error log (standard error before set-up) and ends the process with status 101.
[[noreturn]] void report_run_failure(std::string_view error_text);

inline constexpr int kRunFailureExitStatus = 101;

}  // namespace trevanto::app
