// The string library's pattern functions on a matcher of our own. A pattern is read once into a flat list
// of items; matching walks that list with an explicit stack of choice points instead of recursion. The
// matcher counts every step it takes and stops every few thousand steps so that the Lua-facing function
// charges them to the run's budget: the charge (which may end the run) and every error are raised from the
// Lua-facing function after the matcher has returned, and nothing involved owns memory outside Lua.
#include "macros/lua_patterns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "macros/work_budget.h"

extern "C" {
#include <lauxlib.h>
}

namespace trevanto::macros {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr int kMaxCaptures = 32;
// Pending choices and capture bounds one match may hold at once (beyond it the pattern is "too complex").
constexpr int kMaxDepth = 199;
// Work units: an item tried costs four (about the time of a VM instruction is one operation's 64), a byte
// that a repetition, a balance or a back reference runs over costs one.
constexpr std::uint64_t kUnitsPerItem = 4;
// Units the matcher spends between two charges.
constexpr std::uint64_t kStepsPerCharge = 4096;

// ---- character sets ----

struct Bitmap {
  std::array<std::uint64_t, 4> words{};
  bool has(unsigned char c) const { return (words[c >> 6] >> (c & 63)) & 1u; }
  void add(unsigned char c) { words[c >> 6] |= std::uint64_t{1} << (c & 63); }
  void add_range(unsigned char first, unsigned char last) {
    for (unsigned c = first; c <= last; ++c) add(static_cast<unsigned char>(c));
  }
  void add_all(const Bitmap& other) {
    for (std::size_t i = 0; i < words.size(); ++i) words[i] |= other.words[i];
  }
  void invert() {
    for (auto& w : words) w = ~w;
  }
};

// The classes of the C locale, by their letter (lowercase).
bool in_class(char letter, unsigned c) {
  bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
  bool graph = c >= 33 && c <= 126;
  switch (letter) {
    case 'a':
      return upper || lower;
    case 'c':
      return c < 32 || c == 127;
    case 'd':
      return digit;
    case 'g':
      return graph;
    case 'l':
      return lower;
    case 'p':
      return graph && !upper && !lower && !digit;
    case 's':
      return c == ' ' || (c >= 9 && c <= 13);
    case 'u':
      return upper;
    case 'w':
      return upper || lower || digit;
    case 'x':
      return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    case 'z':
      return c == 0;
    default:
      return false;
  }
}

bool is_class_letter(unsigned char c) {
  unsigned char lower = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
  return lower != 0 && std::strchr("acdglpsuwxz", lower) != nullptr;
}

// The set `%x` names: a class (an uppercase letter its complement) or else the byte x itself.
const Bitmap& escaped(unsigned char x) {
  static const std::array<Bitmap, 256> sets = [] {
    std::array<Bitmap, 256> all{};
    for (unsigned x = 0; x < 256; ++x) {
      auto letter = static_cast<unsigned char>(x);
      Bitmap& set = all[x];
      if (!is_class_letter(letter)) {
        set.add(letter);
        continue;
      }
      bool upper = x >= 'A' && x <= 'Z';
      for (unsigned c = 0; c < 256; ++c)
        if (in_class(static_cast<char>(upper ? x + 32 : x), c)) set.add(static_cast<unsigned char>(c));
      if (upper) set.invert();
    }
    return all;
  }();
  return sets[x];
}

// ---- the pattern as a list of items ----

enum class Kind : std::uint8_t {
  Byte,      // one byte
  Any,       // '.'
  Set,       // a class or a [set]
  Open,      // '(' of a capture
  Position,  // '()'
  Close,     // ')'
  Balance,   // %bxy
  Frontier,  // %f[set]
  BackRef,   // %1 … %9
  AtEnd,     // '$' at the pattern's end
  Done,      // the pattern's end: a match
  Fault,     // a malformed part: matching that reaches it raises its error
};

enum class Repeat : std::uint8_t { Once, Star, Plus, Lazy, Optional };

enum class Fault : std::uint8_t {
  EndsWithEscape,
  MissingBracket,
  MissingBalanceArguments,
  MissingFrontierBracket,
  InvalidCaptureIndex,
  InvalidPatternCapture,
  TooManyCaptures,
};

struct Item {
  Kind kind;
  Repeat repeat;
  unsigned char byte;   // Byte; Balance: its opening byte; Fault: the fault
  unsigned char other;  // Balance: its closing byte
  std::uint32_t index;  // Set/Frontier: the set; Open/Position/Close/BackRef: the capture; Fault: its number
};

// A read pattern: the header of one block that holds the items and the sets after it.
struct Pattern {
  std::uint32_t item_count;
  std::uint32_t set_count;
  std::uint32_t captures;    // captures the pattern opens
  std::uint32_t unfinished;  // one bit per capture the pattern never closes
  Item* items() { return reinterpret_cast<Item*>(this + 1); }
  const Item* items() const { return reinterpret_cast<const Item*>(this + 1); }
  Bitmap* sets() { return reinterpret_cast<Bitmap*>(items() + item_count); }
  const Bitmap* sets() const { return reinterpret_cast<const Bitmap*>(items() + item_count); }
};

static_assert(sizeof(Item) == 8 && sizeof(Pattern) % alignof(Bitmap) == 0 && alignof(Bitmap) <= 8);

std::size_t pattern_bytes(std::uint32_t items, std::uint32_t sets) {
  return sizeof(Pattern) + items * sizeof(Item) + sets * sizeof(Bitmap);
}

// Reads `p` into items. With `out` null it only counts them (the caller then sizes the block); reading
// stops at the first fault, which becomes the last item.
class Reader {
 public:
  Reader(const char* p, std::size_t size, Pattern* out) : p_(p), size_(size), out_(out) {}

