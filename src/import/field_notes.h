// Field-notes files (geocache_visits.txt, a geocacher's visit list): decoding, record splitting and the
// interpretation of each line as an entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanto::import {

// One accepted line of a field-notes file.
struct FieldNoteEntry {
  std::string code;                 // ASCII upper case
  std::string raw_date;             // second column, trimmed, may be empty
  std::string log_type;             // third column, trimmed, never empty
  std::string text;                 // comment, trimmed, may be empty
  std::optional<std::string> date;  // YYYY-MM-DD when the raw date begins with one
  bool is_found = false;
  std::string log_id;  // the log this entry writes; set for entries with a comment
};

struct FieldNotesParse {
  std::vector<FieldNoteEntry> entries;
  std::uint64_t skipped = 0;
  std::vector<std::string> warnings;
};

// File bytes to text: UTF-16 LE/BE (with or without byte-order mark; without one, told by the zero bytes
// of the first two ASCII characters), UTF-8 (with or without), else Windows-1252.
std::string decode_field_notes_bytes(std::string_view bytes);

// Comma-separated records with double-quote quoting; records of blank fields only are dropped.
std::vector<std::vector<std::string>> split_field_note_records(std::string_view text);

// Records to entries, with the per-line warnings ("Zeile N: …"). Gives each commented entry its log id;
// repeats of the same id within the records get ":2", ":3", … appended.
FieldNotesParse parse_field_notes(const std::vector<std::vector<std::string>>& records);

}  // namespace trevanto::import
