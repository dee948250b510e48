// Readable names for parameterised test cases: ctest prints them instead of the bytes of the case.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace trevanto::testing {

// The letters and digits of `label` joined by single underscores, then the case's index, which keeps
// names unique where two labels fold to the same text.
inline std::string case_name(std::string_view label, std::size_t index) {
  std::string name;
  for (char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name.push_back(c);
    } else if (!name.empty() && name.back() != '_') {
      name.push_back('_');
    }
  }
  if (!name.empty() && name.back() != '_') name.push_back('_');
  return name + std::to_string(index);
}

}  // namespace trevanto::testing