  void read() {
    std::size_t i = 0;
    while (i < size_) {
      unsigned char c = byte(i);
      if (c == '(') {
        if (captures_ >= kMaxCaptures) return fault(Fault::TooManyCaptures, 0);
        bool position = i + 1 < size_ && byte(i + 1) == ')';
        if (!position) open_[open_count_++] = captures_;
        emit({position ? Kind::Position : Kind::Open, Repeat::Once, 0, 0, captures_++});
        i += position ? 2 : 1;
      } else if (c == ')') {
        if (open_count_ == 0) return fault(Fault::InvalidPatternCapture, 0);
        emit({Kind::Close, Repeat::Once, 0, 0, open_[--open_count_]});
        ++i;
      } else if (c == '$' && i + 1 == size_) {
        emit({Kind::AtEnd, Repeat::Once, 0, 0, 0});
        ++i;
      } else if (c == '%' && i + 1 < size_ && byte(i + 1) == 'b') {
        if (i + 3 >= size_) return fault(Fault::MissingBalanceArguments, 0);
        emit({Kind::Balance, Repeat::Once, byte(i + 2), byte(i + 3), 0});
        i += 4;
      } else if (c == '%' && i + 1 < size_ && byte(i + 1) == 'f') {
        i += 2;
        if (i >= size_ || byte(i) != '[') return fault(Fault::MissingFrontierBracket, 0);
        std::size_t end = set_end(i);
        if (end == kNone) return fault(Fault::MissingBracket, 0);
        emit({Kind::Frontier, Repeat::Once, 0, 0, add_set(i, end)});
        i = end;
      } else if (c == '%' && i + 1 < size_ && byte(i + 1) >= '0' && byte(i + 1) <= '9') {
        int capture = byte(i + 1) - '1';
        if (capture < 0 || capture >= static_cast<int>(captures_) || is_open(capture))
          return fault(Fault::InvalidCaptureIndex, static_cast<std::uint32_t>(capture + 1));
        emit({Kind::BackRef, Repeat::Once, 0, 0, static_cast<std::uint32_t>(capture)});
        i += 2;
      } else {
        Item item{};
        std::size_t end = single(i, item);
        if (end == kNone) return;
        if (end < size_) {
          switch (byte(end)) {
            case '*':
              item.repeat = Repeat::Star;
              break;
            case '+':
              item.repeat = Repeat::Plus;
              break;
            case '-':
              item.repeat = Repeat::Lazy;
              break;
            case '?':
              item.repeat = Repeat::Optional;
              break;
            default:
              break;
          }
          if (item.repeat != Repeat::Once) ++end;
        }
        emit(item);
        i = end;
      }
    }
    emit({Kind::Done, Repeat::Once, 0, 0, 0});
  }

  std::uint32_t items() const { return items_; }
  std::uint32_t sets() const { return sets_; }
  std::uint32_t captures() const { return captures_; }
  std::uint32_t unfinished() const {
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < open_count_; ++i) bits |= std::uint32_t{1} << open_[i];
    return bits;
  }

