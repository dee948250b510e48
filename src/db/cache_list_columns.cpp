/*
 * Collects cache records column by column and writes them out as one binary part. The constructor
 * makes one column per entry of cache_fields(), add() appends a record's value to each of them,
 * and finish() turns them into a JSON header plus a data area and leaves the writer empty. Columns
 * have no names of their own: they are matched to the field table by position, so all three walk
 * that table in the same order. The header text and the data area grow side by side, the header
 * holding the offset of each array as it is stored.
 */
#include "db/cache_list_columns.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "db/cache_fields.h"
#include "util/json.h"

namespace trevanto::db {

namespace {

// Stands for null in a number column. One such value makes number_values() write the whole column
// as float64, as int32 has no NaN.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// Infinity and NaN both become null, so a number column holds finite values and kNull only.
double number_of(double value) { return std::isfinite(value) ? value : kNull; }

// The length of valid UTF-8 `text` in UTF-16 units.
std::uint32_t utf16_length(std::string_view text) {
  std::uint32_t units = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing. A lead byte from 0xF0 up starts a four-byte
    // sequence, which takes a surrogate pair: "ä" (two bytes) counts 1, an emoji of four bytes
    // counts 2.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

struct NumberColumn {
  std::vector<double> values;
  void add(double value) { values.push_back(value); }
};

struct FlagColumn {
  // Bytes and not vector<bool>, whose packed bits have no data() for section() to copy from.
  std::vector<std::uint8_t> values;
  void add(bool value) { values.push_back(value ? 1 : 0); }
};

// Strings stored once and referred to by number. Adding "A", "B", "A" and null gives values 1, 2,
// 1, 0, text "AB" and lengths 1, 1. An empty string gets a number and a length of 0, so it stays
// distinct from null.
struct TextColumn {
  struct Hash {
    using is_transparent = void;
    // With the transparent hash and equal_to<>, find() takes the string_view as it is; a
    // std::string is built only for a text that is new.
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  // A text is written once however often it comes, while that pays: a column whose first texts are
  // nearly all different (names, codes) writes each as it comes, unlooked-up.
  static constexpr std::size_t kTrial = 256;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> index;
  std::vector<std::uint32_t> values;  // 0 null, i the (i-1)-th string
  std::string text;
  std::vector<std::uint32_t> lengths;
  std::size_t looked_up = 0;
  std::size_t found = 0;
  bool shares = true;

  void add_null() { values.push_back(0); }
  void add(std::string_view value) {
    if (shares) {
      ++looked_up;
      auto it = index.find(value);
      if (it != index.end()) {
        ++found;
        values.push_back(it->second);
        return;
      }
      // The number this text gets once its length is pushed below; counting from 1 keeps 0 free
      // for null.
      index.emplace(std::string(value), static_cast<std::uint32_t>(lengths.size() + 1));
      // When the 256th lookup is a miss and fewer than 32 lookups were hits, sharing ends. Numbers
      // already given stay valid, since they point into lengths and text and not into the index;
      // later repeats are simply stored again.
      if (looked_up == kTrial && found < kTrial / 8) {
        shares = false;
        // Swapping with an empty map gives the memory back, which clear() need not do for the
        // buckets.
        decltype(index)().swap(index);
      }
    }
    lengths.push_back(utf16_length(value));
    text.append(value);
    // Read after the push above, so the size is the one-based number of the new string.
    values.push_back(static_cast<std::uint32_t>(lengths.size()));
  }
};

using ElementColumn = std::variant<NumberColumn, FlagColumn, TextColumn>;
// The element variant leaves out ListColumn, so lists cannot nest.
struct ElementField {
  const char* key;
  ElementColumn column;
};

// Each record's list of objects: the lengths, and the elements as a table of their own.
struct ListColumn {
  std::vector<std::uint32_t> lengths;
  // The sum of `lengths`, and the number of values in each element column.
  std::size_t count = 0;
  std::vector<ElementField> fields;
};

using Column = std::variant<NumberColumn, FlagColumn, TextColumn, ListColumn>;

// The keys of the lists' elements, in the order of their JSON form (serialize_cache_attributes,
// serialize_recent_logs).
ListColumn attribute_list() { return {{}, 0, {{"attributeId", NumberColumn{}}, {"inc", FlagColumn{}}}}; }
// add_value() fills these fields by index, so a change of order here must be made there too.
ListColumn recent_log_list() {
  return {{}, 0, {{"logType", TextColumn{}}, {"logDate", TextColumn{}}, {"finder", TextColumn{}}}};
}

// Picks the column from the member's type alone. The choice must agree with add_value(), whose
// std::get throws bad_variant_access on another kind.
Column column_for(const CacheMember& member) {
  return std::visit(
      [](auto pointer) -> Column {
        using T = std::remove_cvref_t<decltype(std::declval<CacheRecord&>().*pointer)>;
        if constexpr (std::is_same_v<T, bool>)
          return FlagColumn{};
        else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>)
          return TextColumn{};
        else if constexpr (std::is_same_v<T, std::vector<CacheAttributeSummary>>)
          return attribute_list();
        else if constexpr (std::is_same_v<T, std::vector<RecentLog>>)
          return recent_log_list();
        else
          return NumberColumn{};
      },
      member);
}

// Each call adds one entry to the column, null or empty list included; that keeps entry i of every
// column with record i.
template <typename T>
void add_value(Column& column, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    std::get<FlagColumn>(column).add(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::get<TextColumn>(column).add(value);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (value)
      std::get<TextColumn>(column).add(*value);
    else
      std::get<TextColumn>(column).add_null();
  } else if constexpr (std::is_same_v<T, double>) {
    std::get<NumberColumn>(column).add(number_of(value));
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    std::get<NumberColumn>(column).add(value ? number_of(*value) : kNull);
  } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
    // A double holds integers exactly up to 2^53.
    std::get<NumberColumn>(column).add(value ? static_cast<double>(*value) : kNull);
  } else if constexpr (std::is_same_v<T, std::vector<CacheAttributeSummary>>) {
    auto& list = std::get<ListColumn>(column);
    // Records with 2, 0 and 3 attributes give lengths 2, 0, 3 and a count of 5, from which the
    // elements can be dealt out again.
    list.lengths.push_back(static_cast<std::uint32_t>(value.size()));
    list.count += value.size();
    for (const auto& attribute : value) {
      std::get<NumberColumn>(list.fields[0].column).add(static_cast<double>(attribute.attribute_id));
      std::get<FlagColumn>(list.fields[1].column).add(attribute.inc);
    }
  } else if constexpr (std::is_same_v<T, std::vector<RecentLog>>) {
    auto& list = std::get<ListColumn>(column);
    list.lengths.push_back(static_cast<std::uint32_t>(value.size()));
    list.count += value.size();
    for (const auto& log : value) {
      std::get<TextColumn>(list.fields[0].column).add(log.log_type);
      std::get<TextColumn>(list.fields[1].column).add(log.log_date);
      std::get<TextColumn>(list.fields[2].column).add(log.finder);
    }
  } else {
    // column_for() gives a NumberColumn to types it does not name; this stops the build when such
    // a type is not an integer and has no branch above.
    static_assert(std::is_integral_v<T>);
    std::get<NumberColumn>(column).add(static_cast<double>(value));
  }
}

// The data area and the header's text while a part is written out.
class PartOut {
 public:
  std::string header;

