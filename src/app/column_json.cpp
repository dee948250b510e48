#include "app/column_json.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

#include "util/utf8_text.h"

namespace trevanto::app {

namespace {

constexpr int kMaxDepth = 512;
constexpr std::string_view kMagic = "TRVC";

enum Tag : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Key lists as a tree of keys: a node is the list of keys on its path from the root (the empty list).
class KeyLists {
 public:
  KeyLists() { nodes_.push_back(Node{}); }

  // The node of `node`'s list followed by `key` (a key's JSON string as written).
  std::uint32_t child(std::uint32_t node, std::string_view key) {
    Node& at = nodes_[node];
    if (at.last_child && at.last_key == key) return at.last_child;
    auto [it, added] = edges_.try_emplace(Edge{node, key}, static_cast<std::uint32_t>(nodes_.size()));
    if (added) nodes_.push_back(Node{node, key});
    Node& again = nodes_[node];  // the vector may have grown
    again.last_key = key;
    again.last_child = it->second;
    return it->second;
  }

  // The 0-based number of the node's list, given on its first use.
  std::uint32_t id(std::uint32_t node) {
    Node& at = nodes_[node];
    if (!at.id) {
      used_.push_back(node);
      at.id = static_cast<std::uint32_t>(used_.size());
    }
    return at.id - 1;
  }

  // The nodes of list `id`'s keys, first key first.
  std::vector<std::uint32_t> path(std::uint32_t id) const {
    std::vector<std::uint32_t> nodes;
    for (std::uint32_t node = used_[id]; node != 0; node = nodes_[node].parent) nodes.push_back(node);
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
  }

  void write(std::string& out) const {
    out.push_back('[');
    for (std::uint32_t i = 0; i < used_.size(); ++i) {
      if (i) out.push_back(',');
      out.push_back('[');
      bool first = true;
      for (std::uint32_t node : path(i)) {
        if (!first) out.push_back(',');
        first = false;
        out.append(nodes_[node].key);
      }
      out.push_back(']');
    }
    out.push_back(']');
  }

  // The column of the values of the node's last key within column `parent`, cached on the node.
  std::uint32_t& cached_column(std::uint32_t node, std::uint32_t parent) {
    Node& at = nodes_[node];
    if (at.column_parent != parent) {
      at.column_parent = parent;
      at.column = 0;
    }
    return at.column;
  }

 private:
  struct Node {
    std::uint32_t parent = 0;
    std::string_view key;
    std::uint32_t id = 0;
    std::string_view last_key;  // the last edge taken from here, checked before the table
    std::uint32_t last_child = 0;
    std::uint32_t column_parent = 0;
    std::uint32_t column = 0;
  };
  struct Edge {
    std::uint32_t node;
    std::string_view key;
    bool operator==(const Edge&) const = default;
  };
  struct EdgeHash {
    std::size_t operator()(const Edge& e) const { return std::hash<std::string_view>{}(e.key) * 31 + e.node; }
  };
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> used_;
  std::unordered_map<Edge, std::uint32_t, EdgeHash> edges_;
};

// A column's strings are written once each while that saves much: a column whose first values are mostly
// distinct (names, codes) keeps its strings in the order of its values instead, without looking them up.
constexpr std::size_t kDistinctProbe = 1024;

// The values of one column in the tree, in order, before their kind is chosen.
struct Column {
  std::vector<std::uint8_t> tags;
  std::vector<double> numbers;
  std::vector<std::uint32_t> payloads;  // a string's number, an array's length, an object's index into lists
  std::string text;                     // the strings' UTF-8, one after another
  std::vector<std::uint32_t> units;     // their lengths in UTF-16 units
  std::vector<std::uint32_t> starts;    // their offsets in text (while distinct)
  std::vector<std::uint64_t> table;     // distinct strings by hash: (hash << 32 | number + 1), 0 free
  bool in_order = false;                // strings in the order of the values, repeated ones again
  std::vector<std::uint32_t> lists;     // the key lists of its objects
  std::unordered_map<std::uint32_t, std::uint32_t> list_numbers;  // a key list's index in lists
  std::uint32_t last_list = 0;
  std::uint32_t element = 0;  // the column of its arrays' elements (0: none; column 0 is the root)

