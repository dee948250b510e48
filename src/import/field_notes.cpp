#include "import/field_notes.h"

#include <fmt/format.h>

#include <array>
#include <unordered_map>

#include "import/text_input.h"
#include "util/utf8_text.h"

namespace trevanto::import {

using namespace text;
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) { return bytes.starts_with(prefix); }

bool is_code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// YYYY-MM-DD at the start of the raw date (no calendar check).
std::optional<std::string> leading_date(std::string_view raw) {
  if (raw.size() < 10) return std::nullopt;
  for (std::size_t i = 0; i < 10; ++i) {
    bool ok = (i == 4 || i == 7) ? raw[i] == '-' : is_digit(raw[i]);
    if (!ok) return std::nullopt;
  }
  return std::string(raw.substr(0, 10));
}

bool is_found_type(std::string_view log_type) {
  static constexpr std::array<std::string_view, 5> kFound = {"found", "found it", "attended", "gefunden",
                                                             "webcam photo taken"};
  std::string lower = util::ascii_lower(log_type);
  for (auto name : kFound)
    if (lower == name) return true;
  return false;
}

bool is_header_name(std::string_view first) {
  static constexpr std::array<std::string_view, 6> kHeader = {"code",    "cache",   "gccode",
                                                              "gc_code", "gc code", "waypoint"};
  std::string lower = util::ascii_lower(util::trim_unicode(first));
  for (auto name : kHeader)
    if (lower == name) return true;
  return false;
}

std::string_view strip_leading_bom_chars(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

}  // namespace

std::string decode_field_notes_bytes(std::string_view bytes) {
  if (starts_with_bytes(bytes, "\xFF\xFE")) return decode_utf16_lossy(bytes.substr(2), true);
  if (starts_with_bytes(bytes, "\xFE\xFF")) return decode_utf16_lossy(bytes.substr(2), false);
  if (starts_with_bytes(bytes, kByteOrderMark)) return decode_utf8_lossy(bytes.substr(3));
  if (bytes.size() >= 4 && bytes[0] != 0 && bytes[1] == 0 && bytes[2] != 0 && bytes[3] == 0)
    return decode_utf16_lossy(bytes, true);
  if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] != 0 && bytes[2] == 0 && bytes[3] != 0)
    return decode_utf16_lossy(bytes, false);
  return decode_utf8_or_single_byte(bytes);
}

std::vector<std::vector<std::string>> split_field_note_records(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;

  auto end_record = [&] {
    bool keep = false;
    for (const auto& f : record) keep = keep || !is_blank(f);
    if (keep) records.push_back(std::move(record));
    record.clear();
  };
  auto end_field = [&] {
    record.push_back(std::move(field));
    field.clear();
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      quoted = read_quoted_char(text, i, field);  // after the closing quote, read outside quotes
      continue;
    }
    switch (c) {
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        [[fallthrough]];
      case '\n':
        end_field();
        end_record();
        break;
      case ',':
        end_field();
        break;
      case '"':
        if (is_blank(field)) {
          field.clear();
          quoted = true;
        } else {
          field.push_back(c);
        }
        break;
      default:
        field.push_back(c);
    }
  }
  if (!field.empty() || !record.empty()) end_field();
  end_record();
  return records;
}

FieldNotesParse parse_field_notes(const std::vector<std::vector<std::string>>& records) {
  FieldNotesParse parse;
  std::unordered_map<std::string, unsigned> log_id_uses;
  std::size_t number = 0;
  for (const auto& fields : records) {
    ++number;
    std::string_view first = strip_leading_bom_chars(util::trim_unicode(fields.front()));
    if (first.empty() || first.front() == '#') continue;
    if (number == 1 && is_header_name(first)) continue;
    if (fields.size() < 3) {
      parse.warnings.push_back(fmt::format("Zeile {}: Zu wenige Spalten ({}).", number, fields.size()));
      ++parse.skipped;
      continue;
    }
    bool valid_code = true;
    for (char c : first) valid_code = valid_code && is_code_char(c);
    if (!valid_code) {
      parse.warnings.push_back(fmt::format("Zeile {}: Ungültiger Cache-Code '{}'.", number, first));
      ++parse.skipped;
      continue;
    }
    FieldNoteEntry entry;
    entry.code = util::ascii_upper(first);
    entry.raw_date = std::string(util::trim_unicode(fields[1]));
    entry.date = leading_date(entry.raw_date);
    entry.log_type = std::string(util::trim_unicode(fields[2]));
    if (entry.log_type.empty()) {
      parse.warnings.push_back(fmt::format("Zeile {}: Log-Typ fehlt für {}.", number, entry.code));
      ++parse.skipped;
      continue;
    }
    if (fields.size() > 3) {
      std::string comment = fields[3];
      for (std::size_t k = 4; k < fields.size(); ++k) comment.append(",").append(fields[k]);
      entry.text = std::string(util::trim_unicode(comment));
    }
    entry.is_found = is_found_type(entry.log_type);
    if (!entry.text.empty()) {
      const std::string& date_key = entry.raw_date.empty() ? std::string("undated") : entry.raw_date;
      std::string id =
          fmt::format("fieldnote:{}:{}:{}", entry.code, date_key, util::ascii_lower(entry.log_type));
      unsigned uses = ++log_id_uses[id];
      entry.log_id = uses == 1 ? id : fmt::format("{}:{}", id, uses);
    }
    parse.entries.push_back(std::move(entry));
  }
  return parse;
}

}  // namespace trevanto::import
