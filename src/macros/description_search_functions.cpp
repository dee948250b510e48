// description_contains ... search_description_all: words in the lower-case plain descriptions of the
// full-text index, for one cache or for all.
#include <fmt/format.h>

#include "db/description_index.h"
#include "macros/script_api.h"
#include "macros/script_functions.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::macros {
namespace {

enum class Match { Any, All };
enum class Where { Short, Long, Both };

Where mode_of(std::string_view mode) {
  std::string word = util::ascii_lower(trim_text(mode));
  if (word == "short") return Where::Short;
  if (word == "long") return Where::Long;
  return Where::Both;
}

// The non-blank words in lower case, untrimmed.
std::vector<std::string> prepared_words(const Array& items) {
  std::vector<std::string> words;
  for (const Value& item : items)
    if (item.is_string() && !is_blank(item.as_string()))
      words.push_back(util::unicode_lower(item.as_string()));
  return words;
}

void flush_index(MacroContext& context) {
  try {
    search::flush_description_index(context.db(), false);
  } catch (const Error& error) {
    script_error_from_text(error.what());
  }
}

std::optional<std::int64_t> cache_id(MacroContext& context, std::string_view sql, const std::string& code,
                                     bool report) {
  sqlite::Statement* statement = nullptr;
  try {
    statement = &context.statements.get(context.db(), sql);
  } catch (const sqlite::DbError& error) {
    script_error_from_text(error.what());
  }
  try {
    statement->bind(1, code);
    std::optional<std::int64_t> id;
    if (statement->step()) id = statement->column_int64(0);
    statement->reset();
    return id;
  } catch (const sqlite::DbError& error) {
    sqlite3_reset(statement->get());
    if (report) db_error_to_script_error(error);
    return std::nullopt;
  }
}

bool description_texts_for_code(MacroContext& context, std::string_view code_text,
                                const std::vector<std::string>& words, Match match, Where where) {
  if (words.empty()) return false;
  flush_index(context);
  std::string code = trim_text(code_text);
  if (code.empty()) return false;
  auto id = cache_id(context, "SELECT id FROM caches WHERE gc_code = ?1 LIMIT 1", code, true);
  if (!id)
    id = cache_id(context, "SELECT id FROM caches WHERE UPPER(gc_code) = UPPER(?1) LIMIT 1", code, false);
  if (!id) return false;
  sqlite::Statement* statement = nullptr;
  try {
    statement = &context.statements.get(
        context.db(), "SELECT short_plain, long_plain FROM cache_desc_fts WHERE rowid = ?1");
  } catch (const sqlite::DbError& error) {
    script_error_from_text(error.what());
  }
  std::string short_plain, long_plain;
  try {
    statement->bind(1, *id);
    bool found = statement->step();
    if (found) {
      short_plain = statement->column_text(0);
      long_plain = statement->column_text(1);
    }
    statement->reset();
    if (!found) return false;
  } catch (const sqlite::DbError& error) {
    sqlite3_reset(statement->get());
    db_error_to_script_error(error);
  }
  auto contains = [&](const std::string& word) {
    if (where != Where::Long && short_plain.find(word) != std::string::npos) return true;
    return where != Where::Short && long_plain.find(word) != std::string::npos;
  };
  for (const auto& word : words) {
    bool found = contains(word);
    if (match == Match::Any && found) return true;
    if (match == Match::All && !found) return false;
  }
  return match == Match::All;
}

std::string fts_phrase(const std::string& word) {
  std::string phrase = "\"";
  for (char c : word) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  return phrase + "\"";
}

Array search_description_codes(MacroContext& context, const std::vector<std::string>& words, Match match,
                               Where where) {
  if (words.empty()) return {};
  flush_index(context);
  const char* joiner = match == Match::All ? " AND " : " OR ";
  std::vector<std::string> params;
  std::string phrases;
  std::vector<std::string> short_words;
  for (const auto& word : words) {
    if (util::code_point_count(word) >= 3)
      phrases += (phrases.empty() ? "" : joiner) + fts_phrase(word);
    else
      short_words.push_back(word);
  }
  std::vector<std::string> subqueries;
  if (!phrases.empty()) {
    const char* target = where == Where::Long    ? "long_plain"
                         : where == Where::Short ? "short_plain"
                                                 : "cache_desc_fts";
    params.push_back(phrases);
    subqueries.push_back(fmt::format("SELECT rowid FROM cache_desc_fts WHERE {} MATCH ?1", target));
  }
  if (!short_words.empty()) {
    std::string conditions;
    for (const auto& word : short_words) {
      params.push_back(word);
      std::size_t n = params.size();
      std::string condition =
          where == Where::Long ? fmt::format("instr(long_plain, ?{}) > 0", n)
          : where == Where::Short
              ? fmt::format("instr(short_plain, ?{}) > 0", n)
              : fmt::format("(instr(short_plain, ?{0}) > 0 OR instr(long_plain, ?{0}) > 0)", n);
      conditions += (conditions.empty() ? "" : joiner) + condition;
    }
    subqueries.push_back(fmt::format("SELECT rowid FROM cache_desc_fts WHERE {}", conditions));
  }
  std::string joined = subqueries[0];
  if (subqueries.size() == 2) joined += (match == Match::All ? " INTERSECT " : " UNION ") + subqueries[1];
  std::string sql = fmt::format("SELECT gc_code FROM caches WHERE id IN ({}) ORDER BY gc_code ASC", joined);
  sqlite::Statement statement;
  try {
    statement = sqlite::Statement(context.db(), sql);
    if (statement.parameter_count() != static_cast<int>(params.size()))
      throw sqlite::DbError(SQLITE_RANGE, "Parameterzahl passt nicht");
    for (std::size_t i = 0; i < params.size(); ++i) statement.bind(static_cast<int>(i + 1), params[i]);
  } catch (const sqlite::DbError& error) {
    script_error_from_text(fmt::format("Beschreibungssuche fehlgeschlagen: {}", error.what()));
  }
  Array codes;
  try {
    while (statement.step()) {
      if (statement.column_type(0) != SQLITE_TEXT)
        throw sqlite::DbError(SQLITE_MISMATCH, "gc_code ist kein Text");
      codes.emplace_back(statement.column_text(0));
    }
  } catch (const sqlite::DbError& error) {
    script_error_from_text(fmt::format("Zeilenfehler: {}", error.what()));
  }
  return codes;
}

}  // namespace

