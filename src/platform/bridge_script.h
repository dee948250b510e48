// The script injected at document start into every app view: window.__TRVN__, the native alert and
// confirm boxes, and the link-click rule.
#pragma once

#include <string>
#include <string_view>

namespace trevanto::platform {

std::string bridge_script(std::string_view label);

}  // namespace trevanto::platform
