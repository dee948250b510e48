// Large command answers kept for the page to fetch through the trvn scheme instead of the script-message
// reply, which copies and converts every byte of its string value on the way to the web process. An answer
// is kept in parts the page fetches side by side; each part is served once, to the view that asked. The
// parts of an array travel in the column form (app/column_json.h) where they can, else as JSON arrays.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trevanto::app {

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

// How the page reaches a kept answer: the ids of its parts in order, and how they join: when `array`,
// each part is an array of its elements (JSON or in the column form), else a piece of the JSON text.
struct StashedAnswer {
  std::vector<std::string> ids;
  bool array = false;
};

class AnswerStash {
 public:
  using Clock = std::chrono::steady_clock;

  // Answers of at least this many bytes go through the stash.
  static constexpr std::size_t kThreshold = 256 * 1024;
  // The size of one part; larger answers are fetched in several parts at once. The first part of an
  // array is small (about a screenful of table rows), so it arrives before the others.
  static constexpr std::size_t kPartSize = 8 * 1024 * 1024;
  static constexpr std::size_t kFirstPartSize = 192 * 1024;
  // An answer not fetched within this time is dropped (the page that asked for it is gone); the owner
  // calls sweep() about this often.
  static constexpr std::chrono::seconds kLifetime{120};
  static constexpr std::chrono::seconds kSweepInterval{30};

  AnswerStash() = default;
  AnswerStash(const AnswerStash&) = delete;
  AnswerStash& operator=(const AnswerStash&) = delete;
  ~AnswerStash();  // waits for parts still being written

  // Keeps the text for the view `owner` and returns the ids under which its parts can be taken once. An
  // array's parts are written in the column form after this returns, side by side; the text is released
  // once they are. Throws (nothing kept) when the answer cannot be kept.
  StashedAnswer put(std::string text, std::string owner, Clock::time_point now = Clock::now(),
                    std::size_t part_size = kPartSize, std::size_t first_size = kFirstPartSize);

  // Takes the part kept under `id` for `owner` from the stash and hands it to `deliver` once it is
  // written: at once (on this thread) when it is, else on the thread that writes it. `deliver` gets none
  // when the part is unknown, taken, expired, kept for another view or could not be written; it must not
  // throw.
  using Deliver = std::function<void(std::optional<AnswerPart>)>;
  void take(const std::string& id, std::string_view owner, Deliver deliver,
            Clock::time_point now = Clock::now());

  // Drops what is kept for `owner` (its window is gone).
  void drop_owner(std::string_view owner);
  // Drops what has expired by `now` and joins the writers that are done.
  void sweep(Clock::time_point now = Clock::now());

  std::size_t size() const;

 private:
  struct Pending;
  struct Entry {
    std::shared_ptr<Pending> part;
    std::string owner;
    Clock::time_point expires;
  };
  struct Writer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void drop_expired(Clock::time_point now);
  void join_finished_writers();
  void write_parts(std::shared_ptr<const std::string> text, AnswerCuts cuts,
                   const std::vector<std::shared_ptr<Pending>>& parts);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::mutex writers_mutex_;
  std::vector<Writer> writers_;
};

}  // namespace trevanto::app