 private:
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(p_[i]); }

  void emit(const Item& item) {
    if (out_) out_->items()[items_] = item;
    ++items_;
  }
  void fault(Fault f, std::uint32_t number) {
    emit({Kind::Fault, Repeat::Once, static_cast<unsigned char>(f), 0, number});
  }
  std::uint32_t add_set(std::size_t bracket, std::size_t end) {
    if (out_) out_->sets()[sets_] = read_set(bracket, end);
    return sets_++;
  }
  bool is_open(int capture) const {
    for (std::uint32_t i = 0; i < open_count_; ++i)
      if (static_cast<int>(open_[i]) == capture) return true;
    return false;
  }

  // One single-byte item at `i`: returns the index past it, or kNone after emitting its fault.
  std::size_t single(std::size_t i, Item& item) {
    unsigned char c = byte(i);
    if (c == '.') {
      item = {Kind::Any, Repeat::Once, 0, 0, 0};
      return i + 1;
    }
    if (c == '%') {
      if (i + 1 >= size_) {
        fault(Fault::EndsWithEscape, 0);
        return kNone;
      }
      unsigned char x = byte(i + 1);
      if (!is_class_letter(x)) {
        item = {Kind::Byte, Repeat::Once, x, 0, 0};
      } else {
        if (out_) out_->sets()[sets_] = escaped(x);
        item = {Kind::Set, Repeat::Once, 0, 0, sets_++};
      }
      return i + 2;
    }
    if (c == '[') {
      std::size_t end = set_end(i);
      if (end == kNone) {
        fault(Fault::MissingBracket, 0);
        return kNone;
      }
      item = {Kind::Set, Repeat::Once, 0, 0, add_set(i, end)};
      return end;
    }
    item = {Kind::Byte, Repeat::Once, c, 0, 0};
    return i + 1;
  }

  // The index past the ']' closing the set that opens at `bracket`, or kNone. The first byte of the set
  // (after a '^') is its own even when it is ']'; '%' takes the byte after it.
  std::size_t set_end(std::size_t bracket) const {
    std::size_t i = bracket + 1;
    if (i < size_ && byte(i) == '^') ++i;
    do {
      if (i >= size_) return kNone;
      if (byte(i++) == '%' && i < size_) ++i;
    } while (i >= size_ || byte(i) != ']');
    return i + 1;
  }

  Bitmap read_set(std::size_t bracket, std::size_t end) const {
    Bitmap set;
    std::size_t i = bracket + 1, close = end - 1;
    bool negated = byte(i) == '^';
    if (negated) ++i;
    while (i < close) {
      if (byte(i) == '%') {
        set.add_all(escaped(byte(i + 1)));
        i += 2;
      } else if (i + 2 < close && byte(i + 1) == '-') {
        set.add_range(byte(i), byte(i + 2));
        i += 3;
      } else {
        set.add(byte(i));
        ++i;
      }
    }
    if (negated) set.invert();
    return set;
  }

  const char* p_;
  std::size_t size_;
  Pattern* out_;
  std::uint32_t items_ = 0, sets_ = 0, captures_ = 0;
  std::array<std::uint32_t, kMaxCaptures> open_{};
  std::uint32_t open_count_ = 0;
};

// ---- matching ----

constexpr std::ptrdiff_t kUnfinished = -1;
constexpr std::ptrdiff_t kPositionCapture = -2;

struct Capture {
  std::size_t start;
  std::ptrdiff_t length;  // or kUnfinished / kPositionCapture
};

enum class Choice : std::uint8_t { Greedy, Lazy, Optional };

// A place to come back to: the item that made the choice, where it stands and the depth inside it.
struct Frame {
  std::uint32_t item;
  Choice choice;
  std::uint8_t depth;
  std::size_t position;  // Greedy: where the repeated part began; Lazy: its end so far; Optional: before it
  std::size_t count;     // Greedy: the repetitions beyond the minimum still taken
};

enum class Outcome { Found, NotFound, Paused, Failed };

// Searches `text` for the pattern from one start position on. Trivially destructible and resumable: run()
// answers Paused every kStepsPerCharge steps and continues where it stopped when called again.
class Matcher {
 public:
  Matcher(const Pattern& pattern, const char* text, std::size_t size)
      : items_(pattern.items()),
        sets_(pattern.sets()),
        text_(reinterpret_cast<const unsigned char*>(text)),
        size_(size) {}

