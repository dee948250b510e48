// The program entry: hands the process to run(). The program reads no command line. The test build
// (trevanto-test) runs with the options of its test commands.
#include "platform/run.h"

#if TREVANTO_ALLOW_AUTOMATION
#include "platform/test_commands.h"
#endif

int main() {
#if TREVANTO_ALLOW_AUTOMATION
  trevanto::platform::run(trevanto::platform::test_run_options());
#else
  trevanto::platform::run();
#endif
}
