#include "util/thread_name.h"

#include <pthread.h>

namespace trevanto::util {

namespace {
thread_local std::optional<std::string> t_name;
}

void set_thread_name(std::string_view name) {
  t_name = std::string(name);
  std::string kernel_name(name.substr(0, 15));
  pthread_setname_np(pthread_self(), kernel_name.c_str());
}

std::optional<std::string> own_thread_name() { return t_name; }

}  // namespace trevanto::util
