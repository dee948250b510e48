#include "app/answer_stash.h"

#include <fmt/format.h>

#include <cstring>
#include <random>

namespace trevanto::app {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An id nobody can guess: 128 bits from the system's random source.
std::string random_id() {
  static thread_local std::random_device device;
  std::string id;
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<std::uint32_t>(device()));
  return id;
}

// The position of the quote that ends the string whose contents start at `from`; npos when it never ends.
std::size_t string_end(std::string_view text, std::size_t from) {
  const char* data = text.data();
  for (;;) {
    const void* found = from < text.size() ? std::memchr(data + from, '"', text.size() - from) : nullptr;
    if (!found) return std::string_view::npos;
    std::size_t quote = static_cast<const char*>(found) - data;
    std::size_t slashes = 0;
    while (quote - slashes > from && data[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote;
    from = quote + 1;
  }
}

// Cuts a top-level array between elements; false when `text` is no well-nested array.
bool cut_array(std::string_view text, std::size_t part_size, std::size_t first_size, AnswerCuts& cuts) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  if (pos == text.size() || text[pos] != '[') return false;
  std::size_t start = ++pos;  // the current range begins after "[" or after a separating comma
  int depth = 1;
  std::size_t limit = first_size;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      pos = string_end(text, pos + 1);
      if (pos == std::string_view::npos) return false;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1 && pos - start >= limit) {
      cuts.ranges.emplace_back(start, pos - start);
      start = pos + 1;
      limit = part_size;
    }
  }
  if (pos >= text.size() || text[pos] != ']') return false;
  for (std::size_t rest = pos + 1; rest < text.size(); ++rest)
    if (!is_space(text[rest])) return false;
  cuts.ranges.emplace_back(start, pos - start);
  cuts.array = true;
  return true;
}

}  // namespace

AnswerCuts cut_answer(std::string_view text, std::size_t part_size, std::size_t first_size) {
  if (part_size == 0) part_size = 1;
  if (first_size == 0 || first_size > part_size) first_size = part_size;
  AnswerCuts cuts;
  if (cut_array(text, part_size, first_size, cuts)) return cuts;
  cuts = {};
  std::size_t start = 0;
  while (text.size() - start > part_size) {
    std::size_t end = start + part_size;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    cuts.ranges.emplace_back(start, end - start);
    start = end;
  }
  cuts.ranges.emplace_back(start, text.size() - start);
  return cuts;
}

StashedAnswer AnswerStash::put(std::string_view text, std::string owner, Clock::time_point now,
                               std::size_t part_size, std::size_t first_size) {
  AnswerCuts cuts = cut_answer(text, part_size, first_size);
  std::vector<AnswerPart> parts;
  parts.reserve(cuts.ranges.size());
  for (const auto& [offset, size] : cuts.ranges)
    parts.push_back({std::make_shared<const std::string>(text.substr(offset, size)), cuts.array, false});
  return keep(std::move(parts), cuts.array, std::move(owner), now);
}

StashedAnswer AnswerStash::put_list(ListParts list, std::string owner, Clock::time_point now) {
  std::vector<AnswerPart> parts;
  parts.reserve(list.parts.size());
  for (auto& part : list.parts)
    parts.push_back({std::make_shared<const std::string>(std::move(part)), false, true});
  return keep(std::move(parts), true, std::move(owner), now);
}

StashedAnswer AnswerStash::keep(std::vector<AnswerPart> parts, bool list, std::string owner,
                                Clock::time_point now) {
  StashedAnswer stashed;
  stashed.list = list;
  for (std::size_t i = 0; i < parts.size(); ++i) stashed.ids.push_back(random_id());
  std::lock_guard lock(mutex_);
  drop_expired(now);
  std::size_t added = 0;
  try {
    for (; added < parts.size(); ++added) {
      while (entries_.count(stashed.ids[added])) stashed.ids[added] = random_id();
      entries_.emplace(stashed.ids[added], Entry{std::move(parts[added]), owner, now + kLifetime});
    }
  } catch (...) {
    for (std::size_t i = 0; i < added; ++i) entries_.erase(stashed.ids[i]);
    throw;
  }
  return stashed;
}

void AnswerStash::take(const std::string& id, std::string_view owner, const Deliver& deliver,
                       Clock::time_point now) {
  std::optional<AnswerPart> part;
  {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    auto it = entries_.find(id);
    if (it != entries_.end() && it->second.owner == owner) {
      part = std::move(it->second.part);
      entries_.erase(it);
    }
  }
  deliver(std::move(part));
}

void AnswerStash::drop_owner(std::string_view owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.owner == owner; });
}

void AnswerStash::sweep(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
}

std::size_t AnswerStash::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void AnswerStash::drop_expired(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.expires <= now; });
}

}  // namespace trevanto::app
