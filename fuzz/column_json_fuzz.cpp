// Fuzz target: each input as the elements of a cut array answer through the column form. What the
// encoder takes must read back (the reader never throws on its output) as the values a JSON parser gives
// of the same text, every number a double.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/column_json.h"
#include "support/column_reader.h"
#include "util/json.h"

using namespace trevanto;

namespace {

OrderedJson as_page_reads(const OrderedJson& value) {
  if (value.is_number()) return value.get<double>();
  OrderedJson out = value.is_array()    ? OrderedJson::array()
                    : value.is_object() ? OrderedJson::object()
                                        : value;
  if (value.is_array())
    for (const auto& v : value) out.push_back(as_page_reads(v));
  if (value.is_object())
    for (const auto& [k, v] : value.items()) out[k] = as_page_reads(v);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto columns = app::column_json_elements(text);
  if (!columns) return 0;
  OrderedJson read = testing::read_column_json(*columns);
  OrderedJson parsed = OrderedJson::parse("[" + std::string(text) + "]", nullptr, false);
  if (!parsed.is_discarded() && read != as_page_reads(parsed)) __builtin_trap();
  return 0;
}