  std::uint32_t add(std::string_view content, std::uint32_t length) {
    if (!in_order) starts.push_back(static_cast<std::uint32_t>(text.size()));
    text.append(content);
    units.push_back(length);
    return static_cast<std::uint32_t>(units.size() - 1);
  }
  std::string_view string_at(std::uint32_t number) const {
    std::size_t end = number + 1 < starts.size() ? starts[number + 1] : text.size();
    return std::string_view(text).substr(starts[number], end - starts[number]);
  }

  // The string's number: the number of its first use while strings are distinct, else the next one.
  std::uint32_t intern(std::string_view content, std::uint32_t length) {
    if (in_order) return add(content, length);
    if (payloads.size() == kDistinctProbe && units.size() * 2 > kDistinctProbe) {
      keep_in_order();
      return add(content, length);
    }
    if (units.size() * 2 >= table.size()) grow();
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(content));
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      std::uint64_t entry = table[at];
      if (!entry) {
        std::uint32_t number = add(content, length);
        table[at] = std::uint64_t{hash} << 32 | (number + 1);
        return number;
      }
      if (entry >> 32 == hash && string_at(static_cast<std::uint32_t>(entry) - 1) == content)
        return static_cast<std::uint32_t>(entry) - 1;
    }
  }
  void grow() {
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, table.size() * 2));
    old.swap(table);
    const std::size_t mask = table.size() - 1;
    for (std::uint64_t entry : old) {
      if (!entry) continue;
      std::size_t at = (entry >> 32) & mask;
      while (table[at]) at = (at + 1) & mask;
      table[at] = entry;
    }
  }
  // From distinct strings to strings in the order of the values so far.
  void keep_in_order() {
    std::string ordered;
    std::vector<std::uint32_t> lengths;
    std::size_t payload = 0;
    for (std::uint8_t tag : tags) {
      if (tag < kString) continue;
      std::uint32_t& p = payloads[payload++];
      if (tag != kString) continue;
      ordered.append(string_at(p));
      lengths.push_back(units[p]);
      p = static_cast<std::uint32_t>(lengths.size() - 1);
    }
    text.swap(ordered);
    units.swap(lengths);
    std::vector<std::uint32_t>().swap(starts);
    std::vector<std::uint64_t>().swap(table);
    in_order = true;
  }
  // The index of a key list among its objects' lists: the last one used again, else by the table.
  std::uint32_t list_index(std::uint32_t list) {
    if (!lists.empty() && lists[last_list] == list) return last_list;
    auto [it, added] = list_numbers.try_emplace(list, static_cast<std::uint32_t>(lists.size()));
    if (added) lists.push_back(list);
    last_list = it->second;
    return last_list;
  }
};

locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The smallest width of 1, 2 or 4 bytes that holds every value from `low` to `high`.
int width_of(std::int64_t low, std::int64_t high, bool is_signed) {
  if (is_signed) {
    if (low >= INT8_MIN && high <= INT8_MAX) return 1;
    if (low >= INT16_MIN && high <= INT16_MAX) return 2;
    return 4;
  }
  if (high <= UINT8_MAX) return 1;
  if (high <= UINT16_MAX) return 2;
  return 4;
}

class Encoder {
 public:
  explicit Encoder(std::string_view text) : text_(text) { columns_.emplace_back(); }

  // Values separated by commas up to the end of the text, as the root array.
  bool elements() {
    skip();
    if (pos_ == text_.size()) return true;
    for (;;) {
      if (!value(0, 0)) return false;
      ++count_;
      skip();
      if (pos_ == text_.size()) return true;
      if (text_[pos_] != ',') return false;
      ++pos_;
      skip();
    }
  }

