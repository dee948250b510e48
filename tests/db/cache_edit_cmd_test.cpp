// The cache editing commands through the real trevanto-cmd binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "db/sqlite_file.h"
#include "support/cmd_session.h"

namespace trevanto::db {
namespace {

using nlohmann::json;
using testing::CmdSession;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::SqliteFile;

// A session with the database "edit" open; `db` reaches its file directly.
struct EditSession {
  // create_database also leaves the new database active, so tests can call editing commands at
  // once. A failure throws because gtest's fatal assertions cannot be used in a constructor.
  EditSession() {
    auto created = s.call("create_database", {{"name", "edit"}});
    if (!created.ok) throw std::runtime_error("create_database: " + created.error());
    db = std::make_unique<SqliteFile>(s.data_dir() / "databases" / "edit.db");
  }
  CmdSession s;
  std::unique_ptr<SqliteFile> db;

  // Calls a command that must fail and checks the database is unchanged by it.
  std::string fails_unchanged(const std::string& cmd, const json& args) {
    // The contents are dumped before and after the call, so a partial write that was not rolled
    // back shows as a difference. The error text is returned for the caller to compare.
    std::string before = db->dump();
    auto answer = s.call(cmd, args);
    EXPECT_FALSE(answer.ok) << cmd << " answered " << answer.value.dump();
    EXPECT_EQ(db->dump(), before) << cmd;
    return answer.error();
  }
  std::string error_log() {
    // A log that does not exist reads as an empty string. The tests close the session before
    // calling this, so the command process has finished with the file.
    std::ifstream in(s.data_dir() / "error.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// Gives a complete, valid record in which extra replaces or adds single keys. A validation case
// such as a latitude of 90.000001 therefore has just one thing wrong with it. A null in extra is
// sent as null; it does not remove the key.
json cache_data(const std::string& code, json extra = json::object()) {
  json data = {{"gcCode", code},       {"name", "Name"},    {"cacheType", "Multi-cache"},
               {"container", "Small"}, {"lat", 48.5},       {"lon", 11.25},
               {"available", true},    {"archived", false}, {"found", false}};
  data.update(extra);
  return data;
}

TEST(CacheEditCmd, CreateCacheStoresTheNormalisedRecordAndAnswersIt) {
  EditSession e;
  // Nearly every field here needs some normalising: a code in lower case with spaces, padded
  // texts, a blank type and owner, a negative count and a repeated attribute.
  auto created = e.s.call(
      "create_cache",
      {{"data",
        cache_data(" gc12ab ", {{"name", "  Der Schatz "},
                                {"cacheType", "   "},
                                {"favoritePoints", -1},
                                {"elevation", 9000},
                                {"difficulty", 2},
                                {"owner", "  "},
                                {"personalNote", " note "},
                                {"userFlag", true},
                                {"attributes",
                                 json::array({{{"attributeId", 1}, {"inc", true}, {"name", " Dogs "}},
                                              {{"attributeId", 14}, {"inc", false}, {"name", "Night"}},
                                              {{"attributeId", 1}, {"inc", false}, {"name", "Dogs"}}})}})}});
  ASSERT_TRUE(created.ok) << created.error();
  const json& r = created.value;
  EXPECT_EQ(r["gcCode"], "GC12AB");
  EXPECT_EQ(r["name"], "Der Schatz");
  EXPECT_EQ(r["cacheType"], "Traditional Cache");
  EXPECT_EQ(r["url"], "https://coord.info/GC12AB");
  // A negative count is stored as unknown, not as 0 and not as an error.
  EXPECT_EQ(r["favoritePoints"], nullptr);
  // 9000 is the highest elevation kept; 9000.5 in the second record below becomes null.
  EXPECT_EQ(r["elevation"], 9000);
  EXPECT_EQ(r["difficulty"], 2.0);
  EXPECT_EQ(r["owner"], nullptr);
  EXPECT_EQ(r["personalNote"], "note");
  EXPECT_EQ(r["userFlag"], true);
  // Three entries were sent, but attribute 1 came twice. The later entry wins, so two remain and
  // attribute 1 has inc false.
  EXPECT_EQ(r["attributeCount"], 2);
  EXPECT_EQ(r["attributes"],
            json::parse(R"([{"attributeId":1,"inc":false},{"attributeId":14,"inc":false}])"));
  EXPECT_EQ(r["recentLogs"], json::array());
  // Pins the number of keys, so a field added to or dropped from the record has to be reflected
  // here.
  EXPECT_EQ(r.size(), 50u);
  // The answer is the record get_cache_detail gives.
  EXPECT_EQ(e.s.call("get_cache_detail", {{"gcCode", "GC12AB"}}).value, r);
  // The answer lists attributes without their names, so the trimmed name is read from the table.
  EXPECT_EQ(e.db->value("SELECT name FROM cache_attributes WHERE attribute_id = 1"), "Dogs");
  EXPECT_EQ(e.db->value("SELECT count(*) FROM cache_desc_pending"), "1");

  // Codes outside the GC scheme are allowed and upper-cased too, but they get no default link.
  auto other = e.s.call("create_cache", {{"data", cache_data("XY-1_a", {{"elevation", 9000.5}})}});
  ASSERT_TRUE(other.ok) << other.error();
  EXPECT_EQ(other.value["gcCode"], "XY-1_A");
  EXPECT_EQ(other.value["url"], nullptr);
  EXPECT_EQ(other.value["elevation"], nullptr);
  EXPECT_EQ(other.value["cacheType"], "Multi-cache");
}

TEST(CacheEditCmd, CreateCacheValidation) {
  EditSession e;
  // Occupies GC1 so that the last case, "gc1", collides once it has been upper-cased.
  ASSERT_TRUE(e.s.call("create_cache", {{"data", cache_data("GC1")}}).ok);
  const std::string bad_code = "Ungültiger GC-Code (1–20 Zeichen, nur Buchstaben, Ziffern, '-' oder '_').";
  const std::string bad_coords = "Ungültige Koordinaten (Breitengrad -90..90, Längengrad -180..180).";
  struct Case {
    json data;
    std::string error;
  };
  // The limits are probed one step outside: 21 characters where 20 are allowed, and a latitude of
  // 90.000001. The letter Ä is refused because only ASCII letters count. Its literal is split so
  // that the hex escape does not absorb the digit 1.
  const Case cases[] = {
      {cache_data("   "), bad_code},
      {cache_data("GC12 34"), bad_code},
      {cache_data("GC\xC3\x84"
                  "1"),
       bad_code},
      {cache_data(std::string(21, 'A')), bad_code},
      {cache_data("GC2", {{"name", " \t "}}), "Der Cache-Name darf nicht leer sein."},
      {cache_data("GC2", {{"lat", 90.000001}}), bad_coords},
      {cache_data("GC2", {{"lon", -180.5}}), bad_coords},
      {cache_data("gc1"), "Ein Cache mit dem Code 'GC1' existiert bereits in dieser Datenbank."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(e.fails_unchanged("create_cache", {{"data", c.data}}), c.error) << c.data.dump();
  // The limits themselves are valid: 20 characters, latitude 90 and longitude -180.
  auto edge =
      e.s.call("create_cache", {{"data", cache_data(std::string(20, 'A'), {{"lat", 90}, {"lon", -180}})}});
  EXPECT_TRUE(edge.ok) << edge.error();
  e.s.close();
  EXPECT_THAT(e.error_log(), HasSubstr("[cache.create] Ein Cache mit dem Code 'GC1' existiert bereits"));
}

TEST(CacheEditCmd, CreateCacheFailingPartWayStoresNothing) {
  EditSession e;
  // The trigger lets attribute 1 through and refuses 666, so the failure comes when other parts of
  // the record may already have been written.
  e.db->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON cache_attributes WHEN NEW.attribute_id = 666 "
      "BEGIN SELECT RAISE(ABORT, 'attribute refused'); END");
  auto data = cache_data(
      "GC5", {{"attributes", json::array({{{"attributeId", 1}, {"inc", true}, {"name", "a"}},
                                          {{"attributeId", 666}, {"inc", true}, {"name", "b"}}})}});
  EXPECT_EQ(e.fails_unchanged("create_cache", {{"data", data}}),
            "Attribut #666 konnte nicht gespeichert werden: attribute refused");
  // No cache row may remain either, which requires the cache and its attributes to be saved in one
  // transaction.
  EXPECT_EQ(e.db->value("SELECT count(*) FROM caches"), "0");
}

TEST(CacheEditCmd, CommandsWithoutDatabase) {
  // A plain CmdSession is used because EditSession would create and open a database.
  CmdSession s;
  const std::string none = "Keine aktive Datenbank geöffnet.";
  EXPECT_EQ(s.call("create_cache", {{"data", cache_data("GC1")}}).error(), none);
  EXPECT_EQ(s.call("update_cache", {{"data", cache_data("GC1")}}).error(), none);
  EXPECT_EQ(s.call("set_cache_user_flag", {{"gcCode", "GC1"}, {"userFlag", true}}).error(), none);
  EXPECT_EQ(s.call("clear_all_user_flags").error(), none);
  EXPECT_EQ(s.call("set_cache_personal_note", {{"gcCode", "GC1"}, {"personalNote", nullptr}}).error(), none);
  EXPECT_EQ(s.call("delete_cache", {{"gcCode", "GC1"}}).error(), none);
  EXPECT_EQ(s.call("delete_caches", {{"gcCodes", {"GC1"}}}).error(), none);
  EXPECT_EQ(s.call("delete_waypoint", {{"code", "WP1"}}).error(), none);
  // This command has its own longer message and checks for the database even when the list is
  // empty, unlike delete_caches just below.
  EXPECT_EQ(s.call("import_gc_codes", {{"gcCodes", json::array()}}).error(),
            "Keine aktive Datenbank geöffnet. Bitte zuerst eine Datenbank anlegen oder öffnen.");
  // Early answers that need no database.
  EXPECT_EQ(s.call("delete_caches", {{"gcCodes", json::array()}}).value, 0);
  EXPECT_EQ(
      s.call("bulk_update_caches", {{"request", {{"gcCodes", json::array()}, {"setFound", true}}}}).value, 0);
  // A code is given but no set switch is on, so there is nothing to write and 0 is answered. With
  // setFound on, the next call does need the database.
  EXPECT_EQ(s.call("bulk_update_caches", {{"request", {{"gcCodes", {"GC1"}}}}}).value, 0);
  EXPECT_EQ(s.call("bulk_update_caches", {{"request", {{"gcCodes", {"GC1"}}, {"setFound", true}}}}).error(),
            none);
  // An argument error is answered but not logged.
  auto bad = s.call("create_cache", {{"data", {{"gcCode", "GC1"}}}});
  EXPECT_EQ(bad.error(), "invalid args `data` for command `create_cache`: missing field `name`");
}

// Each command's failures go to the error log under its tag (texts differ: the log drops a repeat).
TEST(CacheEditCmd, FailuresAreLoggedUnderTheirTags) {
  EditSession e;
  // GC1 starts flagged because no_flag only refuses a change to 0; both the bulk update and the
  // clearing of all flags run into it. no_delete refuses the removal of any cache row. The texts
  // given to RAISE reappear at the end of the logged messages.
  e.db->exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon, user_flag) VALUES ('GC1', 'a', 1, 2, 1), ('GC2', 'b', 1, 2, 0);
    CREATE TRIGGER no_flag BEFORE UPDATE OF user_flag ON caches WHEN NEW.user_flag = 0
      BEGIN SELECT RAISE(ABORT, 'flag kept'); END;
    CREATE TRIGGER no_delete BEFORE DELETE ON caches BEGIN SELECT RAISE(ABORT, 'kept'); END;
  )sql");
  e.s.call("create_cache", {{"data", cache_data("gc1")}});
  e.s.call("update_cache", {{"data", cache_data("GC404")}});
  // setUserFlag asks for the column to be written and userFlag is the value, so this tries to
  // store 0 and trips the trigger.
  e.s.call("bulk_update_caches",
           {{"request", {{"gcCodes", {"GC1"}}, {"setUserFlag", true}, {"userFlag", false}}}});
  e.s.call("set_cache_user_flag", {{"gcCode", "GC405"}, {"userFlag", true}});
  e.s.call("clear_all_user_flags");
  e.s.call("set_cache_personal_note", {{"gcCode", "GC406"}, {"personalNote", "x"}});
  e.s.call("delete_cache", {{"gcCode", "GC1"}});
  e.s.call("delete_caches", {{"gcCodes", {"GC2"}}});
  e.s.call("save_waypoint", {{"data", {{"code", "W"}}}});  // an argument error: answered, not logged
  e.s.close();
  const std::string log = e.error_log();
  for (const char* entry :
       {"[cache.create] Ein Cache mit dem Code 'GC1' existiert bereits",
        "[cache.update] Cache 'GC404' wurde nicht gefunden.",
        "[cache.bulk_update] Cache 'GC1' konnte nicht aktualisiert werden: flag kept",
        "[cache.set_user_flag] Cache 'GC405' wurde nicht gefunden.",
        "[cache.clear_user_flags] User-Flags konnten nicht zurückgesetzt werden: flag kept",
        "[cache.set_personal_note] Cache 'GC406' wurde nicht gefunden.",
        "[cache.delete] Cache 'GC1' konnte nicht gelöscht werden: kept",
        "[cache.delete_many] Cache 'GC2' konnte nicht gelöscht werden: kept"})
    EXPECT_THAT(log, HasSubstr(entry));
  // The incomplete save_waypoint call was answered with an argument error, which must leave no
  // trace in the log.
  EXPECT_THAT(log, Not(HasSubstr("invalid args")));
}

TEST(CacheEditCmd, UpdateCache) {
  EditSession e;
  // sym, placed_by and found_log_id are not part of the data sent by cache_data, so they show that
  // an update leaves other columns alone. The two logs give the summary something to count.
  e.db->exec(R"sql(
    INSERT INTO caches (gc_code, name, cache_type, container, lat, lon, url, sym, placed_by, found_log_id)
      VALUES ('GC1', 'Old', 'Traditional Cache', 'Micro', 48.0, 11.0, 'https://old', 'Geocache', 'Placer', 5);
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC1', 8, 1, 'Scenic');
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('L1', 'GC1', '2024-02-02', 'Didn''t find it', 'x', ''), ('L2', 'GC1', '2024-02-01', 'Found it', 'y', '');
  )sql");
  auto updated = e.s.call("update_cache", {{"data", cache_data("GC1", {{"name", " New "},
                                                                       {"cacheType", "  "},
                                                                       {"url", nullptr},
                                                                       {"foundDate", " 2024-01-01 "}})}});
  ASSERT_TRUE(updated.ok) << updated.error();
  const json& r = updated.value;
  EXPECT_EQ(r["name"], "New");
  EXPECT_EQ(r["cacheType"], "");  // no default on update
  EXPECT_EQ(r["url"], nullptr);   // no short-link default on update
  EXPECT_EQ(r["foundDate"], "2024-01-01");
  EXPECT_EQ(r["sym"], "Geocache");  // untouched column
  EXPECT_EQ(r["placedBy"], "Placer");
  EXPECT_EQ(r["foundLogId"], 5);
  EXPECT_EQ(r["attributes"], json::parse(R"([{"attributeId":8,"inc":true}])"));  // absent list keeps them
  // The answer carries the log summary (the page's row shows it).
  EXPECT_EQ(r["logCount"], 2);
  // Counted from the newest log back: the entry of 2024-02-02 is a miss, and the find one day
  // earlier ends the run at 1. That find also supplies lastFoundDate below.
  EXPECT_EQ(r["consecutiveDnfCount"], 1);
  EXPECT_EQ(r["recentLogs"].size(), 2u);
  EXPECT_EQ(r["lastFoundDate"], "2024-02-01");
  EXPECT_EQ(e.s.call("get_cache_detail", {{"gcCode", "GC1"}}).value, r);

  // An empty list is different from an absent one: it removes all the attributes.
  auto emptied = e.s.call("update_cache", {{"data", cache_data("GC1", {{"attributes", json::array()}})}});
  ASSERT_TRUE(emptied.ok) << emptied.error();
  EXPECT_EQ(emptied.value["attributeCount"], 0);
  EXPECT_EQ(e.db->value("SELECT count(*) FROM cache_attributes"), "0");

  // An update looks for the code exactly as it is stored, so "gc1" does not find GC1, although
  // create_cache would have upper-cased it. The message repeats the caller's spelling.
  EXPECT_EQ(e.fails_unchanged("update_cache", {{"data", cache_data("gc1")}}),
            "Cache 'gc1' wurde nicht gefunden.");
  EXPECT_EQ(e.fails_unchanged("update_cache", {{"data", cache_data("GC1", {{"name", ""}})}}),
            "Der Cache-Name darf nicht leer sein.");
  EXPECT_EQ(e.fails_unchanged("update_cache", {{"data", cache_data("GC1", {{"lat", -91}})}}),
            "Ungültige Koordinaten (Breitengrad -90..90, Längengrad -180..180).");
  e.db->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON cache_attributes WHEN NEW.attribute_id = 666 "
      "BEGIN SELECT RAISE(ABORT, 'attribute refused'); END");
  // The new name "Changed" would show up in the dump if the cache row were saved without its
  // attributes.
  EXPECT_EQ(
      e.fails_unchanged(
          "update_cache",
          {{"data",
            cache_data("GC1", {{"name", "Changed"},
                               {"attributes",
                                json::array({{{"attributeId", 666}, {"inc", true}, {"name", "x"}}})}})}}),
      "Attribut #666 konnte nicht gespeichert werden: attribute refused");
}

TEST(CacheEditCmd, UpdateCacheKeepsThePositionBeforeACorrection) {
  EditSession e;
  // GC1 and GC2 have no original position yet; GC3 already has one that differs from its current
  // position.
  e.db->exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 48.0, 11.0), ('GC2', 'b', 48.0, 11.0);
    INSERT INTO caches (gc_code, name, lat, lon, orig_lat, orig_lon) VALUES ('GC3', 'c', 48.0, 11.0, 47.0, 10.0);
  )sql");
  // Joining with || gives NULL as soon as one side is NULL, and value() shows NULL as "∅". That
  // sign therefore means that no complete original position is stored.
  auto orig = [&](const char* code) {
    return e.db->value(std::string("SELECT orig_lat || ',' || orig_lon FROM caches WHERE gc_code = '") +
                       code + "'");
  };
  auto corrected = [&](const char* code, double lat, bool flag) {
    auto answer =
        e.s.call("update_cache",
                 {{"data", cache_data(code, {{"lat", lat}, {"lon", 11.0}, {"hasCorrectedCoords", flag}})}});
    // A failed ASSERT only leaves the lambda, so the expectations after the call still run.
    ASSERT_TRUE(answer.ok) << answer.error();
  };
  // Moving by 0.0000002 degrees counts as a correction and saves the old position. The 0.00000005
  // degrees used for GC2 count as no move, so nothing is saved there.
  corrected("GC1", 48.0000002, true);
  EXPECT_EQ(orig("GC1"), "48.0,11.0");
  corrected("GC2", 48.00000005, true);
  EXPECT_EQ(orig("GC2"), "∅");
  // The first original wins: GC3 keeps 47.0,10.0 and does not take over the 48.0,11.0 it had just
  // before this update.
  corrected("GC3", 49.0, true);
  EXPECT_EQ(orig("GC3"), "47.0,10.0");
  // Withdrawing the correction flag does not erase the original position.
  corrected("GC3", 50.0, false);
  EXPECT_EQ(orig("GC3"), "47.0,10.0");
}

TEST(CacheEditCmd, BulkUpdate) {
  EditSession e;
  e.db->exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon, found, found_date, user_data_2)
      VALUES ('GC1', 'a', 1, 2, 0, '2020-01-01', 'old'), ('GC2', 'b', 1, 2, 0, NULL, 'old'), ('GC3', 'c', 1, 2, 0, NULL, 'keep');
  )sql");
  // Each value is written only if its set switch is on. setFoundDate is false, so the date in 2099
  // is ignored and GC1 keeps 2020-01-01. The user data is trimmed before it is stored.
  auto answer = e.s.call("bulk_update_caches", {{"request",
                                                 {{"gcCodes", {"GC1", "GC2", "GC404", "GC1", "gc3"}},
                                                  {"setUserData2", true},
                                                  {"userData2", "  new  "},
                                                  {"setFound", true},
                                                  {"found", true},
                                                  {"setFoundDate", false},
                                                  {"foundDate", "2099-01-01"}}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, 3);  // GC1 twice, GC2 once; a missing code and another letter case add nothing
  // GC3 is unchanged because "gc3" does not match it; codes are compared with their letter case
  // here.
  EXPECT_EQ(e.db->rows("SELECT gc_code, found, found_date, user_data_2 FROM caches ORDER BY id"),
            "GC1|1|2020-01-01|new\nGC2|1|∅|new\nGC3|0|∅|keep\n");
  // setStatus is one switch for two columns, available and archived. Blank user data is stored as
  // NULL.
  auto status = e.s.call("bulk_update_caches", {{"request",
                                                 {{"gcCodes", {"GC3"}},
                                                  {"setStatus", true},
                                                  {"available", false},
                                                  {"archived", true},
                                                  {"setUserData1", true},
                                                  {"userData1", "  "}}}});
  EXPECT_EQ(status.value, 1);
  EXPECT_EQ(e.db->rows("SELECT available, archived, user_data_1 FROM caches WHERE gc_code = 'GC3'"),
            "0|1|∅\n");

  // GC1 comes first in the list and is accepted, then GC2 is refused. The unchanged dump shows
  // that the whole batch is undone, not just the failing row.
  e.db->exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON caches WHEN NEW.gc_code = 'GC2' "
      "BEGIN SELECT RAISE(ABORT, 'row locked'); END");
  EXPECT_EQ(e.fails_unchanged(
                "bulk_update_caches",
                {{"request", {{"gcCodes", {"GC1", "GC2"}}, {"setUserFlag", true}, {"userFlag", true}}}}),
            "Cache 'GC2' konnte nicht aktualisiert werden: row locked");
}