  // Looks for a match starting at `from` (only there when anchored) whose end is not `refused_end`.
  void start(std::size_t from, bool anchored, std::size_t refused_end = kNone) {
    start_ = from;
    last_start_ = anchored ? from : size_;
    refused_end_ = refused_end;
    begin_attempt();
  }

  Outcome run() {
    pause_at_ = steps_ + kStepsPerCharge;
    for (;;) {
      Outcome outcome = attempt();
      if (outcome != Outcome::NotFound) {
        if (outcome != Outcome::Found || end_ != refused_end_) return outcome;
      }
      if (start_ >= last_start_) return Outcome::NotFound;
      ++start_;
      // A pattern that begins with one plain byte can only start where that byte is.
      if (items_[0].kind == Kind::Byte && items_[0].repeat == Repeat::Once && start_ < size_ &&
          last_start_ == size_) {
        const void* next = std::memchr(text_ + start_, items_[0].byte, size_ - start_);
        std::size_t at =
            next ? static_cast<std::size_t>(static_cast<const unsigned char*>(next) - text_) : size_;
        steps_ += (at - start_) * kUnitsPerItem;
        start_ = at;
      }
      begin_attempt();
      if (steps_ >= pause_at_) return Outcome::Paused;
    }
  }

  std::uint64_t take_steps() {
    std::uint64_t steps = steps_;
    steps_ = 0;
    pause_at_ = kStepsPerCharge;
    return steps;
  }

  std::size_t match_start() const { return start_; }
  std::size_t match_end() const { return end_; }
  const Capture& capture(std::uint32_t i) const { return captures_[i]; }
  const Item& fault() const { return items_[item_]; }

 private:
  void begin_attempt() {
    item_ = 0;
    at_ = start_;
    depth_ = 0;
    frames_used_ = 0;
  }

  bool single(const Item& item, std::size_t at) const {
    if (at >= size_) return false;
    unsigned char c = text_[at];
    switch (item.kind) {
      case Kind::Byte:
        return c == item.byte;
      case Kind::Any:
        return true;
      default:
        return sets_[item.index].has(c);
    }
  }

  // How many times `item` matches in a row from `at` on.
  std::size_t run_length(const Item& item, std::size_t at) {
    std::size_t n = 0;
    if (item.kind == Kind::Any) {
      n = size_ - at;
    } else if (item.kind == Kind::Byte) {
      while (at + n < size_ && text_[at + n] == item.byte) ++n;
    } else {
      const Bitmap& set = sets_[item.index];
      while (at + n < size_ && set.has(text_[at + n])) ++n;
    }
    steps_ += n;
    return n;
  }

