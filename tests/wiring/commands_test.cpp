#include "wiring/commands.h"

#include <gtest/gtest.h>

#include "app/dispatcher.h"

namespace trevanto::wiring {
namespace {

// Every subsystem registers its commands once: a name registered twice would stop the start-up.
TEST(Wiring, RegistersEveryCommandOnce) {
  app::Dispatcher dispatcher;
  ASSERT_NO_THROW(register_all_commands(dispatcher));
  EXPECT_TRUE(dispatcher.handles("get_caches"));
  EXPECT_THROW(register_all_commands(dispatcher), Error);
}

}  // namespace
}  // namespace trevanto::wiring
