#include "support/cache_list_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace trevanto::testing {

namespace {

class Part {
 public:
  Part(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "TRVL") throw std::runtime_error("no part");
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, 4);
    if (8 + std::size_t{length} > bytes.size()) throw std::runtime_error("header beyond the end");
    header = Json::parse(bytes.substr(8, length));
    data_ = (8 + std::size_t{length} + 7) / 8 * 8;
  }

  Json header;

  std::string_view section(std::size_t offset, std::size_t size) const {
    if (offset % 8 || data_ + offset + size > bytes_.size())
      throw std::runtime_error("section beyond the end");
    return bytes_.substr(data_ + offset, size);
  }
  // The values of [OFFSET, COUNT, WIDTH]: unsigned, or when `number` int32 / float64.
  std::vector<double> values(const Json& where, bool number) const {
    std::size_t count = where.at(1), width = where.at(2);
    std::string_view bytes = section(where.at(0), count * width);
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) {
      const char* at = bytes.data() + i * width;
      if (number && width == 8) {
        double v;
        std::memcpy(&v, at, 8);
        out.push_back(v);
      } else if (number && width == 4) {
        std::int32_t v;
        std::memcpy(&v, at, 4);
        out.push_back(v);
      } else if (!number && (width == 1 || width == 2 || width == 4)) {
        std::uint32_t v = 0;
        std::memcpy(&v, at, width);
        out.push_back(v);
      } else {
        throw std::runtime_error("width");
      }
    }
    return out;
  }

 private:
  std::string_view bytes_;
  std::size_t data_ = 0;
};

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      units += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
  return units;
}

std::vector<OrderedJson> read_table(const Part& part, const Json& fields, std::size_t count);

std::vector<OrderedJson> read_field(const Part& part, const Json& field, std::size_t count) {
  std::vector<OrderedJson> out;
  const std::string kind = field.at("kind");
  if (kind == "list") {
    auto lengths = part.values(field.at("lengths"), false);
    auto elements = read_table(part, field.at("fields"), field.at("count"));
    std::size_t next = 0;
    for (double length : lengths) {
      OrderedJson list = OrderedJson::array();
      for (std::size_t i = 0; i < length; ++i) list.push_back(elements.at(next++));
      out.push_back(std::move(list));
    }
    if (next != elements.size()) throw std::runtime_error("list lengths");
  } else if (kind == "string") {
    std::string_view text = part.section(field.at("text").at(0), field.at("text").at(1));
    std::vector<std::string> strings;
    for (double length : part.values(field.at("lengths"), false)) {
      std::size_t bytes = 0;
      while (bytes < text.size() && utf16_length(text.substr(0, bytes)) < length) ++bytes;
      while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
      strings.emplace_back(text.substr(0, bytes));
      text.remove_prefix(bytes);
    }
    if (!text.empty()) throw std::runtime_error("string lengths");
    for (double index : part.values(field.at("values"), false))
      out.push_back(index == 0 ? OrderedJson(nullptr) : OrderedJson(strings.at(std::size_t(index) - 1)));
  } else if (kind == "number") {
    for (double value : part.values(field.at("values"), true)) {
      if (std::isnan(value))
        out.push_back(nullptr);
      else if (value == std::trunc(value) && std::fabs(value) < 9.2e18 &&
               !(value == 0 && std::signbit(value)))
        out.push_back(static_cast<std::int64_t>(value));
      else
        out.push_back(value);
    }
  } else if (kind == "boolean") {
    for (double value : part.values(field.at("values"), false)) out.push_back(value != 0);
  } else {
    throw std::runtime_error("unknown kind " + kind);
  }
  if (out.size() != count) throw std::runtime_error("count");
  return out;
}

std::vector<OrderedJson> read_table(const Part& part, const Json& fields, std::size_t count) {
  std::vector<OrderedJson> records(count, OrderedJson::object());
  for (const auto& field : fields) {
    auto values = read_field(part, field, count);
    const std::string key = field.at("key");
    for (std::size_t i = 0; i < count; ++i) records[i][key] = std::move(values[i]);
  }
  return records;
}

}  // namespace

OrderedJson read_cache_list_columns(std::string_view bytes) {
  Part part(bytes);
  OrderedJson list = OrderedJson::array();
  for (auto& record : read_table(part, part.header.at("fields"), part.header.at("count")))
    list.push_back(std::move(record));
  return list;
}

}  // namespace trevanto::testing