  // Enters one more level (a choice or a capture bound); false when the pattern is too complex.
  bool deeper() {
    if (depth_ >= kMaxDepth) {
      complex_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  bool push(std::uint32_t item, Choice choice, std::size_t position, std::size_t count) {
    if (!deeper()) return false;
    frames_[frames_used_++] = {item, choice, static_cast<std::uint8_t>(depth_), position, count};
    return true;
  }

  // Runs the current attempt until it matches, fails, pauses or reaches a fault.
  Outcome attempt() {
    std::uint32_t k = item_;
    std::size_t at = at_;
    for (;;) {
      if (steps_ >= pause_at_) {
        item_ = k;
        at_ = at;
        return Outcome::Paused;
      }
      steps_ += kUnitsPerItem;
      const Item& item = items_[k];
      bool ok = true;
      switch (item.kind) {
        case Kind::Done:
          end_ = at;
          return Outcome::Found;
        case Kind::AtEnd:
          if (at == size_) {
            end_ = at;
            return Outcome::Found;
          }
          ok = false;
          break;
        case Kind::Fault:
          item_ = k;
          return Outcome::Failed;
        case Kind::Open:
        case Kind::Position:
          if (!deeper()) return too_complex(k);
          captures_[item.index] = {at, item.kind == Kind::Open ? kUnfinished : kPositionCapture};
          ++k;
          break;
        case Kind::Close:
          if (!deeper()) return too_complex(k);
          captures_[item.index].length = static_cast<std::ptrdiff_t>(at - captures_[item.index].start);
          ++k;
          break;
        case Kind::Balance: {
          ok = false;
          if (at < size_ && text_[at] == item.byte) {
            std::size_t open = 1;
            for (std::size_t i = at + 1; i < size_; ++i) {
              ++steps_;
              if (text_[i] == item.other) {
                if (--open == 0) {
                  at = i + 1;
                  ok = true;
                  break;
                }
              } else if (text_[i] == item.byte) {
                ++open;
              }
            }
          }
          if (ok) ++k;
          break;
        }
        case Kind::Frontier: {
          const Bitmap& set = sets_[item.index];
          unsigned char before = at == 0 ? 0 : text_[at - 1], here = at < size_ ? text_[at] : 0;
          ok = !set.has(before) && set.has(here);
          if (ok) ++k;
          break;
        }
        case Kind::BackRef: {
          const Capture& c = captures_[item.index];
          ok = c.length != kPositionCapture && static_cast<std::size_t>(c.length) <= size_ - at &&
               std::memcmp(text_ + c.start, text_ + at, static_cast<std::size_t>(c.length)) == 0;
          if (c.length > 0) steps_ += static_cast<std::size_t>(c.length);
          if (ok) {
            at += static_cast<std::size_t>(c.length);
            ++k;
          }
          break;
        }
        default: {  // one byte, with or without a repetition
          bool here = single(item, at);
          switch (item.repeat) {
            case Repeat::Once:
              ok = here;
              if (ok) {
                ++at;
                ++k;
              }
              break;
            case Repeat::Optional:
              if (here) {
                if (!push(k, Choice::Optional, at, 0)) return too_complex(k);
                ++at;
              }
              ++k;
              break;
            case Repeat::Lazy:
              if (here && !push(k, Choice::Lazy, at, 0)) return too_complex(k);
              ++k;
              break;
            case Repeat::Star:
            case Repeat::Plus: {
              if (!here) {
                ok = item.repeat == Repeat::Star;
                if (ok) ++k;
                break;
              }
              std::size_t base = item.repeat == Repeat::Star ? at : at + 1;
              std::size_t n = run_length(item, at + 1) + (item.repeat == Repeat::Star ? 1 : 0);
              if (!push(k, Choice::Greedy, base, n)) return too_complex(k);
              at = base + n;
              ++k;
              break;
            }
          }
        }
      }
      if (ok) continue;
      // Back to the latest choice that has an alternative left.
      for (;;) {
        if (frames_used_ == 0) {
          item_ = k;
          at_ = at;
          return Outcome::NotFound;
        }
        Frame& f = frames_[frames_used_ - 1];
        depth_ = f.depth;
        if (f.choice == Choice::Greedy) {
          if (f.count == 0) {
            --frames_used_;
            continue;
          }
          --f.count;
          at = f.position + f.count;
        } else if (f.choice == Choice::Lazy) {
          if (!single(items_[f.item], f.position)) {
            --frames_used_;
            continue;
          }
          at = ++f.position;
        } else {
          at = f.position;
          --depth_;
          --frames_used_;
        }
        k = f.item + 1;
        break;
      }
    }
  }

  Outcome too_complex(std::uint32_t k) {
    item_ = k;
    return Outcome::Failed;
  }

 public:
  bool too_complex() const { return complex_; }

 private:
  const Item* items_;
  const Bitmap* sets_;
  const unsigned char* text_;
  std::size_t size_;
  std::size_t start_ = 0, last_start_ = 0, refused_end_ = kNone, end_ = 0;
  std::uint32_t item_ = 0;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool complex_ = false;
  std::uint64_t steps_ = 0, pause_at_ = kStepsPerCharge;
  // Left unset: a capture is written before it is read, a frame when it is pushed.
  Capture captures_[kMaxCaptures];
  Frame frames_[kMaxDepth];
  std::uint32_t frames_used_ = 0;
};

// ---- plain search ----

// The length of the common start of `a` and `b` (up to `n` bytes): memcmp over blocks, then the bytes of
// the block that differs.
std::size_t common_prefix(const unsigned char* a, const unsigned char* b, std::size_t n) {
  constexpr std::size_t kBlock = 256;
  std::size_t i = 0;
  while (n - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Finds `needle` in `text` from `from` on, counting the bytes it looks at; pauses like the matcher.
class PlainSearch {
 public:
  PlainSearch(const char* text, std::size_t size, const char* needle, std::size_t length)
      : text_(reinterpret_cast<const unsigned char*>(text)),
        size_(size),
        needle_(reinterpret_cast<const unsigned char*>(needle)),
        length_(length) {}

  void start(std::size_t from) { next_ = from; }

  Outcome run() {
    std::uint64_t pause_at = bytes_ + kStepsPerCharge * kBytesPerWorkUnit;
    if (length_ == 0) {
      found_ = next_;
      return Outcome::Found;
    }
    while (next_ <= size_ && length_ <= size_ - next_) {
      if (bytes_ >= pause_at) return Outcome::Paused;
      std::size_t room = size_ - next_ - length_ + 1;
      const void* hit = std::memchr(text_ + next_, needle_[0], room);
      if (!hit) {
        bytes_ += room;
        next_ = size_;
        return Outcome::NotFound;
      }
      std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - text_);
      bytes_ += at - next_ + 1;
      std::size_t same = common_prefix(text_ + at + 1, needle_ + 1, length_ - 1);
      bytes_ += same + (same + 1 < length_ ? 1 : 0);
      if (same + 1 == length_) {
        found_ = at;
        return Outcome::Found;
      }
      next_ = at + 1;
    }
    return Outcome::NotFound;
  }

  std::uint64_t take_units() {
    std::uint64_t units = bytes_ / kBytesPerWorkUnit;
    bytes_ %= kBytesPerWorkUnit;
    return units;
  }
  std::size_t found() const { return found_; }

 private:
  const unsigned char* text_;
  std::size_t size_;
  const unsigned char* needle_;
  std::size_t length_;
  std::size_t next_ = 0, found_ = 0;
  std::uint64_t bytes_ = 0;
};

// ---- the Lua side ----

// Small patterns are read into a block on the C stack; larger ones into a userdata.
constexpr std::size_t kLocalPatternBytes = 2048;

struct LocalBlock {
  alignas(8) unsigned char bytes[kLocalPatternBytes];
};

// Reads `p` into `local` when it fits, else into a new userdata on the stack top.
Pattern* read_pattern(lua_State* L, const char* p, std::size_t size, LocalBlock* local) {
  charge_work(L, size / kBytesPerWorkUnit + 1);
  Reader counter(p, size, nullptr);
  counter.read();
  std::size_t bytes = pattern_bytes(counter.items(), counter.sets());
  void* block = local && bytes <= sizeof(local->bytes) ? local->bytes : lua_newuserdatauv(L, bytes, 0);
  auto* pattern = static_cast<Pattern*>(block);
  pattern->item_count = counter.items();
  pattern->set_count = counter.sets();
  pattern->captures = counter.captures();
  pattern->unfinished = counter.unfinished();
  Reader(p, size, pattern).read();
  return pattern;
}

[[noreturn]] void raise_fault(lua_State* L, const Matcher& m) {
  if (m.too_complex()) luaL_error(L, "pattern too complex");
  const Item& item = m.fault();
  switch (static_cast<Fault>(item.byte)) {
    case Fault::EndsWithEscape:
      luaL_error(L, "malformed pattern (ends with '%%')");
      break;
    case Fault::MissingBracket:
      luaL_error(L, "malformed pattern (missing ']')");
      break;
    case Fault::MissingBalanceArguments:
      luaL_error(L, "malformed pattern (missing arguments to '%%b')");
      break;
    case Fault::MissingFrontierBracket:
      luaL_error(L, "missing '[' after '%%f' in pattern");
      break;
    case Fault::InvalidCaptureIndex:
      luaL_error(L, "invalid capture index %%%d", static_cast<int>(item.index));
      break;
    case Fault::InvalidPatternCapture:
      luaL_error(L, "invalid pattern capture");
      break;
    case Fault::TooManyCaptures:
      luaL_error(L, "too many captures");
      break;
  }
  __builtin_unreachable();
}

// Runs `m` to its answer, charging its steps as it goes; raises the pattern's fault.
bool search(lua_State* L, Matcher& m) {
  Outcome outcome;
  while ((outcome = m.run()) == Outcome::Paused) charge_work(L, m.take_steps());
  charge_work(L, m.take_steps());
  if (outcome == Outcome::Failed) raise_fault(L, m);
  return outcome == Outcome::Found;
}

// Capture `i` of the match `m` found in `text`; with no captures, capture 0 is the whole match.
void push_capture(lua_State* L, const Pattern& pattern, const Matcher& m, const char* text, std::uint32_t i) {
  if (i >= pattern.captures) {
    if (i != 0) luaL_error(L, "invalid capture index %%%d", static_cast<int>(i + 1));
    lua_pushlstring(L, text + m.match_start(), m.match_end() - m.match_start());
    return;
  }
  if (pattern.unfinished & (std::uint32_t{1} << i)) luaL_error(L, "unfinished capture");
  const Capture& c = m.capture(i);
  if (c.length == kPositionCapture)
    lua_pushinteger(L, static_cast<lua_Integer>(c.start) + 1);
  else
    lua_pushlstring(L, text + c.start, static_cast<std::size_t>(c.length));
}

// Pushes every capture (or the whole match when `whole` and the pattern has none); answers how many.
int push_captures(lua_State* L, const Pattern& pattern, const Matcher& m, const char* text, bool whole) {
  std::uint32_t n = pattern.captures == 0 && whole ? 1 : pattern.captures;
  luaL_checkstack(L, static_cast<int>(n), "too many captures");
  for (std::uint32_t i = 0; i < n; ++i) push_capture(L, pattern, m, text, i);
  return static_cast<int>(n);
}

// A 1-based start position as Lua reads it: negative counts from the end, past the start clamps to 1.
std::size_t start_index(lua_Integer position, std::size_t size) {
  if (position > 0) return static_cast<std::size_t>(position);
  if (position == 0 || position < -static_cast<lua_Integer>(size)) return 1;
  return size + static_cast<std::size_t>(position) + 1;
}

bool has_specials(const char* p, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (std::memchr("^$*+?.([%-", p[i], 10)) return true;
  return false;
}

int find_or_match(lua_State* L, bool find) {
  std::size_t size = 0, length = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* p = luaL_checklstring(L, 2, &length);
  std::size_t init = start_index(luaL_optinteger(L, 3, 1), size);
  if (init > size + 1) {
    luaL_pushfail(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || !has_specials(p, length))) {
    PlainSearch plain(text, size, p, length);
    plain.start(init - 1);
    Outcome outcome;
    while ((outcome = plain.run()) == Outcome::Paused) charge_work(L, plain.take_units());
    charge_work(L, plain.take_units() + 1);
    if (outcome != Outcome::Found) {
      luaL_pushfail(L);
      return 1;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(plain.found()) + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(plain.found() + length));
    return 2;
  }
  bool anchored = length > 0 && p[0] == '^';
  LocalBlock local;
  const Pattern* pattern = read_pattern(L, p + anchored, length - anchored, &local);
  Matcher m(*pattern, text, size);
  m.start(init - 1, anchored);
  if (!search(L, m)) {
    luaL_pushfail(L);
    return 1;
  }
  if (!find) return push_captures(L, *pattern, m, text, true);
  lua_pushinteger(L, static_cast<lua_Integer>(m.match_start()) + 1);
  lua_pushinteger(L, static_cast<lua_Integer>(m.match_end()));
  return push_captures(L, *pattern, m, text, false) + 2;
}

int find(lua_State* L) { return find_or_match(L, true); }
int match(lua_State* L) { return find_or_match(L, false); }

// ---- gmatch ----

// The iterator's state, ahead of its pattern in the same userdata.
struct Iteration {
  std::size_t next;      // where the next search starts; past the end when done
  std::size_t last_end;  // the end of the last match, which an empty match may not repeat
  Pattern* pattern() { return reinterpret_cast<Pattern*>(this + 1); }
};

static_assert(sizeof(Iteration) % 8 == 0);

int gmatch_step(lua_State* L) {
  std::size_t size = 0;
  const char* text = lua_tolstring(L, lua_upvalueindex(1), &size);
  auto* state = static_cast<Iteration*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (state->next > size) return 0;
  const Pattern& pattern = *state->pattern();
  Matcher m(pattern, text, size);
  m.start(state->next, false, state->last_end);
  if (!search(L, m)) {
    state->next = size + 1;
    return 0;
  }
  state->next = state->last_end = m.match_end();
  return push_captures(L, pattern, m, text, true);
}

int gmatch(lua_State* L) {
  std::size_t size = 0, length = 0;
  luaL_checklstring(L, 1, &size);
  const char* p = luaL_checklstring(L, 2, &length);
  std::size_t init = start_index(luaL_optinteger(L, 3, 1), size);
  lua_settop(L, 2);
  charge_work(L, length / kBytesPerWorkUnit + 1);
  Reader counter(p, length, nullptr);
  counter.read();
  auto* state = static_cast<Iteration*>(
      lua_newuserdatauv(L, sizeof(Iteration) + pattern_bytes(counter.items(), counter.sets()), 0));
  state->next = init - 1;
  state->last_end = kNone;
  Pattern* pattern = state->pattern();
  pattern->item_count = counter.items();
  pattern->set_count = counter.sets();
  pattern->captures = counter.captures();
  pattern->unfinished = counter.unfinished();
  Reader(p, length, pattern).read();
  lua_remove(L, 2);
  lua_pushcclosure(L, gmatch_step, 2);
  return 1;
}

// ---- gsub ----

// Appends the replacement text `r` for the match of `m`, with its %0 … %9 and %%.
void add_text(lua_State* L, luaL_Buffer* b, const Pattern& pattern, const Matcher& m, const char* text,
              const char* r, std::size_t length) {
  charge_work(L, length / kBytesPerWorkUnit + 1);
  const char* end = r + length;
  while (r < end) {
    const char* escape = static_cast<const char*>(std::memchr(r, '%', static_cast<std::size_t>(end - r)));
    if (!escape) {
      luaL_addlstring(b, r, static_cast<std::size_t>(end - r));
      return;
    }
    luaL_addlstring(b, r, static_cast<std::size_t>(escape - r));
    r = escape + 1;
    char c = r < end ? *r : '\0';
    ++r;
    if (c == '%') {
      luaL_addchar(b, '%');
    } else if (c == '0') {
      luaL_addlstring(b, text + m.match_start(), m.match_end() - m.match_start());
    } else if (c >= '1' && c <= '9') {
      auto i = static_cast<std::uint32_t>(c - '1');
      if (i < pattern.captures && !(pattern.unfinished & (std::uint32_t{1} << i)) &&
          m.capture(i).length != kPositionCapture) {
        luaL_addlstring(b, text + m.capture(i).start, static_cast<std::size_t>(m.capture(i).length));
        continue;
      }
      push_capture(L, pattern, m, text, i);
      luaL_tolstring(L, -1, nullptr);
      lua_remove(L, -2);
      luaL_addvalue(b);
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", '%');
    }
  }
}

// Appends what the table or function at index 3 answers for the match of `m` (the match itself for
// false or nil).
void add_answer(lua_State* L, luaL_Buffer* b, const Pattern& pattern, const Matcher& m, const char* text,
                bool call) {
  if (call) {
    lua_pushvalue(L, 3);
    int n = push_captures(L, pattern, m, text, true);
    lua_call(L, n, 1);
  } else {
    push_capture(L, pattern, m, text, 0);
    lua_gettable(L, 3);
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    luaL_addlstring(b, text + m.match_start(), m.match_end() - m.match_start());
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  } else {
    luaL_addvalue(b);
  }
}

int gsub(lua_State* L) {
  std::size_t size = 0, length = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* p = luaL_checklstring(L, 2, &length);
  int kind = lua_type(L, 3);
  lua_Integer most = luaL_optinteger(L, 4, static_cast<lua_Integer>(size) + 1);
  luaL_argexpected(L,
                   kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                   3, "string/function/table");
  std::size_t replacement_length = 0;
  const char* replacement =
      kind == LUA_TSTRING || kind == LUA_TNUMBER ? lua_tolstring(L, 3, &replacement_length) : nullptr;
  bool anchored = length > 0 && p[0] == '^';
  LocalBlock local;
  const Pattern* pattern = read_pattern(L, p + anchored, length - anchored, &local);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  Matcher m(*pattern, text, size);
  std::size_t at = 0, last_end = kNone;
  lua_Integer count = 0;
  while (count < most) {
    m.start(at, anchored, last_end);
    if (!search(L, m)) break;
    luaL_addlstring(&b, text + at, m.match_start() - at);
    ++count;
    if (replacement)
      add_text(L, &b, *pattern, m, text, replacement, replacement_length);
    else
      add_answer(L, &b, *pattern, m, text, kind == LUA_TFUNCTION);
    at = last_end = m.match_end();
    if (anchored) break;
  }
  luaL_addlstring(&b, text + at, size - at);
  luaL_pushresult(&b);
  lua_pushinteger(L, count);
  return 2;
}

}  // namespace

void install_counted_patterns(lua_State* L) {
  const luaL_Reg functions[] = {
      {"find", find}, {"match", match}, {"gmatch", gmatch}, {"gsub", gsub}, {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 0);
}

}  // namespace trevanto::macros
