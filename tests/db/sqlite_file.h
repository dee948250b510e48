// Direct access to a session's database file from a test, as another program would have it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace trevanto::testing {

class SqliteFile {
 public:
  explicit SqliteFile(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
      throw std::runtime_error("open failed: " + file.string());
    sqlite3_busy_timeout(db_, 5000);
  }
  ~SqliteFile() { sqlite3_close(db_); }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    std::string text = message ? message : "";
    sqlite3_free(message);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed: " + text + " in " + sql);
  }

  // Every row of the query, columns separated by "|", rows by "\n"; NULL as "∅".
  std::string rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    std::string out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) out += "|";
        const auto* text = sqlite3_column_text(stmt, i);
        out += text ? reinterpret_cast<const char*>(text) : "∅";
      }
      out += "\n";
    }
    sqlite3_finalize(stmt);
    return out;
  }
  std::string value(const std::string& sql) {
    std::string all = rows(sql);
    if (!all.empty() && all.back() == '\n') all.pop_back();
    return all;
  }

  // The whole content of the cache tables, for before/after comparisons.
  std::string dump() {
    return rows("SELECT * FROM caches ORDER BY id") + "--\n" + rows("SELECT * FROM waypoints ORDER BY id") +
           "--\n" + rows("SELECT * FROM cache_attributes ORDER BY id") + "--\n" +
           rows("SELECT * FROM cache_logs ORDER BY id");
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace trevanto::testing
