#include "sites/pgc/pgc_codes.h"

#include <algorithm>

#include "util/utf8_text.h"

namespace trevanto::sites::pgc {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::vector<std::string> valid_gc_codes(const std::vector<std::string>& codes) {
  std::vector<std::string> kept;
  kept.reserve(codes.size());
  for (const auto& given : codes) {
    std::string code = util::ascii_upper(util::trim_unicode(given));
    if (code.size() < 3 || !code.starts_with("GC")) continue;
    if (!std::all_of(code.begin(), code.end(), is_ascii_alnum)) continue;
    kept.push_back(std::move(code));
  }
  return kept;
}

std::string list_name_or_default(std::string_view name) {
  std::string_view trimmed = util::trim_unicode(name);
  return trimmed.empty() ? std::string("TRVN") : std::string(trimmed);
}

std::vector<std::vector<std::string>> code_batches(const std::vector<std::string>& codes) {
  std::vector<std::vector<std::string>> batches;
  batches.reserve((codes.size() + kBatchSize - 1) / kBatchSize);
  for (std::size_t start = 0; start < codes.size(); start += kBatchSize) {
    const std::size_t end = std::min(codes.size(), start + kBatchSize);
    batches.emplace_back(codes.begin() + static_cast<std::ptrdiff_t>(start),
                         codes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return batches;
}

std::string join_codes(const std::vector<std::string>& batch) {
  std::string joined;
  for (const auto& code : batch) {
    if (!joined.empty()) joined += ',';
    joined += code;
  }
  return joined;
}

}  // namespace trevanto::sites::pgc