TEST(CacheEditCmd, UserFlagsAndPersonalNotes) {
  EditSession e;
  e.db->exec(
      "INSERT INTO caches (gc_code, name, lat, lon, user_flag, personal_note) VALUES "
      "('GC12AB', 'a', 1, 2, 0, 'old'), ('GC2', 'b', 1, 2, 1, NULL), ('GC3', 'c', 1, 2, 1, NULL)");
  // The answer is the flag now stored, not a row count, which is why the second call answers false
  // on success.
  EXPECT_EQ(e.s.call("set_cache_user_flag", {{"gcCode", "GC12AB"}, {"userFlag", true}}).value, true);
  EXPECT_EQ(e.s.call("set_cache_user_flag", {{"gcCode", "GC2"}, {"userFlag", false}}).value, false);
  // Setting the flag needs the exact letter case, whereas set_cache_personal_note below finds
  // GC12AB under "gc12ab".
  EXPECT_EQ(e.fails_unchanged("set_cache_user_flag", {{"gcCode", "gc12ab"}, {"userFlag", false}}),
            "Cache 'gc12ab' wurde nicht gefunden.");
  // At this point GC12AB and GC3 are flagged and GC2 is not, so two rows change. The second call
  // counts 0 because only flags that were set are counted.
  EXPECT_EQ(e.s.call("clear_all_user_flags").value, 2);
  EXPECT_EQ(e.s.call("clear_all_user_flags").value, 0);

  EXPECT_EQ(
      e.s.call("set_cache_personal_note", {{"gcCode", "gc12ab"}, {"personalNote", "  Dose unter Stein  "}})
          .value,
      "Dose unter Stein");
  EXPECT_EQ(e.db->value("SELECT personal_note FROM caches WHERE gc_code = 'GC12AB'"), "Dose unter Stein");
  // A blank note removes the stored one: the answer is null and the column becomes NULL.
  EXPECT_EQ(e.s.call("set_cache_personal_note", {{"gcCode", "GC12AB"}, {"personalNote", "   "}}).value,
            nullptr);
  EXPECT_EQ(e.db->value("SELECT personal_note FROM caches WHERE gc_code = 'GC12AB'"), "∅");
  EXPECT_EQ(e.fails_unchanged("set_cache_personal_note", {{"gcCode", "GC404"}, {"personalNote", "x"}}),
            "Cache 'GC404' wurde nicht gefunden.");
}

