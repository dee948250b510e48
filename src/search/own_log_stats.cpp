/*
 * Derives writing statistics from the logs of found caches. The rows are copied out of SQLite by
 * one joined query and handed to compute_own_log_stats, which needs no database: it narrows them
 * by cache code, decides which are the user's own, reduces each to plain text and folds that into
 * totals, extremes and word counts. run_own_log_stats locks the state for the read alone, while
 * query_own_log_stats reads and computes under its caller's lock. The finished figures are turned
 * into JSON separately.
 */
#include "search/own_log_stats.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/app_state.h"
#include "sqlite/sql_rows.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::search {

namespace {

// Counted in code points, not bytes, so umlauts do not shorten a snippet.
constexpr std::size_t kSnippetChars = 140;
constexpr std::size_t kTopWords = 12;
constexpr std::size_t kMinWordChars = 4;

constexpr std::array<std::string_view, 6> kThankYouFormulas{
    "tftc", "dfdc", "t4tc", "danke f\u00fcr den cache", "danke fuer den cache", "thanks for the cache"};

// Built on first use. The views point at string literals and so stay valid, and a word listed
// under both languages, such as "also", is kept once. Entries must be lower case, as the lookup
// uses lower-cased words.
const std::unordered_set<std::string_view>& stop_words() {
  static const std::unordered_set<std::string_view> words{
      // German
      "aber", "alle", "alles", "also", "auch", "auf", "beim", "bereits", "bis", "cache", "caches", "dann",
      "dass", "dazu", "dein", "deine", "denn", "diese", "diesem", "diesen", "dieser", "dieses", "doch",
      "dort", "durch", "einen", "einer", "einem", "eines", "einmal", "etwas", "euch", "euer", "f\u00fcr",
      "fuer", "ganz", "gegen", "gehen", "gemacht", "gerade", "gern", "gerne", "gewesen", "gibt", "ging",
      "gut", "gute", "guten", "haben", "hatte", "hatten", "heute", "hier", "hoch", "ihre", "ihrem", "ihren",
      "ihrer", "immer", "jetzt", "kann", "kein", "keine", "keinen", "kleine", "kleinen", "konnte", "kurz",
      "lange", "leider", "letzte", "machen", "macht", "mal", "mehr", "mein", "meine", "meinen", "meiner",
      "mich", "mir", "mit", "muss", "nach", "noch", "nicht", "nichts", "oder", "ohne", "rund", "schon",
      "sehr", "sein", "seine", "seinen", "seiner", "seit", "selbst", "sich", "sind", "sofort", "sogar",
      "soll", "sowie", "\u00fcber", "uber", "unter", "viele", "vielen", "vom", "von", "vor", "war", "waren",
      "wieder", "weil", "weit", "weiter", "wenn", "werden", "will", "wird", "wirklich", "wo", "wurde",
      "wurden", "zum", "zur", "zwar",
      // English
      "about", "after", "again", "also", "around", "back", "because", "been", "before", "could", "found",
      "from", "geocache", "good", "great", "have", "here", "into", "just", "little", "more", "nice", "only",
      "other", "over", "really", "some", "than", "that", "their", "them", "then", "there", "these", "they",
      "this", "very", "well", "were", "what", "when", "where", "which", "while", "with", "would", "your"};
  return words;
}

// The inner join leaves out logs whose code has no cache. There is no ORDER BY, so the row order
// is up to SQLite, and with it which of two equally long logs is met first.
constexpr const char* kFoundLogsQuery =
    "SELECT l.gc_code, c.name, l.log_date, l.finder, l.text\n"
    "                 FROM cache_logs l\n"
    "                 INNER JOIN caches c ON c.gc_code = l.gc_code\n"
    "                 WHERE c.found = 1\n"
    "                   AND LOWER(TRIM(l.log_type)) IN ('found it', 'attended', 'webcam photo taken')";

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// Decodes one code point at `i` and advances; an ill-formed byte reads as -1.
UChar32 next_code_point(std::string_view text, std::size_t& i) {
  // `i` must be below the text's size. U8_NEXT works on int32_t offsets and moves on by at least
  // one byte even over ill-formed input, so the loops built on this come to an end.
  auto pos = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(pos);
  return c;
}

// The sign is checked first because ill-formed bytes decode to a negative value.
bool is_alphabetic(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

// The word without non-alphabetic characters at either end.
std::string_view strip_to_letters(std::string_view word) {
  // Only the ends are cut: "(Super-Cache!)" becomes "Super-Cache". A word with no letters, such as
  // "***", drives `begin` to the end and gives an empty view.
  std::size_t begin = 0;
  while (begin < word.size()) {
    std::size_t next = begin;
    if (is_alphabetic(next_code_point(word, next))) break;
    begin = next;
  }
  std::size_t end = word.size();
  while (end > begin) {
    auto pos = static_cast<int32_t>(end);
    UChar32 c;
    // Steps back one whole code point and not past `begin`, so a multi-byte letter is never split.
    U8_PREV(reinterpret_cast<const uint8_t*>(word.data()), static_cast<int32_t>(begin), pos, c);
    if (is_alphabetic(c)) break;
    end = static_cast<std::size_t>(pos);
  }
  return word.substr(begin, end - begin);
}

// The first `chars` code points of the text.
std::string_view first_code_points(std::string_view text, std::size_t chars) {
  // Moves by whole code points, so the cut never falls inside a character; a shorter text comes
  // back complete.
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) next_code_point(text, i);
  return text.substr(0, i);
}

// `char_count` must be the code point count of `plain`, which the caller already has. At 140 the
// text is returned whole; at 141 the first 140 are kept, trailing blanks go and an ellipsis
// follows.
std::string make_snippet(const std::string& plain, std::size_t char_count) {
  if (char_count <= kSnippetChars) return plain;
  std::string_view head = first_code_points(plain, kSnippetChars);
  // Trailing white space goes; leading white space cannot occur in a trimmed plain text.
  std::string_view trimmed = util::trim_unicode(head);
  std::string snippet(
      head.substr(0, static_cast<std::size_t>(trimmed.data() - head.data()) + trimmed.size()));
  snippet += "\u2026";
  return snippet;
}

// The results are views into `plain`, which has to outlive them. Splitting at the ASCII blank is
// enough because log_plain_text turns other white space into it.
std::vector<std::string_view> split_words(std::string_view plain) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < plain.size()) {
    std::size_t end = plain.find(' ', start);
    if (end == std::string_view::npos) end = plain.size();
    if (end > start) words.push_back(plain.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

OwnLogStats empty_stats(std::optional<std::string> matched_finder) {
  OwnLogStats stats;
  stats.matched_finder = std::move(matched_finder);
  return stats;
}

// Taken by value because it is sorted here. For 3, 10, 4, 5 the sorted middle pair is 4 and 5,
// giving 4.5; converting before the addition keeps the half and avoids integer overflow.
double median(std::vector<std::uint64_t> counts) {
  if (counts.empty()) return 0;
  std::sort(counts.begin(), counts.end());
  const std::size_t mid = counts.size() / 2;
  if (counts.size() % 2 == 1) return static_cast<double>(counts[mid]);
  return (static_cast<double>(counts[mid - 1]) + static_cast<double>(counts[mid])) / 2.0;
}

// Names are trimmed but keep their case, so "Fox" and "fox" are counted apart. Blank names do not
// count, and if there are no others the result is empty.
std::optional<std::string> most_frequent_finder(const std::vector<const FoundLogRow*>& rows) {
  StringMap<std::uint64_t> counts;
  for (const FoundLogRow* row : rows) {
    std::string_view finder = util::trim_unicode(row->finder);
    if (!finder.empty()) ++counts[std::string(finder)];
  }
  const std::string* best = nullptr;
  std::uint64_t best_count = 0;
  for (const auto& [name, count] : counts) {
    // On equal counts the smaller name wins; otherwise the answer would depend on the hash map's
    // iteration order.
    if (!best || count > best_count || (count == best_count && name < *best)) {
      best = &name;
      best_count = count;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace

std::string log_plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto blank = [&] {
    // Never adds a blank at the start or after another one, so at most one trailing blank is left
    // to remove at the end.
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
  };
  for (std::size_t i = 0; i < text.size();) {
    const char byte = text[i];
    if (byte == '<') {
      const std::size_t close = text.find('>', i + 1);
      // A "<" that is never closed drops the rest of the text.
      if (close == std::string_view::npos) break;
      // In "Hi <b>you</b>" each tag is skipped to its ">", which asks for a blank: the first
      // request finds one already there, the second leaves "Hi you " for the final trim. A tag
      // inside a word therefore splits it.
      i = close;  // the closing ">" is handled below like any other
      continue;
    }
    if (byte == '>') {
      blank();
      ++i;
      continue;
    }
    const std::size_t start = i;
    const UChar32 c = next_code_point(text, i);
    if (c >= 0 && util::is_unicode_space(static_cast<char32_t>(c))) {
      blank();
      continue;
    }
    // Ill-formed bytes are no white space and are copied unchanged.
    out.append(text.substr(start, i - start));
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

OwnLogStats compute_own_log_stats(const std::vector<FoundLogRow>& rows,
                                  const std::optional<std::string>& cacher_name,
                                  const std::optional<std::vector<std::string>>& gc_codes) {
  // A name of white space only counts as no name, which switches to the guess by single logs
  // below.
  std::optional<std::string> name;
  if (cacher_name) {
    std::string_view trimmed = util::trim_unicode(*cacher_name);
    if (!trimmed.empty()) name = std::string(trimmed);
  }

  // No list means no restriction, whereas an empty list, or one of blank codes only, gives an
  // empty scope that keeps no row.
  std::optional<std::unordered_set<std::string>> scope;
  if (gc_codes) {
    scope.emplace();
    for (const std::string& code : *gc_codes) {
      std::string normal = util::ascii_upper(util::trim_unicode(code));
      if (!normal.empty()) scope->insert(std::move(normal));
    }
  }

  StringMap<std::uint64_t> found_per_code;
  std::vector<std::pair<const FoundLogRow*, std::string>> kept;  // row and its normalised code
  for (const FoundLogRow& row : rows) {
    std::string code = util::ascii_upper(util::trim_unicode(row.gc_code));
    if (scope && !scope->count(code)) continue;
    // Counted for all rows in scope before ownership is decided, because the guess below needs
    // final counts.
    ++found_per_code[code];
    kept.emplace_back(&row, std::move(code));
  }

  std::vector<const FoundLogRow*> own;
  std::optional<std::string> matched = name;
  if (name) {
    // The finder is compared without regard to case or surrounding blanks, but the result reports
    // the name as the caller gave it, trimmed.
    const std::string wanted = util::unicode_lower(*name);
    for (const auto& [row, code] : kept)
      if (util::unicode_lower(util::trim_unicode(row->finder)) == wanted) own.push_back(row);
    if (own.empty()) return empty_stats(name);
  } else {
    // Without a name only caches with exactly one found log are used: with three such logs on a
    // cache nothing tells which is the user's. The commonest finder among the single logs is then
    // reported.
    for (const auto& [row, code] : kept)
      if (found_per_code.find(code)->second == 1) own.push_back(row);
    if (own.empty()) return empty_stats(std::nullopt);
    matched = most_frequent_finder(own);
  }

  OwnLogStats stats;
  stats.matched_finder = matched;
  StringMap<std::uint64_t> word_counts;
  std::vector<std::uint64_t> word_counts_per_log;
  word_counts_per_log.reserve(own.size());
  for (const FoundLogRow* row : own) {
    const std::string plain = log_plain_text(row->text);
    const std::uint64_t chars = util::code_point_count(plain);
    const std::vector<std::string_view> words = split_words(plain);
    const std::uint64_t word_total = words.size();

    const std::string lowered = util::unicode_lower(plain);
    // The break counts a log once, even if it holds several formulas.
    for (std::string_view formula : kThankYouFormulas) {
      if (lowered.find(formula) != std::string::npos) {
        ++stats.tftc_count;
        break;
      }
    }
    for (std::string_view word : words) {
      std::string_view letters = strip_to_letters(word);
      if (letters.empty()) continue;
      std::string lower = util::unicode_lower(letters);
      // Length and stop words are checked on the stripped, lower-cased form, so "Schnell!" and
      // "schnell" share one count. word_total above still includes everything left out here.
      if (util::code_point_count(lower) < kMinWordChars || stop_words().count(lower)) continue;
      ++word_counts[std::move(lower)];
    }

    // A lambda so that the strings and the snippet are built only when a log sets a new record.
    auto sample = [&] {
      return LogSample{row->gc_code, row->cache_name, row->log_date,
                       word_total,   chars,           make_snippet(plain, chars)};
    };
    const auto& longest = stats.longest_log;
    // Words decide first, then characters: of two logs with 20 words, one of 120 characters
    // replaces one of 110. Full ties keep the earlier row.
    if (!longest || word_total > longest->word_count ||
        (word_total == longest->word_count && chars > longest->char_count))
      stats.longest_log = sample();
    const auto& shortest = stats.shortest_log;
    if (!shortest || word_total < shortest->word_count ||
        (word_total == shortest->word_count && chars < shortest->char_count))
      stats.shortest_log = sample();

    stats.total_words += word_total;
    stats.total_chars += chars;
    word_counts_per_log.push_back(word_total);
  }

  // The early returns above ensure at least one log, so the divisions below never see zero.
  stats.total_logs = own.size();
  stats.avg_words = static_cast<double>(stats.total_words) / static_cast<double>(stats.total_logs);
  // Three thanking logs out of eight give 37.5.
  stats.tftc_pct = static_cast<double>(stats.tftc_count) / static_cast<double>(stats.total_logs) * 100.0;
  stats.median_words = median(std::move(word_counts_per_log));

  stats.top_words.reserve(word_counts.size());
  for (auto& [word, count] : word_counts) stats.top_words.push_back({word, count});
  // Equal counts are ordered by word. As the words are unique this fixes the order completely,
  // whatever the hash map's iteration order was.
  std::sort(stats.top_words.begin(), stats.top_words.end(), [](const TopWord& a, const TopWord& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  });
  // The check matters because resizing a shorter list would pad it with empty entries.
  if (stats.top_words.size() > kTopWords) stats.top_words.resize(kTopWords);
  return stats;
}

namespace {

std::vector<FoundLogRow> read_found_logs(sqlite3* db) {
  sqlite::Statement query = sqlite::or_fail("Log-Statistik konnte nicht abgefragt werden: ",
                                            [&] { return sqlite::Statement(db, kFoundLogsQuery); });
  std::vector<FoundLogRow> rows;
  // `first` only selects the error text: a failure on the first step is reported as a failed read,
  // a later one as a row error.
  for (bool first = true;; first = false) {
    const bool more =
        sqlite::or_fail(first ? "Log-Statistik konnte nicht gelesen werden: " : "Zeilenfehler: ",
                        [&] { return query.step(); });
    if (!more) break;
    std::array<std::string, 5> values;
    for (int column = 0; column < 5; ++column) {
      std::string_view text = sqlite::column_view(query, column);
      // One null, other non-text or ill-formed value fails the whole read instead of skipping the
      // row, so the figures never silently leave out a log.
      if (query.column_type(column) != SQLITE_TEXT || !util::is_valid_utf8(text))
        fail("Zeilenfehler: Invalid column type at index: {}, name: {}", column,
             sqlite3_column_name(query.get(), column));
      values[static_cast<std::size_t>(column)] = std::string(text);
    }
    rows.push_back({std::move(values[0]), std::move(values[1]), std::move(values[2]), std::move(values[3]),
                    std::move(values[4])});
  }
  return rows;
}

// An absent sample becomes JSON null, not an object with empty fields.
OrderedJson sample_json(const std::optional<LogSample>& sample) {
  if (!sample) return nullptr;
  OrderedJson out;
  out["gcCode"] = sample->gc_code;
  out["cacheName"] = sample->cache_name;
  out["logDate"] = sample->log_date;
  out["wordCount"] = sample->word_count;
  out["charCount"] = sample->char_count;
  out["snippet"] = sample->snippet;
  return out;
}

// JSON has no notation for NaN or infinity, so such values are written as null.
OrderedJson real_json(double value) {
  return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr);
}

}  // namespace

OwnLogStats query_own_log_stats(sqlite3* db, const std::optional<std::string>& cacher_name,
                                const std::optional<std::vector<std::string>>& gc_codes) {
  // Without a database the figures stay zero, but a given name is still trimmed and reported.
  if (!db) return compute_own_log_stats({}, cacher_name, gc_codes);
  return compute_own_log_stats(read_found_logs(db), cacher_name, gc_codes);
}

OwnLogStats run_own_log_stats(app::AppState& state, const std::optional<std::string>& cacher_name,
                              const std::optional<std::vector<std::string>>& gc_codes) {
  // The rows own copies of their strings, so nothing refers to the database once the lock is gone.
  std::vector<FoundLogRow> rows;
  {
    std::lock_guard lock(state.mutex);
    if (sqlite3* db = app::active_connection(state.record)) rows = read_found_logs(db);
  }
  return compute_own_log_stats(rows, cacher_name, gc_codes);
}

OrderedJson serialize_own_log_stats(const OwnLogStats& stats) {
  OrderedJson out;
  out["matchedFinder"] = stats.matched_finder ? OrderedJson(*stats.matched_finder) : OrderedJson(nullptr);
  out["totalLogs"] = stats.total_logs;
  out["totalWords"] = stats.total_words;
  out["totalChars"] = stats.total_chars;
  out["avgWords"] = real_json(stats.avg_words);
  out["medianWords"] = real_json(stats.median_words);
  out["longestLog"] = sample_json(stats.longest_log);
  out["shortestLog"] = sample_json(stats.shortest_log);
  out["tftcCount"] = stats.tftc_count;
  out["tftcPct"] = real_json(stats.tftc_pct);
  // Created as an array so that an empty word list is written as [] and not as null.
  OrderedJson words = OrderedJson::array();
  for (const TopWord& word : stats.top_words) {
    OrderedJson item;
    item["word"] = word.word;
    item["count"] = word.count;
    words.push_back(std::move(item));
  }
  out["topWords"] = std::move(words);
  return out;
}

}  // namespace trevanto::search
