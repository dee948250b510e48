// The stored cache codes of a database, found ignoring ASCII case through one hash map.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trevanto::import {

class CodeLookup {
 public:
  struct Cache {
    std::int64_t id;
    std::string gc_code;  // as stored
  };

  // The cache whose code equals `code` ignoring ASCII case (the lowest row id when several do), or nullptr.
  const Cache* find(std::string_view code) const;
  void add(std::int64_t id, std::string gc_code);
  std::size_t size() const { return by_upper_code_.size(); }

 private:
  std::unordered_map<std::string, Cache> by_upper_code_;
};

// Reads every code of the caches table. Throws trevanto::Error with `error_prefix` and the database's text
// ("{}" alone when the prefix is empty).
CodeLookup load_code_lookup(sqlite3* db, std::string_view error_prefix = {});

}  // namespace trevanto::import
