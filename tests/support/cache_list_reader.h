// A reader of the cache list's column form (db/cache_list_columns.h) for the tests: the records as the
// page's reader gives them, as JSON values.
#pragma once

#include <string_view>

#include "util/json.h"

namespace trevanto::testing {

// The part's records; throws std::runtime_error when the bytes are no part of the form.
OrderedJson read_cache_list_columns(std::string_view bytes);

}  // namespace trevanto::testing