  // The section of `bytes` at the next multiple of 8: "[OFFSET,"
  void section(const void* bytes, std::size_t size) {
    // Rounds up: 5 bytes become 8, while 8 stay 8. bytes() starts the data area at a multiple of 8
    // too, so doubles are aligned within the whole part. The bracket opened below is left for the
    // caller to close with count and width.
    data_.resize((data_.size() + 7) / 8 * 8, '\0');
    fmt::format_to(std::back_inserter(header), "[{},", data_.size());
    data_.append(static_cast<const char*>(bytes), size);
  }
  // An unsigned array in the narrowest width that holds its values: [OFFSET, COUNT, WIDTH]
  void unsigned_values(const std::vector<std::uint32_t>& values) {
    // An empty array keeps 0 here and goes out in one-byte width with a count of 0.
    std::uint32_t top = 0;
    for (auto value : values) top = std::max(top, value);
    if (top <= 0xFF) {
      narrowed<std::uint8_t>(values);
    } else if (top <= 0xFFFF) {
      narrowed<std::uint16_t>(values);
    } else {
      section(values.data(), values.size() * 4);
      fmt::format_to(std::back_inserter(header), "{},4]", values.size());
    }
  }
  void number_values(const std::vector<double>& values) {
    bool small = true;
    for (double value : values) {
      // Written as a negated range test so that NaN, which fails every comparison, counts as not
      // small. Negative zero is refused because int32 would lose its sign. 1, 2, 3 take 12 bytes
      // as int32; 1, 2.5 take 16 as float64.
      if (!(value >= std::numeric_limits<std::int32_t>::min() &&
            value <= std::numeric_limits<std::int32_t>::max() && value == std::trunc(value) &&
            !(value == 0 && std::signbit(value)))) {
        small = false;
        break;
      }
    }
    if (!small) {
      section(values.data(), values.size() * 8);
      fmt::format_to(std::back_inserter(header), "{},8]", values.size());
      return;
    }
    // Converting a double outside the int32 range is undefined, so this relies on the loop above
    // having checked each value.
    std::vector<std::int32_t> integers(values.begin(), values.end());
    section(integers.data(), integers.size() * 4);
    fmt::format_to(std::back_inserter(header), "{},4]", values.size());
  }

