/*
 * Turns the bytes of a CSV file into typed rows in a fixed order: decode to UTF-8, drop a
 * byte-order mark, choose the delimiter, split into rows of strings, find the columns, convert the
 * data rows. parse_project_gc_csv runs that chain, and no state is kept between calls. A file
 * without data or without a code column ends in an exception, while a single unusable row is
 * counted and passed over. A cell missing from a short row counts as absent, not as an error.
 */
#include "import/project_gc_csv.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "import/text_input.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::import {

using namespace text;
namespace {

constexpr std::string_view kNoData = "Die CSV-Datei enthält keine Daten.";
constexpr std::string_view kNoCodeColumn =
    "Keine gültige Project-GC-CSV erkannt: Spalte „GC-Code“ wurde in der Kopfzeile nicht gefunden.";
// Least width for the fixed column positions: the highest one used is 29, so a row of 30 cells
// holds them.
constexpr std::size_t kWideLayoutColumns = 30;

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Also true for a row without cells; an empty line arrives here as a row with one empty cell.
bool row_is_blank(const CsvRow& row) {
  for (const auto& cell : row)
    if (!is_blank(cell)) return false;
  return true;
}

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  // The comparison is exact, so callers fold the case first: lower for header names, upper for
  // truth values.
  for (auto n : names)
    if (name == n) return true;
  return false;
}

std::string header_name(std::string_view cell) {
  // A quote after a leading space is not at the start of its field, so the splitter keeps it as
  // text. The cell ` "GC-Code"` still has its quotes here and becomes gc-code.
  std::string_view name = util::trim_unicode(cell);
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  return util::ascii_lower(util::trim_unicode(name));
}

// The header-less export: a code such as GC12ABC in the third column.
bool looks_like_code(std::string_view cell) {
  std::string code = util::ascii_upper(util::trim_unicode(cell));
  // The prefix and the length bounds keep ordinary header words from passing as a code.
  if (!code.starts_with("GC") || code.size() < 3 || code.size() > 16) return false;
  for (char c : code)
    if (!is_ascii_alnum(c)) return false;
  return true;
}

// Columns found by name take precedence; a fixed position fills only what the header did not name.
void set_wide_defaults(ProjectGcColumns& columns) {
  if (!columns.favorite_points) columns.favorite_points = 24;
  if (!columns.archived) columns.archived = 27;
  if (!columns.disabled) columns.disabled = 29;
  if (!columns.found) columns.found = 0;
}

std::optional<std::int64_t> parse_favorite_points(std::string_view cell) {
  // Inner white space goes too, so a grouped "1 234" reads as 1234. "1.234" gives nullopt, because
  // the number stops at the dot, before the end of the text.
  std::string digits = remove_white(util::trim_unicode(cell));
  std::string_view text = digits;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  // "+-5" is already refused as negative, but "+-0" parses as 0 and is caught only here.
  if (text.front() == '-' && digits.front() == '+') return std::nullopt;  // "+-5"
  return value;
}

// Null both for a column the layout lacks and for a row too short to reach it, so callers treat
// the two alike.
const std::string* cell_at(const CsvRow& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.size()) return nullptr;
  return &row[*column];
}

bool flag_at(const CsvRow& row, std::optional<std::size_t> column) {
  const std::string* cell = cell_at(row, column);
  return cell && parse_csv_bool(*cell);
}

}  // namespace

// Counts separators outside quotes and stops at the first line break after one was seen, so
// leading lines with neither are passed over. `a;b,c;d` has two semicolons to one comma and gives
// ';'; a tie gives ','.
char detect_csv_delimiter(std::string_view text) {
  std::size_t commas = 0, semicolons = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"')
          ++i;
        else
          quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      ++commas;
    } else if (c == ';') {
      ++semicolons;
    } else if ((c == '\r' || c == '\n') && (commas > 0 || semicolons > 0)) {
      break;
    }
  }
  return semicolons > commas ? ';' : ',';
}

std::vector<CsvRow> split_csv_rows(std::string_view text, char delimiter) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  // `started` is set by an opening quote or the first character. A quote opens quoting only before
  // that, so the field 5"x keeps its quote as text.
  bool quoted = false, started = false;

  auto end_field = [&] {
    row.push_back(std::move(field));
    // A moved-from string has unspecified content, so it is emptied before the next field.
    field.clear();
    started = false;
  };
  auto end_row = [&] {
    end_field();
    rows.push_back(std::move(row));
    row.clear();
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      quoted = read_quoted_char(text, i,
                                field);  // after the closing quote, read outside quotes, in the same field
      continue;
    }
    if (c == '"' && !started) {
      quoted = true;
      started = true;
    } else if (c == delimiter) {
      end_field();
    } else if (c == '\n') {
      end_row();
    } else if (c == '\r') {
      // CR LF is one line break; a lone CR ends the row as well.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else {
      started = true;
      field.push_back(c);
    }
  }
  // The last line may lack a line break. Text that ends with one leaves both empty here and adds
  // no extra row.
  if (!field.empty() || !row.empty()) end_row();
  return rows;
}

