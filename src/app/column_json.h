// A binary column form of a JSON array for large answers to the page. Parsing a JSON list of records in
// the page spends its time on repeated key names and on creating every string value again; this form
// writes each key list once and each distinct string once per column, and numbers and flags as typed
// arrays (a column of mostly distinct strings, such as names, keeps them in order instead). The page's bridge
// turns it back into the same values JSON.parse gives of the text (key order, duplicate keys, "__proto__"
// keys, -0 and every number's value).
//
// Layout (native byte order: both ends run on one machine): "TRVC", a uint32 header length, the header
// as JSON text, zero bytes up to a multiple of 8, then the data area. The header:
//   {"n": COUNT, "shapes": [[KEY...]...], "slots": [SLOT...]}
// KEY a key's JSON string as it was written. A slot is one place in the tree of the records (the root
// array's elements, a key of a key list within a slot, the elements of arrays within a slot), and holds
// that place's values in order. Slot 0 holds the root array's COUNT elements. A SLOT:
//   "m": the number of its values; "k": its kind; "d": [OFFSET, COUNT, WIDTH] its values; "f": [OFFSET,
//   COUNT] float64 numbers; "p": [OFFSET, COUNT, 4] uint32 payloads; "t": [OFFSET, BYTES] its strings' UTF-8
//   one after another; "u": [OFFSET, COUNT, WIDTH] the strings' lengths in UTF-16 units; "c": [[SHAPE,
//   FIRST]...] the key lists of its objects, FIRST the slot of the list's first key (the others follow); "e":
//   the slot of its arrays' elements.
// OFFSET counts bytes from the data area's start (a multiple of 8); WIDTH is 1, 2 or 4 bytes. Kinds:
//   "n" every value null                 "b" booleans, d uint8 0/1
//   "i" integers of int32 range, d signed (never -0)
//   "f" numbers or null, d float64, null as NaN (which JSON cannot say)
//   "s" strings or null, d unsigned: 0 null, i the (i-1)-th string of t/u
//   "q" strings or null, the strings of t/u in the order of the values (repeated ones again); d, when
//       there are nulls, uint8: 0 null, 1 the next string
//   "a" arrays, d unsigned lengths       "o" objects, d unsigned index into c (no d when c has one)
//   "x" anything, d uint8 tags: 0 null, 1 false, 2 true, 3 number (next of f), 4 string (next of p, an
//       index into t/u), 5 array (next of p its length), 6 object (next of p an index into c)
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
