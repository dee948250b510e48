// The reference reader of the column form (app/column_json.h), for the tests: the array it stands for,
// as the page reads it (every number a double).
#pragma once

#include <string_view>

#include "util/json.h"

namespace trevanto::testing {

// Throws std::runtime_error on bytes that are no column form.
OrderedJson read_column_json(std::string_view bytes);

}  // namespace trevanto::testing