// The empty strings for prefix, name and type ask the command to fill in its defaults, and an
// empty code asks it to build one. As in cache_data, extra overrides single keys.
json waypoint(const std::string& code, const std::string& parent, json extra = json::object()) {
  json data = {{"code", code}, {"prefix", ""},          {"name", ""}, {"waypointType", ""}, {"lat", 48.1},
               {"lon", 11.2},  {"parentGcCode", parent}};
  data.update(extra);
  return data;
}

TEST(CacheEditCmd, SaveWaypoint) {
  EditSession e;
  // The code is built from the prefix and the parent's code without its "GC": WP and 12AB give
  // WP12AB. The name falls back to that code.
  auto made = e.s.call("save_waypoint", {{"data", waypoint("", " gc12ab ", {{"comment", "  "}})}});
  ASSERT_TRUE(made.ok) << made.error();
  // The answer is compared as text, so a missing, added or renamed key fails as well as a wrong
  // value.
  EXPECT_EQ(
      made.value.dump(),
      R"({"code":"WP12AB","comment":null,"id":1,"lat":48.1,"lon":11.2,"name":"WP12AB","parentGcCode":"GC12AB","prefix":"WP","url":null,"waypointType":"Reference Point"})");
  auto prefixed = e.s.call("save_waypoint",
                           {{"data", waypoint("", "GC12AB", {{"prefix", "pk"}, {"url", " https://x "}})}});
  EXPECT_EQ(prefixed.value["code"], "PK12AB");
  EXPECT_EQ(prefixed.value["url"], "https://x");
  // With no prefix given, the prefix comes from the start of the upper-cased code: "pk99" gives
  // "PK".
  EXPECT_EQ(
      e.s.call("save_waypoint", {{"data", waypoint("pk99", "GC12AB", {{"name", " Park "}})}}).value["prefix"],
      "PK");
  // A parent that does not begin with GC is used whole, so XY1 gives WPXY1.
  EXPECT_EQ(e.s.call("save_waypoint", {{"data", waypoint("", "XY1")}}).value["code"], "WPXY1");

  // Renaming deletes the old row; a change of letter case only updates in place.
  auto renamed =
      e.s.call("save_waypoint", {{"data", waypoint("WP12AC", "GC12AB", {{"originalCode", "WP12AB"}})}});
  ASSERT_TRUE(renamed.ok) << renamed.error();
  // One row for the two codes means the old one is gone and was not left beside the new one.
  EXPECT_EQ(e.db->value("SELECT count(*) FROM waypoints WHERE code IN ('WP12AB', 'WP12AC')"), "1");
  auto same = e.s.call("save_waypoint",
                       {{"data", waypoint("WP12AC", "GC12AB", {{"originalCode", "wp12ac"}, {"name", "N"}})}});
  // The same id shows that the row was updated; deleting and inserting it again would have given
  // it a new one.
  EXPECT_EQ(same.value["id"], renamed.value["id"]);
  EXPECT_EQ(same.value["name"], "N");

  // A waypoint stored in lower case (by an import) is replaced, not duplicated.
  e.db->exec(
      "INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES ('s1abc', 'GC12AB', 'low', 1, 2)");
  auto upper =
      e.s.call("save_waypoint", {{"data", waypoint("s1abc", "GC12AB", {{"originalCode", "s1abc"}})}});
  ASSERT_TRUE(upper.ok) << upper.error();
  EXPECT_EQ(upper.value["code"], "S1ABC");
  // LIKE ignores the case of ASCII letters in SQLite, so a leftover "s1abc" row would be listed
  // here beside S1ABC.
  EXPECT_EQ(e.db->value("SELECT group_concat(code) FROM waypoints WHERE code LIKE 's1abc'"), "S1ABC");

  // An original code of another parent deletes nothing; a code of another cache moves to the new parent.
  e.s.call("save_waypoint", {{"data", waypoint("OT1", "GC9")}});
  // OT1 belongs to GC9, so naming it as the original of a waypoint of GC12AB must not delete it.
  auto moved = e.s.call("save_waypoint", {{"data", waypoint("OT2", "GC12AB", {{"originalCode", "OT1"}})}});
  EXPECT_EQ(e.db->value("SELECT parent_gc_code FROM waypoints WHERE code = 'OT1'"), "GC9");
  // Here OT1 is the code being saved, not the original code, so the existing row is taken over by
  // GC12AB. The count below rules out a second row.
  auto taken = e.s.call("save_waypoint", {{"data", waypoint("OT1", "GC12AB")}});
  EXPECT_EQ(taken.value["parentGcCode"], "GC12AB");
  EXPECT_EQ(e.db->value("SELECT count(*) FROM waypoints WHERE code = 'OT1'"), "1");

  EXPECT_EQ(e.fails_unchanged("save_waypoint", {{"data", waypoint("X", "GC1", {{"lat", 90.000001}})}}),
            "Ungültige Wegpunkt-Koordinaten.");
  EXPECT_EQ(e.fails_unchanged("save_waypoint", {{"data", waypoint("X", "GC1", {{"lon", -180.1}})}}),
            "Ungültige Wegpunkt-Koordinaten.");
  EXPECT_EQ(e.fails_unchanged("save_waypoint", {{"data", waypoint("X", "   ")}}),
            "Übergeordneter GC-Code fehlt.");
  // The limits 90 and -180 are still valid positions.
  EXPECT_TRUE(
      e.s.call("save_waypoint", {{"data", waypoint("EDGE", "GC1", {{"lat", 90}, {"lon", -180}})}}).ok);
  e.db->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON waypoints WHEN NEW.code = 'BAD1' "
      "BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The original code names an existing row that a rename would delete. The unchanged dump proves
  // that WP12AC is still there when its replacement cannot be stored.
  EXPECT_EQ(e.fails_unchanged("save_waypoint",
                              {{"data", waypoint("bad1", "GC12AB", {{"originalCode", "WP12AC"}})}}),
            "Wegpunkt 'BAD1' konnte nicht gespeichert werden: no");

  // Spaces and letter case in the code do not matter for this command. The answer is the number of
  // rows deleted, so repeating the call gives 0 and no error.
  EXPECT_EQ(e.s.call("delete_waypoint", {{"code", " wp12ac "}}).value, 1);
  EXPECT_EQ(e.s.call("delete_waypoint", {{"code", "WP12AC"}}).value, 0);
  auto no_db = CmdSession().call("save_waypoint", {{"data", waypoint("X", "GC1")}});
  EXPECT_EQ(no_db.error(), "Keine aktive Datenbank geöffnet.");
}

