/*
 * Cuts an answer into parts, keeps each under a random id and hands it out once, to its owner. The
 * map entry and, for a list still being written, the sink share one Pending per part, so a part
 * can be taken before it is written: whichever of take() and fill() comes second delivers it. The
 * stash mutex guards the map, each Pending has its own, the two are never held together, and
 * deliver runs with neither held.
 */
#include "app/answer_stash.h"

#include <fmt/format.h>

#include <cstring>
#include <random>
#include <utility>

namespace trevanto::app {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An id nobody can guess: 128 bits from the system's random source.
std::string random_id() {
  // Four 32-bit draws, each padded to eight hex digits, give 32 characters. Each thread has its
  // own device, so drawing needs no lock.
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
    // An even run of backslashes escapes only itself: in a\\" the quote ends the string, in a\" it
    // belongs to it and the search goes on.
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
      // Lands on the closing quote, so commas and brackets inside strings are never counted.
      pos = string_end(text, pos + 1);
      if (pos == std::string_view::npos) return false;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1 && pos - start >= limit) {
      // The cut waits for the first top-level comma at or past the limit, so a range may exceed it
      // but never splits an element. With first_size 1 and part_size 3, [1,22,3] gives the ranges
      // 1 and 22,3.
      cuts.ranges.emplace_back(start, pos - start);
      start = pos + 1;
      limit = part_size;
    }
  }
  if (pos >= text.size() || text[pos] != ']') return false;
  for (std::size_t rest = pos + 1; rest < text.size(); ++rest)
    if (!is_space(text[rest])) return false;
  // For [] this is the only range, and it is empty.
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
  // The failed attempt may have left ranges behind.
  cuts = {};
  std::size_t start = 0;
  while (text.size() - start > part_size) {
    // The cut moves past UTF-8 continuation bytes: aéb is 61 C3 A9 62, so with part_size 2 the
    // first cut shifts from 2 to 3.
    std::size_t end = start + part_size;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    cuts.ranges.emplace_back(start, end - start);
    start = end;
  }
  cuts.ranges.emplace_back(start, text.size() - start);
  return cuts;
}

// One part; `deliver` is who waits for it while it is written.
struct AnswerStash::Pending {
  std::mutex mutex;
  bool written = false;
  std::optional<AnswerPart> part;  // none once written: it was lost
  Deliver deliver;

  void fill(std::optional<AnswerPart> made) noexcept {
    Deliver waiting;
    {
      std::lock_guard lock(mutex);
      // The first call wins, so closing the sink marks as lost only the parts that were not put.
      if (written) return;
      written = true;
      if (!deliver) {
        part = std::move(made);
        return;
      }
      waiting = std::move(deliver);
    }
    waiting(std::move(made));
  }
};

class AnswerStash::Sink : public ListSink {
 public:
  explicit Sink(std::vector<std::shared_ptr<Pending>> parts) : parts_(std::move(parts)) {}
  // A sink dropped early still settles its parts, so no deliver is left waiting.
  ~Sink() override { close(); }

  void put(std::size_t index, std::string part) noexcept override {
    if (index >= parts_.size()) return;
    std::optional<AnswerPart> made;
    try {
      made = AnswerPart{std::make_shared<const std::string>(std::move(part)), false, true};
    } catch (...) {
      // (lost: the page is told)
    }
    parts_[index]->fill(std::move(made));
  }
  void close() noexcept override {
    for (auto& part : parts_) part->fill(std::nullopt);
  }

 private:
  std::vector<std::shared_ptr<Pending>> parts_;
};

StashedAnswer AnswerStash::put(std::string_view text, std::string owner, Clock::time_point now,
                               std::size_t part_size, std::size_t first_size) {
  AnswerCuts cuts = cut_answer(text, part_size, first_size);
  std::vector<std::shared_ptr<Pending>> parts;
  for (const auto& [offset, size] : cuts.ranges) {
    auto& part = parts.emplace_back(std::make_shared<Pending>());
    // Needs no lock: no other thread can reach the part before keep() puts it in the map.
    part->written = true;
    part->part =
        AnswerPart{std::make_shared<const std::string>(text.substr(offset, size)), cuts.array, false};
  }
  return keep(parts, cuts.array, std::move(owner), now);
}

AnswerStash::OpenList AnswerStash::open_list(std::size_t count, std::string owner, Clock::time_point now) {
  std::vector<std::shared_ptr<Pending>> parts;
  for (std::size_t i = 0; i < count; ++i) parts.push_back(std::make_shared<Pending>());
  auto sink = std::make_shared<Sink>(parts);
  return {keep(parts, true, std::move(owner), now), std::move(sink)};
}

StashedAnswer AnswerStash::keep(const std::vector<std::shared_ptr<Pending>>& parts, bool list,
                                std::string owner, Clock::time_point now) {
  StashedAnswer stashed;
  stashed.list = list;
  for (std::size_t i = 0; i < parts.size(); ++i) stashed.ids.push_back(random_id());
  std::lock_guard lock(mutex_);
  drop_expired(now);
  std::size_t added = 0;
  try {
    for (; added < parts.size(); ++added) {
      while (entries_.count(stashed.ids[added])) stashed.ids[added] = random_id();
      entries_.emplace(stashed.ids[added], Entry{parts[added], owner, now + kLifetime});
    }
  } catch (...) {
    // Takes back this call's entries alone; the id at `added` is left out, since it may belong to
    // another answer.
    for (std::size_t i = 0; i < added; ++i) entries_.erase(stashed.ids[i]);
    throw;
  }
  return stashed;
}

void AnswerStash::take(const std::string& id, std::string_view owner, Deliver deliver,
                       Clock::time_point now) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    drop_expired(now);
    auto it = entries_.find(id);
    // Another owner gets nothing, and the entry stays for the right one.
    if (it != entries_.end() && it->second.owner == owner) {
      pending = std::move(it->second.part);
      entries_.erase(it);
    }
  }
  if (!pending) {
    deliver(std::nullopt);
    return;
  }
  std::optional<AnswerPart> part;
  {
    std::lock_guard lock(pending->mutex);
    if (!pending->written) {
      // Checked and stored under the lock fill() takes, so the part cannot be written unnoticed in
      // between. The sink keeps the Pending alive now that its entry is gone; expiry and
      // drop_owner() no longer reach it.
      pending->deliver = std::move(deliver);
      return;
    }
    part = std::move(pending->part);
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
  // A part kept at 0 s can no longer be taken at exactly 120 s.
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.expires <= now; });
}

}  // namespace trevanto::app
