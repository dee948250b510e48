// trevanto-cmd: runs the command dispatcher without windows.
// Reads one JSON object per line from standard input, {"cmd": NAME, "args": {...}}, and writes one line per
// event emitted, {"event": NAME, "payload": ...}, then one line with the answer, {"ok": RESULT} or
// {"err": TEXT}. Opener requests are reported on standard error.
// `trevanto-cmd --list-commands` prints the registered command names, one a line, and exits.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "app/browser_log.h"
#include "app/dispatcher.h"
#include "app/headless_app.h"
#include "app/paths.h"
#include "browser/browser_tasks.h"
#include "browser/labs_import.h"
#include "browser/pgc_job.h"
#include "testing/environment.h"
#include "util/json.h"
#include "wiring/commands.h"
#include "wiring/setup.h"

namespace {

std::mutex out_mutex;

void write_line(const std::string& line) {
  std::lock_guard lock(out_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trevanto;
  std::setlocale(LC_ALL, "C");
  // Events of a job that ends after the caller closed its end of the pipe are dropped, not fatal.
  std::signal(SIGPIPE, SIG_IGN);

  if (argc == 2 && std::string_view(argv[1]) == "--list-commands") {
    app::Dispatcher dispatcher;
    wiring::register_all_commands(dispatcher);
    for (const std::string& name : dispatcher.names()) std::printf("%s\n", name.c_str());
    return 0;
  }

  app::HeadlessApp handle([](std::string_view, std::string_view event, const std::string& payload) {
    write_line("{\"event\":" + json_string(std::string(event)) + ",\"payload\":" + payload + "}");
  });
  // Tile sources, sites and update server from the environment (loopback servers in tests); the setup
  // keeps them.
  testing::use_test_environment(handle);
  wiring::setup_core(handle, app::app_data_dir());

  app::Dispatcher dispatcher;
  wiring::register_all_commands(dispatcher);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json request = Json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") ||
        !request["cmd"].is_string()) {
      write_line("{\"err\":" + json_string("trevanto-cmd: expected {\"cmd\": NAME, \"args\": {...}}") + "}");
      continue;
    }
    Json args = request.value("args", Json::object());
    size_t before = handle.opened().size();
    auto outcome = app::call_and_wait(dispatcher, handle, request["cmd"].get<std::string>(), std::move(args));
    auto opened = handle.opened();
    for (size_t i = before; i < opened.size(); ++i) std::fprintf(stderr, "opened: %s\n", opened[i].c_str());
    if (outcome.ok)
      write_line("{\"ok\":" + outcome.text + "}");
    else
      write_line("{\"err\":" + json_string(outcome.text) + "}");
  }
  dispatcher.drain();
  // A running job's worker uses the handle: stop it and wait for it before the handle goes.
  if (auto* browser = app::get_browser_state(handle)) {
    browser::cancel_labs_job_for_exit(*browser);
    browser::end_pgc_job_for_exit(*browser);
  }
  browser::wait_for_tasks();
  return 0;
}