TEST(CacheEditCmd, DeleteCaches) {
  EditSession e;
  // GC3 gets one waypoint, one attribute and one log and is not deleted at first, so it shows that
  // only rows of the chosen caches go. The ids follow the insert order, which ties the search rows
  // 1 and 2 to GC1 and GC2.
  e.db->exec(R"sql(
    INSERT INTO caches (gc_code, name, lat, lon) VALUES ('GC1', 'a', 1, 2), ('GC2', 'b', 1, 2), ('GC3', 'c', 1, 2);
    INSERT INTO waypoints (code, parent_gc_code, name, lat, lon) VALUES ('W1', 'GC1', 'w', 1, 2), ('W3', 'GC3', 'w', 1, 2);
    INSERT INTO cache_attributes (gc_code, attribute_id, inc, name) VALUES ('GC2', 1, 1, 'a'), ('GC3', 1, 1, 'a');
    INSERT INTO cache_logs (log_id, gc_code, log_date, log_type, finder, text) VALUES
      ('L1', 'GC1', '2024-01-01', 'Found it', 'x', ''), ('L3', 'GC3', '2024-01-01', 'Found it', 'x', '');
    INSERT INTO cache_desc_fts (rowid, short_plain, long_plain) VALUES (1, 'eins', ''), (2, 'zwei', '');
  )sql");
  // GC1 and GC2 count once each; the repeated GC1, the absent GC404 and the second spelling of GC2
  // add nothing to the total.
  EXPECT_EQ(e.s.call("delete_caches", {{"gcCodes", {"GC1", "gc2", "GC404", "GC2", "GC1"}}}).value, 2);
  EXPECT_EQ(e.db->rows("SELECT gc_code FROM caches"), "GC3\n");
  EXPECT_EQ(e.db->value("SELECT group_concat(code) FROM waypoints"), "W3");
  EXPECT_EQ(e.db->value("SELECT group_concat(gc_code) FROM cache_attributes"), "GC3");
  EXPECT_EQ(e.db->value("SELECT group_concat(gc_code) FROM cache_logs"), "GC3");
  EXPECT_EQ(e.db->value("SELECT count(*) FROM cache_desc_fts"), "0");

  // delete_cache answers the caches left; a failure part way keeps everything of the cache.
  e.db->exec(
      "CREATE TRIGGER refuse BEFORE DELETE ON cache_logs BEGIN SELECT RAISE(ABORT, 'logs locked'); END");
  // Both delete commands run into the refused log rows, and the dump shows that nothing else of
  // GC3 was removed on the way.
  EXPECT_EQ(e.fails_unchanged("delete_cache", {{"gcCode", "GC3"}}),
            "Logs für 'GC3' konnten nicht gelöscht werden: logs locked");
  EXPECT_EQ(e.fails_unchanged("delete_caches", {{"gcCodes", {"GC3"}}}),
            "Logs für 'GC3' konnten nicht gelöscht werden: logs locked");
  e.db->exec("DROP TRIGGER refuse");
  // An unknown code is no error; the answer is still the number of caches left, here GC3 alone.
  EXPECT_EQ(e.s.call("delete_cache", {{"gcCode", "GC404"}}).value, 1);
  EXPECT_EQ(e.s.call("delete_cache", {{"gcCode", "GC3"}}).value, 0);
  // Only the separators between the dumped sections remain, so no rows are left in any of them.
  EXPECT_EQ(e.db->dump(), "--\n--\n--\n");
  e.s.close();
  EXPECT_THAT(e.error_log(),
              HasSubstr("[cache.delete] Logs für 'GC3' konnten nicht gelöscht werden: logs locked"));
}

