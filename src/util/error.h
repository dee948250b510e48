// The error a command body throws: carries the German text the page receives.
#pragma once

#include <fmt/format.h>

#include <stdexcept>
#include <string>

namespace trevanto {

class Error : public std::runtime_error {
 public:
  explicit Error(std::string text) : std::runtime_error(std::move(text)) {}
  const char* text() const noexcept { return what(); }
};

// Throws an Error with a formatted text: fail("Datei '{}' fehlt.", path).
template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> format, Args&&... args) {
  throw Error(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace trevanto
