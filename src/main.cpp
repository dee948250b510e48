// The program entry: hands the process to run(). The program reads no command line.
#include "platform/run.h"

#if TREVANTO_ALLOW_AUTOMATION
#include "platform/test_commands.h"
#include "update/update_check.h"
#endif

int main() {
  trevanto::platform::RunOptions options;
#if TREVANTO_ALLOW_AUTOMATION
  options.allow_automation = true;
  options.extra_commands = trevanto::platform::register_test_commands;
  trevanto::update::set_update_server(trevanto::update::update_server_from_environment());
#endif
  trevanto::platform::run(options);
}
