#include "platform/bridge_script.h"

#include <stdexcept>

#include "app/paths.h"
#include "bridge_script_text.h"
#include "util/json.h"

namespace trevanto::platform {

namespace {

// Replaces the quoted placeholder `name` of the built script with `value` as a JSON string.
void put_value(std::string& script, std::string_view name, const std::string& value) {
  std::size_t at = script.find(name);
  if (at == std::string::npos || at == 0 || at + name.size() >= script.size() ||
      script[at - 1] != script[at + name.size()])
    throw std::logic_error("the bridge script lacks " + std::string(name));
  script.replace(at - 1, name.size() + 2, json_string(value));
}

}  // namespace

std::string bridge_script(std::string_view label) {
  std::string script(kBridgeScriptText);
  put_value(script, "__TRVN_LABEL__", std::string(label));
  put_value(script, "__TRVN_VERSION__", app::kAppVersion);
  return script;
}

}  // namespace trevanto::platform