  std::string finish() {
    std::string header = "{\"count\":" + std::to_string(count_) + ",\"keyLists\":";
    lists_.write(header);
    header += ",\"columns\":[";
    std::string data;
    for (std::uint32_t i = 0; i < columns_.size(); ++i) {
      if (i) header.push_back(',');
      describe(i, header, data);
    }
    header += "]}";
    std::string out(kMagic);
    auto size = static_cast<std::uint32_t>(header.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out += header;
    out.resize((out.size() + 7) / 8 * 8, '\0');
    out += data;
    return out;
  }

 private:
  void skip() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  // Reads the string at pos_ (its quote): its contents as UTF-8 and their length in UTF-16 units; false for
  // a malformed string, invalid UTF-8 or a lone surrogate.
  bool read_string(std::string_view& content, std::uint32_t& units) {
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    const std::size_t start = pos_ + 1;
    std::size_t i = start;
    std::uint32_t count = 0;
    bool escaped = false;
    for (;;) {
      if (i >= n) return false;
      unsigned char c = s[i];
      if (c == '"') break;
      if (c == '\\') {
        if (!escaped) scratch_.assign(text_.data() + start, i - start);
        escaped = true;
        if (i + 1 >= n) return false;
        char e = text_[i + 1];
        i += 2;
        if (e != 'u') {
          static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
          auto at = from.find(e);
          if (at == std::string_view::npos) return false;
          scratch_.push_back(to[at]);
          ++count;
          continue;
        }
        auto unit = [&](std::size_t at) -> int {
          if (at + 4 > n) return -1;
          int v = 0;
          for (std::size_t k = at; k < at + 4; ++k) {
            int h = hex_value(text_[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          return v;
        };
        int high = unit(i);
        if (high < 0 || (high >= 0xDC00 && high <= 0xDFFF)) return false;
        i += 4;
        std::uint32_t cp = static_cast<std::uint32_t>(high);
        if (high >= 0xD800 && high <= 0xDBFF) {
          int low = i + 1 < n && text_[i] == '\\' && text_[i + 1] == 'u' ? unit(i + 2) : -1;
          if (low < 0xDC00 || low > 0xDFFF) return false;
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
        }
        util::append_utf8(scratch_, cp);
        count += cp >= 0x10000 ? 2 : 1;
        continue;
      }
      if (c < 0x20) return false;
      std::size_t length = 1;
      if (c >= 0x80) {
        const int valid = util::utf8_sequence_length(text_, i);
        if (valid <= 0) return false;
        length = static_cast<std::size_t>(valid);
      }
      if (escaped) scratch_.append(text_.data() + i, length);
      count += length == 4 ? 2 : 1;
      i += length;
    }
    content = escaped ? std::string_view(scratch_) : text_.substr(start, i - start);
    units = count;
    pos_ = i + 1;
    return true;
  }

  // A number as JSON writes it, read as JavaScript reads it (out of range: infinity or zero).
  bool read_number(double& out) {
    const std::size_t n = text_.size(), start = pos_;
    std::size_t i = pos_;
    auto digits = [&] {
      if (i >= n || !is_digit(text_[i])) return false;
      while (i < n && is_digit(text_[i])) ++i;
      return true;
    };
    if (i < n && text_[i] == '-') ++i;
    if (i < n && text_[i] == '0')
      ++i;
    else if (!digits())
      return false;
    if (i < n && text_[i] == '.' && (++i, !digits())) return false;
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (!digits()) return false;
    }
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + i, out);
    if (error == std::errc::result_out_of_range)
      out = strtod_l(std::string(text_.substr(start, i - start)).c_str(), nullptr, c_locale());
    else if (error != std::errc() || end != text_.data() + i)
      return false;
    pos_ = i;
    return true;
  }

  bool literal(std::string_view word, Tag tag, std::uint32_t at) {
    if (text_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    columns_[at].tags.push_back(tag);
    return true;
  }

  bool value(std::uint32_t at, int depth) {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '"': {
        std::string_view content;
        std::uint32_t units = 0;
        if (!read_string(content, units)) return false;
        Column& column = columns_[at];
        std::uint32_t number = column.intern(content, units);
        column.tags.push_back(kString);
        column.payloads.push_back(number);
        return true;
      }
      case '{':
        return depth < kMaxDepth && object(at, depth + 1);
      case '[':
        return depth < kMaxDepth && array(at, depth + 1);
      case 't':
        return literal("true", kTrue, at);
      case 'f':
        return literal("false", kFalse, at);
      case 'n':
        return literal("null", kNull, at);
      default: {
        double number = 0;
        if (!read_number(number)) return false;
        columns_[at].tags.push_back(kNumber);
        columns_[at].numbers.push_back(number);
        return true;
      }
    }
  }

  std::uint32_t new_column() {
    columns_.emplace_back();
    return static_cast<std::uint32_t>(columns_.size() - 1);
  }

  bool array(std::uint32_t at, int depth) {
    ++pos_;
    skip();
    if (!columns_[at].element) columns_[at].element = new_column();
    const std::uint32_t element = columns_[at].element;
    std::uint32_t length = 0;
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
    } else {
      for (;;) {
        if (!value(element, depth)) return false;
        ++length;
        skip();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == ']') break;
        if (text_[pos_] != ',') return false;
        ++pos_;
        skip();
      }
      ++pos_;
    }
    columns_[at].tags.push_back(kArray);
    columns_[at].payloads.push_back(length);
    return true;
  }

