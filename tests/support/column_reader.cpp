#include "support/column_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace trevanto::testing {

namespace {

constexpr std::string_view kMagic = "TRVC";

enum Tag : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != kMagic) throw std::runtime_error("no column form");
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 4, 4);
    if (size > bytes.size() - 8) throw std::runtime_error("header beyond the end");
    header_ = OrderedJson::parse(bytes.substr(8, size));
    data_ = (8 + std::size_t{size} + 7) / 8 * 8;
    for (const auto& column : header_.at("columns")) columns_.push_back(Column{&column});
    for (auto& column : columns_) load(column);
  }

  OrderedJson read() {
    OrderedJson out = OrderedJson::array();
    std::size_t n = header_.at("count").get<std::size_t>();
    for (std::size_t i = 0; i < n; ++i) out.push_back(next(0));
    return out;
  }

 private:
  struct Column {
    const OrderedJson* header;
    std::vector<std::string> strings;
    std::size_t at = 0, number = 0, payload = 0;
  };

  std::string_view area(const OrderedJson& range, std::size_t item) const {
    std::size_t offset = range.at(0).get<std::size_t>(), count = range.at(1).get<std::size_t>();
    if (data_ + offset + count * item > bytes_.size()) throw std::runtime_error("section beyond the end");
    return bytes_.substr(data_ + offset, count * item);
  }
  static std::size_t width(const OrderedJson& range) {
    return range.size() > 2 ? range[2].get<std::size_t>() : 8;
  }
  std::int64_t integer(const OrderedJson& range, std::size_t i, bool is_signed) const {
    std::size_t w = width(range);
    std::string_view bytes = area(range, w);
    if ((i + 1) * w > bytes.size()) throw std::runtime_error("more values than data");
    const char* p = bytes.data() + i * w;
    if (w == 1) return is_signed ? std::int64_t{static_cast<std::int8_t>(*p)} : static_cast<std::uint8_t>(*p);
    if (w == 2) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return is_signed ? std::int64_t{static_cast<std::int16_t>(v)} : v;
    }
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return is_signed ? std::int64_t{static_cast<std::int32_t>(v)} : v;
  }
  double real(const OrderedJson& range, std::size_t i) const {
    std::string_view bytes = area(range, 8);
    if ((i + 1) * 8 > bytes.size()) throw std::runtime_error("more values than data");
    double v;
    std::memcpy(&v, bytes.data() + i * 8, 8);
    return v;
  }

  // The column's strings: its UTF-8 cut by the UTF-16 lengths.
  void load(Column& column) {
    const OrderedJson& h = *column.header;
    if (!h.contains("text")) return;
    std::string_view text = area(h["text"], 1);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < h["lengths"].at(1).get<std::size_t>(); ++i) {
      std::int64_t units = integer(h["lengths"], i, false);
      std::size_t start = pos;
      while (units > 0) {
        if (pos >= text.size()) throw std::runtime_error("strings beyond their text");
        auto c = static_cast<unsigned char>(text[pos]);
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units -= length == 4 ? 2 : 1;
        pos += length;
      }
      column.strings.emplace_back(text.substr(start, pos - start));
    }
  }

  const std::string& string(Column& column, std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= column.strings.size())
      throw std::runtime_error("no such string");
    return column.strings[static_cast<std::size_t>(index)];
  }

  OrderedJson object(std::size_t column, std::size_t list) {
    const OrderedJson& c = columns_[column].header->at("objects").at(list);
    const OrderedJson& keys = header_.at("keyLists").at(c.at(0).get<std::size_t>());
    const OrderedJson& kids = c.at(1);
    if (keys.size() != kids.size()) throw std::runtime_error("key list and columns differ in length");
    OrderedJson out = OrderedJson::object();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      OrderedJson v = next(kids[i].get<std::size_t>());
      out[keys[i].get<std::string>()] = std::move(v);
    }
    return out;
  }

  OrderedJson array(std::size_t column, std::int64_t length) {
    OrderedJson out = OrderedJson::array();
    std::size_t element = columns_[column].header->at("elements").get<std::size_t>();
    for (std::int64_t i = 0; i < length; ++i) out.push_back(next(element));
    return out;
  }

  OrderedJson next(std::size_t index) {
    if (index >= columns_.size()) throw std::runtime_error("no such column");
    Column& column = columns_[index];
    const OrderedJson& h = *column.header;
    const std::string kind = h.at("kind").get<std::string>();
    const std::size_t i = column.at++;
    if (kind == "null") return nullptr;
    if (kind == "boolean") return integer(h.at("values"), i, false) == 1;
    if (kind == "integer") return static_cast<double>(integer(h.at("values"), i, true));
    if (kind == "number") {
      double v = real(h.at("values"), i);
      return std::isnan(v) ? OrderedJson(nullptr) : OrderedJson(v);
    }
    if (kind == "string") {
      std::int64_t index = integer(h.at("values"), i, false);
      return index == 0 ? OrderedJson(nullptr) : OrderedJson(string(column, index - 1));
    }
    if (kind == "stringsInOrder") {
      if (h.contains("values") && integer(h["values"], i, false) == 0) return nullptr;
      return string(column, static_cast<std::int64_t>(column.payload++));
    }
    if (kind == "array") return array(index, integer(h.at("values"), i, false));
    if (kind == "object")
      return object(index,
                    h.contains("values") ? static_cast<std::size_t>(integer(h["values"], i, false)) : 0);
    if (kind != "mixed") throw std::runtime_error("unknown kind");
    auto payload = [&] { return integer(h.at("payloads"), column.payload++, false); };
    switch (integer(h.at("values"), i, false)) {
      case kNull:
        return nullptr;
      case kFalse:
        return false;
      case kTrue:
        return true;
      case kNumber:
        return real(h.at("numbers"), column.number++);
      case kString:
        return string(column, payload());
      case kArray:
        return array(index, payload());
      case kObject:
        return object(index, static_cast<std::size_t>(payload()));
      default:
        throw std::runtime_error("unknown tag");
    }
  }

  std::string_view bytes_;
  OrderedJson header_;
  std::size_t data_ = 0;
  std::vector<Column> columns_;
};

}  // namespace

OrderedJson read_column_json(std::string_view bytes) { return Reader(bytes).read(); }

}  // namespace trevanto::testing