TEST(CacheEditCmd, ImportGcCodes) {
  EditSession e;
  // Stored in lower case to show that an import recognises an existing cache whatever its letter
  // case.
  e.db->exec(
      "INSERT INTO caches (gc_code, name, lat, lon, user_data_1) VALUES ('gc1abc2', 'stored', 1, 2, 'mine')");
  // After trimming and upper-casing, four distinct codes remain: GC1ABC2, GC77, GC1 and GCNEW1.
  // The others are dropped without an error: nothing after GC, nine characters after it, a hyphen,
  // an Ä, another prefix, or blank.
  auto answer =
      e.s.call("import_gc_codes", {{"gcCodes",
                                    {"gc1abc2", " GC1ABC2 ", "gc77", "GC1", "GC", "GC12345678X", "GC12-34",
                                     "GC\xC3\x84"
                                     "12",
                                     "AB12345", "   ", "GC77", "gcnew1"}},
                                   {"userData1", "  liste  "}});
  ASSERT_TRUE(answer.ok) << answer.error();
  // The four unique codes split into three inserted and one already stored. The inserted codes are
  // listed in the order of their first appearance.
  EXPECT_EQ(answer.value, json::parse(R"({"totalUnique":4,"inserted":3,"alreadyExists":1,
                                          "insertedCodes":["GC77","GC1","GCNEW1"],"totalInDb":4})"));
  // The stored cache keeps its spelling, name and user data; "liste" goes to new rows only. New
  // rows use the code as their name, 0,0 as their position and "Unknown" as type and container.
  EXPECT_EQ(
      e.db->rows("SELECT gc_code, name, cache_type, container, lat, lon, available, archived, found, url, "
                 "user_data_1 FROM caches ORDER BY id"),
      "gc1abc2|stored|Unknown|Unknown|1.0|2.0|1|0|0|∅|mine\n"
      "GC77|GC77|Unknown|Unknown|0.0|0.0|1|0|0|https://coord.info/GC77|liste\n"
      "GC1|GC1|Unknown|Unknown|0.0|0.0|1|0|0|https://coord.info/GC1|liste\n"
      "GCNEW1|GCNEW1|Unknown|Unknown|0.0|0.0|1|0|0|https://coord.info/GCNEW1|liste\n");
  // A list without one usable code still succeeds, and totalInDb goes on reporting the four stored
  // caches.
  auto empty = e.s.call("import_gc_codes", {{"gcCodes", {"x", " "}}, {"userData1", nullptr}});
  EXPECT_EQ(
      empty.value,
      json::parse(R"({"totalUnique":0,"inserted":0,"alreadyExists":0,"insertedCodes":[],"totalInDb":4})"));
  // Blank user data is stored as NULL, not as an empty string.
  auto blank = e.s.call("import_gc_codes", {{"gcCodes", {"GCB1"}}, {"userData1", "   "}});
  EXPECT_EQ(e.db->value("SELECT user_data_1 FROM caches WHERE gc_code = 'GCB1'"), "∅");

  e.db->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON caches WHEN NEW.gc_code = 'GCBAD' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // GCOK1 stands before the refused code, so the unchanged dump shows that codes already inserted
  // are taken back when a later one fails.
  EXPECT_EQ(e.fails_unchanged("import_gc_codes", {{"gcCodes", {"GCOK1", "GCBAD", "GCOK2"}}}),
            "Fehler beim Einfügen von GCBAD: refused");
}

}  // namespace
}  // namespace trevanto::db
