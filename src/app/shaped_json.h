// A compact form of JSON for large answers to the page: most of a list of records is its repeated key
// names, which this form writes once. Every object becomes an array of its values followed by the
// 1-based number of its key list (its shape), every array its elements followed by 0; scalars stay as
// they are, byte for byte. The page's bridge turns it back into the same values JSON.parse gives
// (key order, duplicate keys, numbers and strings included).
//
// A shaped text is `[VALUE,SHAPES]`: SHAPES the key lists in order of first use, each as an array of the
// keys' JSON strings as they were written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace trevanto::app {

// The shaped form of one JSON value; none when `json` is no well-formed JSON text (or nests deeper than
// the form allows), which then travels as it is.
std::optional<std::string> shape_json(std::string_view json);

// The shaped form of the array whose elements are `elements` (JSON values separated by commas, as a part
// of a cut answer holds them; empty for no element).
std::optional<std::string> shape_json_elements(std::string_view elements);

// The value a shaped text stands for, as the page reads it. Throws on a text that is no shaped form.
OrderedJson unshape_json(std::string_view shaped);

}  // namespace trevanto::app
