// Fast substring test over bytes (the first and last needle bytes compared 16 at a time).
#pragma once

#include <string_view>

namespace trevanto::search {

// Whether `needle` occurs in `haystack`; an empty needle always does.
bool contains_bytes(std::string_view haystack, std::string_view needle);

}  // namespace trevanto::search
