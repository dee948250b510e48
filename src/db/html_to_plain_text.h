// Turns description HTML into the lower-case plain text that the description index holds: tags removed,
// a few entities decoded, Unicode lower case, white space folded to single blanks with one at each end.
#pragma once

#include <string>
#include <string_view>

namespace trevanto::search {

// A pure function of its input; the result does not depend on the process locale.
std::string html_to_plain_text(std::string_view html);

}  // namespace trevanto::search
