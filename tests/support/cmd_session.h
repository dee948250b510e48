// Drives the real trevanto-cmd binary: one process per session, with its own data folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace trevanto::testing {

struct CmdAnswer {
  bool ok = false;
  nlohmann::json value;                // the result (ok) or the error text (as a JSON string)
  std::vector<nlohmann::json> events;  // {"event": NAME, "payload": ...} lines before the answer

  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

class CmdSession {
 public:
  // XDG_DATA_HOME is `xdg_data_home` (a fresh temporary folder when empty); extra variables are set too.
  explicit CmdSession(std::filesystem::path xdg_data_home = {}, std::map<std::string, std::string> env = {});
  ~CmdSession();
  CmdSession(const CmdSession&) = delete;
  CmdSession& operator=(const CmdSession&) = delete;

  CmdAnswer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Sends a raw line and reads up to the answer line.
  CmdAnswer raw(const std::string& line);

  // Sends a line without waiting for its answer.
  void send(const std::string& line);
  // Kills the process with SIGKILL and reaps it; the session is unusable afterwards.
  void kill();

  // Ends the process (closing its input) and returns its exit status; the session is unusable afterwards.
  int close();
  // What the process wrote on standard error so far (after close(): all of it).
  std::string stderr_text() const;

  // The application data folder of this session.
  std::filesystem::path data_dir() const { return xdg_ / "com.trevanto.app"; }
  const std::filesystem::path& xdg_data_home() const { return xdg_; }

 private:
  std::unique_ptr<TempDir> own_;
  std::filesystem::path xdg_;
  std::filesystem::path stderr_path_;
  int pid_ = -1;
  FILE* to_child_ = nullptr;
  FILE* from_child_ = nullptr;
};

}  // namespace trevanto::testing