void register_description_search_functions(Engine& engine, const RunCaptures& run) {
  using P = ParamType;
  auto c = run.context;
  auto one = [](const Value& text) { return prepared_words(Array{text}); };
  engine.register_function("search_description", {P::String}, [c, one](Args a) -> Value {
    return search_description_codes(*c, one(a[0]), Match::All, Where::Both);
  });
  engine.register_function("search_description", {P::String, P::String}, [c, one](Args a) -> Value {
    return search_description_codes(*c, one(a[0]), Match::All, mode_of(a[1].as_string()));
  });
  for (const auto& entry :
       {std::pair{"search_description_any", Match::Any}, std::pair{"search_description_all", Match::All}}) {
    const char* name = entry.first;
    Match match = entry.second;
    engine.register_function(name, {P::Array}, [c, match](Args a) -> Value {
      return search_description_codes(*c, prepared_words(list_of(a[0])), match, Where::Both);
    });
    engine.register_function(name, {P::Array, P::String}, [c, match](Args a) -> Value {
      return search_description_codes(*c, prepared_words(list_of(a[0])), match, mode_of(a[1].as_string()));
    });
  }
  engine.register_function("description_contains", {P::String, P::String}, [c, one](Args a) -> Value {
    return description_texts_for_code(*c, a[0].as_string(), one(a[1]), Match::All, Where::Both);
  });
  engine.register_function("description_contains", {P::String, P::String, P::String},
                           [c, one](Args a) -> Value {
                             return description_texts_for_code(*c, a[0].as_string(), one(a[1]), Match::All,
                                                               mode_of(a[2].as_string()));
                           });
  for (const auto& entry : {std::pair{"description_contains_any", Match::Any},
                            std::pair{"description_contains_all", Match::All}}) {
    const char* name = entry.first;
    Match match = entry.second;
    engine.register_function(name, {P::String, P::Array}, [c, match](Args a) -> Value {
      return description_texts_for_code(*c, a[0].as_string(), prepared_words(list_of(a[1])), match,
                                        Where::Both);
    });
    engine.register_function(name, {P::String, P::Array, P::String}, [c, match](Args a) -> Value {
      return description_texts_for_code(*c, a[0].as_string(), prepared_words(list_of(a[1])), match,
                                        mode_of(a[2].as_string()));
    });
  }
}

}  // namespace trevanto::macros