  // The column of the values of the last key of `node`'s list in objects of column `at`.
  std::uint32_t key_column(std::uint32_t at, std::uint32_t node) {
    std::uint32_t& cached = lists_.cached_column(node, at);
    if (cached) return cached;
    auto [it, added] = key_columns_.try_emplace(std::uint64_t{at} << 32 | node, 0);
    if (added) it->second = new_column();
    lists_.cached_column(node, at) = it->second;
    return it->second;
  }

  bool object(std::uint32_t at, int depth) {
    ++pos_;
    skip();
    std::uint32_t node = 0;
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
    } else {
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] != '"') return false;
        const std::size_t start = pos_;
        std::string_view content;
        std::uint32_t units = 0;
        if (!read_string(content, units)) return false;
        node = lists_.child(node, text_.substr(start, pos_ - start));
        const std::uint32_t column = key_column(at, node);
        skip();
        if (pos_ >= text_.size() || text_[pos_] != ':') return false;
        ++pos_;
        skip();
        if (!value(column, depth)) return false;
        skip();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == '}') break;
        if (text_[pos_] != ',') return false;
        ++pos_;
        skip();
      }
      ++pos_;
    }
    Column& column = columns_[at];
    column.tags.push_back(kObject);
    column.payloads.push_back(column.list_index(lists_.id(node)));
    return true;
  }

  // Appends `count` values of `width` bytes at an offset of a multiple of 8; returns the offset.
  template <typename Get>
  static std::size_t put(std::string& data, std::size_t count, int width, Get get) {
    data.resize((data.size() + 7) / 8 * 8, '\0');
    std::size_t offset = data.size();
    data.resize(offset + count * static_cast<std::size_t>(width));
    char* out = data.data() + offset;
    for (std::size_t i = 0; i < count; ++i, out += width) {
      auto v = get(i);
      if (width == 1) {
        auto b = static_cast<std::uint8_t>(v);
        std::memcpy(out, &b, 1);
      } else if (width == 2) {
        auto b = static_cast<std::uint16_t>(v);
        std::memcpy(out, &b, 2);
      } else if (width == 4) {
        auto b = static_cast<std::uint32_t>(v);
        std::memcpy(out, &b, 4);
      } else {
        double d = static_cast<double>(v);
        std::memcpy(out, &d, 8);
      }
    }
    return offset;
  }

  static std::string section(std::size_t offset, std::size_t count, int width = 0) {
    return "[" + std::to_string(offset) + "," + std::to_string(count) +
           (width ? "," + std::to_string(width) : "") + "]";
  }

  // Writes the column's kind and data; the header gets its description.
  void describe(std::uint32_t index, std::string& header, std::string& data) {
    Column& column = columns_[index];
    const std::size_t count = column.tags.size();
    header += "{\"count\":" + std::to_string(count);
    unsigned present = 0;
    for (std::uint8_t tag : column.tags) present |= 1u << tag;
    auto only = [&](unsigned allowed) { return (present & ~allowed) == 0; };
    constexpr unsigned kNullBit = 1u << kNull, kBools = 1u << kFalse | 1u << kTrue;
    const bool nulls = present & kNullBit;
    const auto& payloads = column.payloads;
    auto strings = [&] {
      std::uint32_t longest = 0;
      for (std::uint32_t u : column.units) longest = std::max(longest, u);
      int width = width_of(0, longest, false);
      std::size_t text = put(data, column.text.size(), 1, [&](std::size_t i) { return column.text[i]; });
      std::size_t units =
          put(data, column.units.size(), width, [&](std::size_t i) { return column.units[i]; });
      header += ",\"text\":" + section(text, column.text.size()) +
                ",\"lengths\":" + section(units, column.units.size(), width);
    };
    auto children = [&] {
      if (!column.lists.empty()) {
        header += ",\"objects\":[";
        for (std::size_t i = 0; i < column.lists.size(); ++i) {
          if (i) header.push_back(',');
          header += "[" + std::to_string(column.lists[i]) + ",[";
          bool first = true;
          for (std::uint32_t node : lists_.path(column.lists[i])) {
            if (!first) header.push_back(',');
            first = false;
            header += std::to_string(key_columns_.at(std::uint64_t{index} << 32 | node));
          }
          header += "]]";
        }
        header.push_back(']');
      }
      if (column.element) header += ",\"elements\":" + std::to_string(column.element);
    };
    auto unsigned_data = [&](std::int64_t high, auto get) {
      int width = width_of(0, high, false);
      header += ",\"values\":" + section(put(data, count, width, get), count, width);
    };
    auto highest = [&] {
      std::uint32_t high = 0;
      for (std::uint32_t p : payloads) high = std::max(high, p);
      return high;
    };

    if (only(kNullBit)) {
      header += ",\"kind\":\"null\"";
    } else if (only(kBools)) {
      header += ",\"kind\":\"boolean\"";
      unsigned_data(1, [&](std::size_t i) { return column.tags[i] == kTrue ? 1 : 0; });
    } else if (only(1u << kNumber | kNullBit)) {
      bool integers = !nulls;
      std::int64_t low = 0, high = 0;
      for (double d : column.numbers) {
        if (!(d >= INT32_MIN && d <= INT32_MAX && d == std::floor(d) && !(d == 0 && std::signbit(d)))) {
          integers = false;
          break;
        }
        low = std::min(low, static_cast<std::int64_t>(d));
        high = std::max(high, static_cast<std::int64_t>(d));
      }
      if (integers) {
        int width = width_of(low, high, true);
        header += ",\"kind\":\"integer\",\"values\":" +
                  section(put(data, count, width,
                              [&](std::size_t i) { return static_cast<std::int64_t>(column.numbers[i]); }),
                          count, width);
      } else {
        std::size_t next = 0;
        std::size_t offset = put(data, count, 8, [&](std::size_t i) {
          return column.tags[i] == kNull ? std::numeric_limits<double>::quiet_NaN() : column.numbers[next++];
        });
        header += ",\"kind\":\"number\",\"values\":" + section(offset, count, 8);
      }
    } else if (only(1u << kString | kNullBit)) {
      if (column.in_order || (!nulls && column.units.size() == count)) {
        header += ",\"kind\":\"stringsInOrder\"";
        if (nulls) unsigned_data(1, [&](std::size_t i) { return column.tags[i] == kNull ? 0 : 1; });
      } else {
        header += ",\"kind\":\"string\"";
        std::size_t next = 0;
        unsigned_data(static_cast<std::int64_t>(column.units.size()),
                      [&](std::size_t i) { return column.tags[i] == kNull ? 0u : payloads[next++] + 1; });
      }
      strings();
    } else if (only(1u << kArray)) {
      header += ",\"kind\":\"array\"";
      unsigned_data(highest(), [&](std::size_t i) { return payloads[i]; });
    } else if (only(1u << kObject)) {
      header += ",\"kind\":\"object\"";
      if (column.lists.size() > 1) unsigned_data(highest(), [&](std::size_t i) { return payloads[i]; });
    } else {
      header += ",\"kind\":\"mixed\",\"values\":" +
                section(put(data, count, 1, [&](std::size_t i) { return column.tags[i]; }), count, 1);
      header += ",\"numbers\":" +
                section(put(data, column.numbers.size(), 8, [&](std::size_t i) { return column.numbers[i]; }),
                        column.numbers.size());
      header += ",\"payloads\":" +
                section(put(data, payloads.size(), 4, [&](std::size_t i) { return payloads[i]; }),
                        payloads.size(), 4);
      if (present & 1u << kString) strings();
    }
    children();
    header.push_back('}');
    // The column's values are written: free them before the next column's.
    column = Column{};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
  std::string scratch_;
  KeyLists lists_;
  std::deque<Column> columns_;
  std::unordered_map<std::uint64_t, std::uint32_t> key_columns_;
};

}  // namespace

std::optional<std::string> column_json_elements(std::string_view elements) {
  Encoder encoder(elements);
  if (!encoder.elements()) return std::nullopt;
  return encoder.finish();
}

}  // namespace trevanto::app
