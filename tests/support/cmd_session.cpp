#include "support/cmd_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace trevanto::testing {

CmdSession::CmdSession(std::filesystem::path xdg_data_home, std::map<std::string, std::string> env) {
  if (xdg_data_home.empty()) {
    own_ = std::make_unique<TempDir>();
    xdg_ = own_->path();
  } else {
    xdg_ = std::move(xdg_data_home);
  }
  stderr_path_ = xdg_ / ("cmd-stderr-" + std::to_string(::getpid()) + "-" +
                         std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt");

  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    execl(TREVANTO_CMD_PATH, "trevanto-cmd", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  to_child_ = fdopen(in_pipe[1], "w");
  from_child_ = fdopen(out_pipe[0], "r");
}

CmdSession::~CmdSession() {
  if (pid_ > 0) close();
}

CmdAnswer CmdSession::call(const std::string& cmd, const nlohmann::json& args) {
  nlohmann::json line = {{"cmd", cmd}, {"args", args}};
  return raw(line.dump());
}

CmdAnswer CmdSession::raw(const std::string& line) {
  if (!to_child_) throw std::runtime_error("session closed");
  std::fputs(line.c_str(), to_child_);
  std::fputc('\n', to_child_);
  std::fflush(to_child_);
  CmdAnswer answer;
  std::string buffer;
  for (;;) {
    buffer.clear();
    int c;
    while ((c = std::fgetc(from_child_)) != EOF && c != '\n') buffer.push_back(static_cast<char>(c));
    if (c == EOF && buffer.empty()) throw std::runtime_error("trevanto-cmd ended early: " + stderr_text());
    auto value = nlohmann::json::parse(buffer);
    if (value.contains("event")) {
      answer.events.push_back(std::move(value));
      continue;
    }
    if (value.contains("ok")) {
      answer.ok = true;
      answer.value = value["ok"];
    } else {
      answer.value = value["err"];
    }
    return answer;
  }
}

void CmdSession::send(const std::string& line) {
  if (!to_child_) throw std::runtime_error("session closed");
  std::fputs(line.c_str(), to_child_);
  std::fputc('\n', to_child_);
  std::fflush(to_child_);
}

void CmdSession::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  close();
}

int CmdSession::close() {
  if (to_child_) std::fclose(to_child_);
  to_child_ = nullptr;
  if (from_child_) std::fclose(from_child_);
  from_child_ = nullptr;
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CmdSession::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace trevanto::testing