  // The part: magic, header length, header, padding, data.
  std::string bytes() const {
    std::string out = "TRVL";
    auto length = static_cast<std::uint32_t>(header.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(header);
    // The stored length leaves this padding out. A header of 13 bytes ends at 4 + 4 + 13 = 21, and
    // the data starts at 24.
    out.resize((out.size() + 7) / 8 * 8, '\0');
    out.append(data_);
    return out;
  }

 private:
  template <typename Narrow>
  void narrowed(const std::vector<std::uint32_t>& values) {
    // Cuts off high bits without a check; the caller picks Narrow by the largest value.
    std::vector<Narrow> narrow(values.begin(), values.end());
    section(narrow.data(), narrow.size() * sizeof(Narrow));
    fmt::format_to(std::back_inserter(header), "{},{}]", values.size(), sizeof(Narrow));
  }

  std::string data_;
};

void write_field(PartOut& out, const char* key, const Column& column);

// Continues a field's object after its key; the caller opens and closes the braces. A list calls
// this again for each of its element columns.
template <typename Kind>
void write_kind(PartOut& out, const Kind& column) {
  if constexpr (std::is_same_v<Kind, NumberColumn>) {
    out.header += R"(,"kind":"number","values":)";
    out.number_values(column.values);
  } else if constexpr (std::is_same_v<Kind, FlagColumn>) {
    out.header += R"(,"kind":"boolean","values":)";
    out.section(column.values.data(), column.values.size());
    fmt::format_to(std::back_inserter(out.header), "{},1]", column.values.size());
  } else if constexpr (std::is_same_v<Kind, TextColumn>) {
    out.header += R"(,"kind":"string","values":)";
    out.unsigned_values(column.values);
    out.header += R"(,"text":)";
    out.section(column.text.data(), column.text.size());
    fmt::format_to(std::back_inserter(out.header), "{}]", column.text.size());
    out.header += R"(,"lengths":)";
    out.unsigned_values(column.lengths);
  } else {
    out.header += R"(,"kind":"list","lengths":)";
    out.unsigned_values(column.lengths);
    fmt::format_to(std::back_inserter(out.header), R"(,"count":{},"fields":[)", column.count);
    for (std::size_t i = 0; i < column.fields.size(); ++i) {
      if (i) out.header += ',';
      out.header += "{\"key\":" + json_string(column.fields[i].key);
      std::visit([&](const auto& element) { write_kind(out, element); }, column.fields[i].column);
      out.header += '}';
    }
    out.header += ']';
  }
}

void write_field(PartOut& out, const char* key, const Column& column) {
  out.header += "{\"key\":" + json_string(key);
  std::visit([&](const auto& kind) { write_kind(out, kind); }, column);
  out.header += '}';
}

}  // namespace

struct CacheListColumns::Columns {
  std::vector<Column> columns;
};

CacheListColumns::CacheListColumns() : columns_(std::make_unique<Columns>()) {
  for (const CacheField& field : cache_fields()) columns_->columns.push_back(column_for(field.member));
}

// Defined here, where Columns is complete, as unique_ptr needs that to delete it. A moved-from
// writer has no columns and must be assigned to before add() or finish().
CacheListColumns::~CacheListColumns() = default;
CacheListColumns::CacheListColumns(CacheListColumns&&) noexcept = default;
CacheListColumns& CacheListColumns::operator=(CacheListColumns&&) noexcept = default;

void CacheListColumns::add(const CacheRecord& record) {
  std::size_t i = 0;
  for (const CacheField& field : cache_fields()) {
    // The visit yields the member pointer with its real type, which selects the branch of
    // add_value() at compile time.
    std::visit([&](auto pointer) { add_value(columns_->columns[i], record.*pointer); }, field.member);
    ++i;
  }
  ++count_;
}

std::string CacheListColumns::finish() {
  PartOut out;
  // Doubled braces are fmt's escape for one; the closing text below is appended unformatted and
  // needs none. Without records the count is 0 and every field still appears, with empty arrays.
  fmt::format_to(std::back_inserter(out.header), R"({{"count":{},"fields":[)", count_);
  std::size_t i = 0;
  for (const CacheField& field : cache_fields()) {
    if (i) out.header += ',';
    write_field(out, field.json, columns_->columns[i]);
    ++i;
  }
  out.header += "]}";
  // Built before the assignment below, which replaces the columns and sets the count back to 0.
  std::string bytes = out.bytes();
  *this = CacheListColumns();
  return bytes;
}

}  // namespace trevanto::db
