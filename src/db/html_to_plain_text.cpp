#include "db/html_to_plain_text.h"

#include <unicode/utf8.h>

#include <array>
#include <utility>

#include "util/utf8_text.h"

namespace trevanto::search {

namespace {

// Every "<" becomes one blank and opens a tag; ">" closes it and vanishes; text inside a tag is dropped.
// Both brackets are ASCII, so a byte-wise scan never splits a UTF-8 sequence.
std::string remove_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  bool in_tag = false;
  for (char c : text) {
    if (c == '<') {
      out.push_back(' ');
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      out.push_back(c);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = text.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (pos != std::string::npos) {
    out.append(text, start, pos - start);
    out.append(to);
    start = pos + from.size();
    pos = text.find(from, start);
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

// Seven replace-all passes in a fixed order; "&amp;" second, so "&amp;lt;" ends as "<".
void decode_entities(std::string& text) {
  if (text.find('&') == std::string::npos) return;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kEntities{{
      {"&nbsp;", " "},
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&apos;", "'"},
  }};
  for (const auto& [entity, replacement] : kEntities) replace_all(text, entity, replacement);
}

// Runs of white space become one blank; the result starts and ends with a blank unless it is empty.
std::string fold_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  bool space = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && util::is_unicode_space(static_cast<char32_t>(c))) {
      if (out.empty() || space) continue;
      out.push_back(' ');
      space = true;
      continue;
    }
    if (out.empty()) out.push_back(' ');
    out.append(text.data() + start, static_cast<std::size_t>(i - start));
    space = false;
  }
  if (!out.empty() && !space) out.push_back(' ');
  return out;
}

}  // namespace

std::string html_to_plain_text(std::string_view html) {
  if (html.empty()) return {};
  std::string text = remove_tags(html);
  decode_entities(text);
  text = util::unicode_lower(text);
  return fold_white_space(text);
}

}  // namespace trevanto::search
