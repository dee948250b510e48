// Builds GSAK databases for tests: the tables and columns the GSAK reader uses, with TEXT columns where
// GSAK keeps text and untyped numeric columns, so a test can store any storage class.
#pragma once

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>

namespace trevanto::testing {

class GsakFixture {
 public:
  // Creates the file with a full Caches table and, when `side_tables`, every side table.
  explicit GsakFixture(const std::string& path, bool side_tables = true) : path_(path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot create GSAK fixture");
    exec(
        "CREATE TABLE Caches (Code TEXT, CacheId TEXT, Name TEXT, CacheType TEXT, Container TEXT, "
        "Difficulty, "
        "Terrain, FavPoints, Latitude TEXT, Longitude TEXT, PlacedBy TEXT, OwnerName TEXT, OwnerId TEXT, "
        "PlacedDate TEXT, Country TEXT, State TEXT, Archived, TempDisabled, Status TEXT, Found, ShortHtm, "
        "LongHtm, Symbol TEXT, UserData TEXT, User2 TEXT, User3 TEXT, User4 TEXT, HasCorrected, "
        "LatOriginal TEXT, LonOriginal TEXT, FoundByMeDate TEXT, Elevation, Resolution TEXT, UserFlag)");
    if (!side_tables) return;
    exec(
        "CREATE TABLE CacheMemo (Code TEXT, ShortDescription TEXT, LongDescription TEXT, Hints TEXT, Url "
        "TEXT, "
        "GcNote TEXT);"
        "CREATE TABLE Attributes (aCode TEXT, aId, aInc);"
        "CREATE TABLE Logs (lParent TEXT, lLogId, lType TEXT, lBy TEXT, lDate TEXT, lTime TEXT, lLat TEXT, "
        "lLon TEXT, lEncoded, lownerid);"
        "CREATE TABLE LogMemo (lParent TEXT, lLogId, lText TEXT);"
        "CREATE TABLE Waypoints (cParent TEXT, cCode TEXT, cPrefix TEXT, cName TEXT, cType TEXT, cLat TEXT, "
        "cLon TEXT);"
        "CREATE TABLE WayMemo (cParent TEXT, cCode TEXT, cComment TEXT, cUrl TEXT);"
        "CREATE TABLE Corrected (kCode TEXT, kBeforeLat TEXT, kBeforeLon TEXT)");
  }
  ~GsakFixture() { sqlite3_close(db_); }
  GsakFixture(const GsakFixture&) = delete;
  GsakFixture& operator=(const GsakFixture&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(text + " in: " + sql);
    }
  }

  // One Caches row: `values` are SQL literals by column name over plain defaults.
  void add_cache(const std::string& code, std::map<std::string, std::string> values = {}) {
    std::map<std::string, std::string> row = {{"Code", quote(code)},  {"Name", "'Cache " + code + "'"},
                                              {"CacheType", "'T'"},   {"Container", "'Small'"},
                                              {"Difficulty", "2"},    {"Terrain", "1.5"},
                                              {"Latitude", "'48.1'"}, {"Longitude", "'11.5'"},
                                              {"Archived", "0"},      {"TempDisabled", "0"},
                                              {"Status", "'A'"},      {"Found", "0"},
                                              {"ShortHtm", "0"},      {"LongHtm", "0"}};
    for (auto& [k, v] : values) row[k] = v;
    std::string columns, literals;
    for (auto& [k, v] : row) {
      columns += (columns.empty() ? "" : ", ") + k;
      literals += (literals.empty() ? "" : ", ") + v;
    }
    exec("INSERT INTO Caches (" + columns + ") VALUES (" + literals + ")");
  }

  static std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace trevanto::testing
