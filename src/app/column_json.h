// A binary column form of a JSON array for large answers to the page. Parsing a JSON list of records in
// the page spends its time on repeated key names and on creating every string value again; this form
// writes each key list once and each distinct string once per column, and numbers and flags as typed
// arrays (a column of mostly distinct strings, such as names, keeps them in order instead). The page's
// reader (ui/src/lib/bridgeColumns.ts) turns it back into the same values JSON.parse gives of the text
// (key order, duplicate keys, "__proto__" keys, -0 and every number's value).
//
// Layout (native byte order: both ends run on one machine): "TRVC", a uint32 header length, the header
// as JSON text, zero bytes up to a multiple of 8, then the data area. The header:
//   {"count": COUNT, "keyLists": [[KEY...]...], "columns": [COLUMN...]}
// KEY a key's JSON string as it was written. A column holds the values of one position in the tree of the
// records in order: the root array's elements (column 0, COUNT values), the values of one key of a key
// list within a column, or the elements of the arrays within a column. Key lists that share their first
// keys share those keys' columns. A COLUMN:
//   "count": the number of its values; "kind": its kind; "values": [OFFSET, COUNT, WIDTH]; "numbers":
//   [OFFSET, COUNT] float64 numbers; "payloads": [OFFSET, COUNT, 4] uint32; "text": [OFFSET, BYTES] its
//   strings' UTF-8 one after another; "lengths": [OFFSET, COUNT, WIDTH] the strings' lengths in UTF-16
//   units; "objects": [[KEY_LIST, [COLUMN_OF_EACH_KEY...]]...] the key lists of its objects; "elements":
//   the column of its arrays' elements.
// OFFSET counts bytes from the data area's start (a multiple of 8); WIDTH is 1, 2 or 4 bytes. Kinds:
//   "null" every value null            "boolean" values uint8 0/1
//   "integer" integers of int32 range, values signed (never -0)
//   "number" numbers or null, values float64, null as NaN (which JSON cannot say)
//   "string" strings or null, values unsigned: 0 null, i the (i-1)-th string of text/lengths
//   "stringsInOrder" strings or null, the strings in the order of the values (repeated ones again);
//       values, when there are nulls, uint8: 0 null, 1 the next string
//   "array" arrays, values unsigned lengths   "object" objects, values an index into objects (none with one)
//   "mixed" anything, values uint8 tags: 0 null, 1 false, 2 true, 3 number (next of numbers), 4 string
//       (next of payloads, an index into the strings), 5 array (next of payloads its length), 6 object
//       (next of payloads an index into objects)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trevanto::app {

// The content type of a part served in the column form.
inline constexpr const char* kColumnsContentType = "application/vnd.trevanto.columns";

// The column form of the array whose elements are `elements` (JSON values separated by commas, as a
// part of a cut answer holds them; empty for no element). None when the text is no well-formed JSON,
// nests deeper than 512 levels, or holds what the form does not carry (invalid UTF-8, a lone UTF-16
// surrogate escape): such a part travels as JSON.
std::optional<std::string> column_json_elements(std::string_view elements);

}  // namespace trevanto::app