ProjectGcLayout find_project_gc_columns(const std::vector<CsvRow>& rows) {
  static constexpr std::array<std::string_view, 4> kCode = {"code", "gccode", "gc-code", "gc code"};
  static constexpr std::array<std::string_view, 5> kFavorites = {"fp", "fav", "favorites", "favoritenpunkte",
                                                                 "favorite points"};
  static constexpr std::array<std::string_view, 3> kArchived = {"archived", "archiviert", "archivierte"};
  static constexpr std::array<std::string_view, 3> kDisabled = {"disabled", "deaktiviert", "deaktivierte"};
  static constexpr std::array<std::string_view, 2> kFound = {"found", "gefunden"};

  std::size_t header_index = 0;
  while (header_index < rows.size() && row_is_blank(rows[header_index])) ++header_index;
  if (header_index == rows.size()) throw Error(std::string(kNoData));
  const CsvRow& header = rows[header_index];

  ProjectGcLayout layout;
  ProjectGcColumns& columns = layout.columns;
  std::optional<std::size_t> code;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string name = header_name(header[i]);
    // When a name occurs twice, the first column wins.
    if (!code && one_of(name, kCode)) code = i;
    if (!columns.favorite_points && one_of(name, kFavorites)) columns.favorite_points = i;
    if (!columns.archived && one_of(name, kArchived)) columns.archived = i;
    if (!columns.disabled && one_of(name, kDisabled)) columns.disabled = i;
    if (!columns.found && one_of(name, kFound)) columns.found = i;
  }
  bool wide = header.size() >= kWideLayoutColumns;
  if (code) {
    columns.code = *code;
    // A narrow header leaves unnamed columns unset; their values then stay absent or false in the
    // rows.
    if (wide) set_wide_defaults(columns);
    layout.first_data_row = header_index + 1;
    return layout;
  }
  // `wide` is tested first, which guarantees that header[2] exists.
  if (!wide || !looks_like_code(header[2])) throw Error(std::string(kNoCodeColumn));
  columns = ProjectGcColumns{2, 24, 27, 29, 0};
  // Without a header, the row just tested is itself data and must be read again.
  layout.first_data_row = header_index;
  return layout;
}

bool parse_csv_bool(std::string_view cell) {
  static constexpr std::array<std::string_view, 7> kTrue = {"1", "J", "Y", "JA", "YES", "TRUE", "WAHR"};
  return one_of(util::ascii_upper(util::trim_unicode(cell)), kTrue);
}

std::optional<ProjectGcRow> parse_project_gc_row(const CsvRow& row, const ProjectGcColumns& columns) {
  const std::string* code_cell = cell_at(row, columns.code);
  if (!code_cell) return std::nullopt;
  ProjectGcRow out;
  out.code = util::ascii_upper(util::trim_unicode(*code_cell));
  // Looser than the header-less detection: up to 20 bytes, '-' and '_' allowed, no "GC" prefix
  // needed.
  if (out.code.empty() || out.code.size() > 20) return std::nullopt;
  for (char c : out.code)
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return std::nullopt;
  // Unreadable favourite points leave the value unset but do not reject the row.
  if (const std::string* fp = cell_at(row, columns.favorite_points))
    out.favorite_points = parse_favorite_points(*fp);
  out.archived = flag_at(row, columns.archived);
  out.disabled = flag_at(row, columns.disabled);
  out.found = flag_at(row, columns.found);
  return out;
}

ProjectGcParse parse_project_gc_csv(std::string_view bytes) {
  std::string text = decode_utf8_or_single_byte(bytes);
  std::string_view body = text;
  // The mark is valid UTF-8 and survives decoding; left in place it would become part of the first
  // header cell.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  auto rows = split_csv_rows(body, detect_csv_delimiter(body));
  ProjectGcLayout layout = find_project_gc_columns(rows);
  ProjectGcParse parse;
  for (std::size_t i = layout.first_data_row; i < rows.size(); ++i) {
    // Blank rows do not count as skipped.
    if (row_is_blank(rows[i])) continue;
    auto row = parse_project_gc_row(rows[i], layout.columns);
    if (row)
      parse.rows.push_back(std::move(*row));
    else
      ++parse.skipped;
  }
  return parse;
}

}  // namespace trevanto::import
