#include "import/field_notes.h"

#include "app/app_state.h"
#include "db/progress.h"
#include "db/schema.h"
#include "import/code_lookup.h"
#include "import/import_run.h"
#include "import/sqlite_statement.h"
#include "import/text_input.h"
#include "util/error.h"

#include <fmt/format.h>

#include <array>
#include <unordered_map>
#include <unordered_set>

namespace trevanto::import {

using namespace text;
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxNotFoundCodes = 50;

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
  std::string lower = ascii_lower(log_type);
  for (auto name : kFound)
    if (lower == name) return true;
  return false;
}

bool is_header_name(std::string_view first) {
  static constexpr std::array<std::string_view, 6> kHeader = {"code",    "cache",   "gccode",
                                                               "gc_code", "gc code", "waypoint"};
  std::string lower = ascii_lower(trim_white(first));
  for (auto name : kHeader)
    if (lower == name) return true;
  return false;
}

std::string_view strip_leading_bom_chars(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

}  // namespace

OrderedJson to_json(const FieldNotesImportResult& r) {
  OrderedJson out;
  out["filesProcessed"] = r.files_processed;
  out["entriesRead"] = r.entries_read;
  out["foundUpdated"] = r.found_updated;
  out["alreadyFound"] = r.already_found;
  out["notesSaved"] = r.notes_saved;
  out["otherLogs"] = r.other_logs;
  out["notInDb"] = r.not_in_db;
  out["skipped"] = r.skipped;
  out["notFoundCodes"] = r.not_found_codes;
  out["totalInDb"] = r.total_in_db;
  out["warnings"] = r.warnings;
  return out;
}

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
      if (c != '"') {
        field.push_back(c);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else {
        quoted = false;  // the next character is read outside quotes
      }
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
    std::string_view first = strip_leading_bom_chars(trim_white(fields.front()));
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
    entry.code = ascii_upper(first);
    entry.raw_date = std::string(trim_white(fields[1]));
    entry.date = leading_date(entry.raw_date);
    entry.log_type = std::string(trim_white(fields[2]));
    if (entry.log_type.empty()) {
      parse.warnings.push_back(fmt::format("Zeile {}: Log-Typ fehlt für {}.", number, entry.code));
      ++parse.skipped;
      continue;
    }
    if (fields.size() > 3) {
      std::string comment = fields[3];
      for (std::size_t k = 4; k < fields.size(); ++k) comment.append(",").append(fields[k]);
      entry.text = std::string(trim_white(comment));
    }
    entry.is_found = is_found_type(entry.log_type);
    if (!entry.text.empty()) {
      const std::string& date_key = entry.raw_date.empty() ? std::string("undated") : entry.raw_date;
      std::string id = fmt::format("fieldnote:{}:{}:{}", entry.code, date_key, ascii_lower(entry.log_type));
      unsigned uses = ++log_id_uses[id];
      entry.log_id = uses == 1 ? id : fmt::format("{}:{}", id, uses);
    }
    parse.entries.push_back(std::move(entry));
  }
  return parse;
}

void apply_field_notes(sqlite3* db, const std::vector<FieldNoteEntry>& entries, FieldNotesImportResult& result) {
  auto fail_db = [&]() -> void { throw Error(db_error(db)); };
  CodeLookup codes = load_code_lookup(db);

  Statement lookup, found_update, log_upsert;
  if (!lookup.prepare(db, "SELECT found, found_date FROM caches WHERE id = ?1")) fail_db();
  if (!found_update.prepare(db, "UPDATE caches SET found = 1, found_date = COALESCE(?2, found_date) WHERE id = ?1"))
    fail_db();
  if (!log_upsert.prepare(db,
                          "INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, finder_id, text, "
                          "encoded) VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, 0) ON CONFLICT(log_id) DO UPDATE SET "
                          "log_date = excluded.log_date, log_type = excluded.log_type, text = excluded.text"))
    fail_db();

  std::unordered_set<std::string> missing;
  for (const auto& entry : entries) {
    const CodeLookup::Cache* cache = codes.find(entry.code);
    if (!cache) {
      ++result.not_in_db;
      if (missing.insert(entry.code).second && result.not_found_codes.size() < kMaxNotFoundCodes)
        result.not_found_codes.push_back(entry.code);
      continue;
    }
    if (entry.is_found) {
      lookup.reset();
      lookup.bind_int64(1, cache->id);
      int rc = lookup.step();
      if (rc != SQLITE_ROW) fail_db();
      bool found = lookup.column_int64(0) != 0;
      bool has_date = lookup.column_type(1) == SQLITE_TEXT && !is_blank(lookup.column_text(1));
      lookup.reset();
      if (found && (has_date || !entry.date)) {
        ++result.already_found;
      } else {
        found_update.reset();
        found_update.bind_int64(1, cache->id);
        found_update.bind_optional_text(2, entry.date);
        if (found_update.step() != SQLITE_DONE) fail_db();
        ++(found ? result.already_found : result.found_updated);
      }
    } else {
      ++result.other_logs;
    }
    if (entry.text.empty()) continue;
    log_upsert.reset();
    log_upsert.bind_text(1, entry.log_id);
    log_upsert.bind_text(2, cache->gc_code);
    log_upsert.bind_text(3, entry.date ? *entry.date : (entry.raw_date.empty() ? "undated" : entry.raw_date));
    log_upsert.bind_text(4, entry.log_type);
    log_upsert.bind_text(5, "Field Note");
    log_upsert.bind_text(6, entry.text);
    if (log_upsert.step() != SQLITE_DONE) fail_db();
    ++result.notes_saved;
  }
}

FieldNotesImportResult run_field_notes_import(app::AppHandle& app, const std::vector<std::string>& paths) {
  db::ProgressReporter progress(app, db::kProgressImport);
  FieldNotesImportResult result;
  std::vector<FieldNoteEntry> entries;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string label = file_label(paths[i], "Field Notes");
    db::emit_transfer_progress(progress, "reading", 0, 0, label, i + 1, paths.size());
    std::string error;
    auto bytes = read_file_bytes(paths[i], error);
    if (!bytes) {
      result.warnings.push_back(
          fmt::format("{}: Field-Notes-Datei konnte nicht gelesen werden: {}", label, error));
      continue;
    }
    FieldNotesParse parse = parse_field_notes(split_field_note_records(decode_field_notes_bytes(*bytes)));
    for (auto& entry : parse.entries) entries.push_back(std::move(entry));
    for (auto& warning : parse.warnings) result.warnings.push_back(std::move(warning));
    result.skipped += parse.skipped;
    ++result.files_processed;
  }

  app::AppState& state = app_state_of(app);
  std::lock_guard lock(state.mutex);
  db::emit_transfer_progress(progress, "saving", 0, entries.size(), "Field Notes");
  sqlite3* db = require_connection(state.record);
  {
    ImportTransaction transaction(db, "Transaktion konnte nicht gestartet werden: {}");
    apply_field_notes(db, entries, result);
    transaction.commit("Transaktion konnte nicht abgeschlossen werden: {}");
  }
  result.total_in_db = db::count_caches(state.record);
  result.entries_read = entries.size();
  db::emit_transfer_progress(progress, "saving", entries.size(), entries.size(), "Field Notes");
  return result;
}

}  // namespace trevanto::import
