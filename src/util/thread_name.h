// Thread names as the application knows them. The kernel keeps only 15 bytes of a name, so the full name
// is also kept per thread for the error log's fatal-error entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trevanto::util {

// Names the calling thread (the kernel gets the first 15 bytes).
void set_thread_name(std::string_view name);

// The name given by set_thread_name on this thread, if any.
std::optional<std::string> own_thread_name();

}  // namespace trevanto::util
