// Large command answers kept for the page to fetch through the trvn scheme instead of the script message,
// which would copy and convert every byte of a string on the way to the web process. An answer is kept in
// parts the page fetches side by side; each part is served once, to the view that asked. A JSON answer's
// parts are JSON (an array's parts arrays of whole elements); a list opened in parts (open_list) gets its
// parts in the page's column form while the page already fetches the first ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"

namespace trevanto::app {

// The content type of a part in the column form.
inline constexpr const char* kColumnsContentType = "application/vnd.trevanto.columns";

// Byte ranges into one JSON text. When `array`, the text is a top-level array cut between its elements and
// each range holds whole elements (the page reads each as an array of its own and joins the lists);
// otherwise the ranges are consecutive, cut at UTF-8 character boundaries, and joined give the text.
struct AnswerCuts {
  bool array = false;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // offset, size
};

// Cuts `text` into ranges of about `part_size` bytes (at least one range). An array's first range holds
// only about `first_size` bytes when that is smaller: the page can show its elements while the rest comes.
AnswerCuts cut_answer(std::string_view text, std::size_t part_size, std::size_t first_size = 0);

// One part of a kept answer: its own bytes, in "[" "]" when `bracketed`; in the column form when
// `columns`, else JSON.
struct AnswerPart {
  std::shared_ptr<const std::string> text;
  bool bracketed = false;
  bool columns = false;

  // The served bytes, as one string.
  std::string bytes() const { return bracketed ? "[" + *text + "]" : *text; }
};

// How the page reaches a kept answer: the ids of its parts in order, and how they join: when `list`, each
// part is a list of its elements (JSON or in the column form), else a piece of the JSON text.
struct StashedAnswer {
  std::vector<std::string> ids;
  bool list = false;
};

class AnswerStash {
 public:
  using Clock = std::chrono::steady_clock;

  // JSON answers of at least this many bytes go through the stash.
  static constexpr std::size_t kThreshold = 256 * 1024;
  // The size of one part of a JSON answer; larger answers are fetched in several parts at once. The first
  // part of an array is small (about a screenful of table rows), so it arrives before the others.
  static constexpr std::size_t kPartSize = 8 * 1024 * 1024;
  static constexpr std::size_t kFirstPartSize = 192 * 1024;
  // An answer not fetched within this time is dropped (the page that asked for it is gone); the owner
  // calls sweep() about this often.
  static constexpr std::chrono::seconds kLifetime{120};
  static constexpr std::chrono::seconds kSweepInterval{30};

  AnswerStash() = default;
  AnswerStash(const AnswerStash&) = delete;
  AnswerStash& operator=(const AnswerStash&) = delete;

  // Keeps the JSON text in parts, each with bytes of its own, for the view `owner` and returns the ids
  // under which they can be taken once. Throws (nothing kept) when the answer cannot be kept.
  StashedAnswer put(std::string_view text, std::string owner, Clock::time_point now = Clock::now(),
                    std::size_t part_size = kPartSize, std::size_t first_size = kFirstPartSize);
  // Keeps room for a list of `count` parts in the column form, written afterwards into the sink (a part
  // not put before the sink is closed is lost). Throws (nothing kept) when the list cannot be kept.
  struct OpenList {
    StashedAnswer stashed;
    std::shared_ptr<ListSink> sink;
  };
  OpenList open_list(std::size_t count, std::string owner, Clock::time_point now = Clock::now());

  // Takes the part kept under `id` for `owner` from the stash and hands it to `deliver` once it is
  // written: at once (on this thread) when it is, else on the thread that writes it. `deliver` gets none
  // when the part is unknown, taken, expired, kept for another view or lost; it must not throw.
  using Deliver = std::function<void(std::optional<AnswerPart>)>;
  void take(const std::string& id, std::string_view owner, Deliver deliver,
            Clock::time_point now = Clock::now());

  // Drops what is kept for `owner` (its window is gone).
  void drop_owner(std::string_view owner);
  // Drops what has expired by `now`.
  void sweep(Clock::time_point now = Clock::now());

  std::size_t size() const;

 private:
  struct Pending;
  class Sink;
  struct Entry {
    std::shared_ptr<Pending> part;
    std::string owner;
    Clock::time_point expires;
  };
  StashedAnswer keep(const std::vector<std::shared_ptr<Pending>>& parts, bool list, std::string owner,
                     Clock::time_point now);
  void drop_expired(Clock::time_point now);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace trevanto::app
