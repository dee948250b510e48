/*
 * Checks how cache descriptions reach the full-text table. Writes to caches leave rows in
 * cache_desc_pending; flush_description_index turns those rows into lower-case plain text in
 * cache_desc_fts and empties the queue. The tests fill a fresh database, flush, then compare the
 * returned count, the queue and the index through SQL. The flush's second argument decides whether
 * it opens its own transaction (true) or works in whatever state the caller's connection is in
 * (false). Progress is observed from outside, by parsing the events a headless app has collected.
 */
#include "db/description_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "app/app_state.h"
#include "app/headless_app.h"
#include "db/html_to_plain_text.h"
#include "db/progress.h"
#include "search/search_fixture.h"

namespace trevanto::search {
namespace {

using testing::json;
using testing::SeededDatabase;

// Adds `n` caches in one transaction; caches from `blob_from` on get a BLOB long description.
void add_caches(SeededDatabase& database, int n, int blob_from = 0) {
  sqlite::Transaction transaction(database.db());
  sqlite::Statement insert(
      database.db(),
      "INSERT INTO caches (gc_code, name, lat, lon, short_description, long_description) "
      "VALUES (?1, 'n', 1, 2, ?2, ?3)");
  for (int i = 1; i <= n; ++i) {
    // SQLite refuses new bindings on a statement that has been stepped, so the reset has to come
    // before the binds. Old bindings survive a reset, which is why both branches below set
    // parameter 3.
    insert.reset();
    insert.bind(1, "GC" + std::to_string(i)).bind(2, "<b>Kurz</b> " + std::to_string(i));
    if (blob_from && i >= blob_from)
      sqlite3_bind_blob(insert.get(), 3, "\x01\x02", 2, SQLITE_TRANSIENT);
    else
      insert.bind(3, "Lang&nbsp;" + std::to_string(i));
    insert.run();
  }
  transaction.commit();
}

// One progress event reduced to what the tests compare; the defaulted equality lets whole vectors
// be checked at once.
struct Report {
  std::string stage;
  std::uint64_t current, total;
  bool operator==(const Report&) const = default;
};

// Every report goes out: the clock moves a second per call.
struct Progress {
  app::HeadlessApp app;
  std::chrono::steady_clock::time_point now{};
  db::ProgressReporter reporter{app, db::kProgressImport, [this] { return now += std::chrono::seconds(1); }};
  IndexProgress index{reporter, "Suchindex"};

  // Returns the events since construction, not since the last call, so a second flush that reports
  // nothing leaves the size unchanged. Name, kind and label are checked on the way and therefore
  // left out of Report.
  std::vector<Report> reports() const {
    std::vector<Report> out;
    for (const auto& event : app.events()) {
      auto payload = json::parse(event.payload);
      EXPECT_EQ(event.name, "transfer-progress");
      EXPECT_EQ(payload["kind"], "import");
      EXPECT_EQ(payload["label"], "Suchindex");
      out.push_back({payload["stage"], payload["current"], payload["total"]});
    }
    return out;
  }
};

std::string one_text(sqlite3* db, const std::string& sql) {
  sqlite::Statement statement(db, sql);
  if (!statement.step()) return "<none>";
  return statement.column_text(0);
}

TEST(DescriptionIndex, FlushesInBatchesOf2000WithProgress) {
  SeededDatabase database;
  add_caches(database, 4500);
  Progress progress;
  EXPECT_EQ(flush_description_index(database.db(), true, &progress.index), 4500u);
  // 4500 rows make batches of 2000, 2000 and 500. One report comes before the first batch and one
  // after each, with the running sum as current.
  EXPECT_EQ(progress.reports(), (std::vector<Report>{{"indexing", 0, 4500},
                                                     {"indexing", 2000, 4500},
                                                     {"indexing", 4000, 4500},
                                                     {"indexing", 4500, 4500}}));
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 0);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 4500);
  // Row 4321 held "<b>Kurz</b> 4321" and "Lang&nbsp;4321". Tags and the non-breaking space become
  // plain spaces, runs of spaces shrink to one, letters are lowered, and the text has a space at
  // both ends.
  EXPECT_EQ(one_text(database.db(),
                     "SELECT short_plain || '|' || long_plain FROM cache_desc_fts WHERE rowid = 4321"),
            " kurz 4321 | lang 4321 ");
  EXPECT_EQ(flush_description_index(database.db(), true, &progress.index), 0u);
  EXPECT_EQ(progress.reports().size(), 4u) << "an empty queue reports nothing";
  // FTS5 keeps its settings in the _config shadow table, so they can be read back after the flush.
  // 33554432 is 32 * 1024 * 1024.
  EXPECT_EQ(
      one_text(database.db(),
               "SELECT group_concat(k || '=' || v, ',') FROM "
               "(SELECT k, v FROM cache_desc_fts_config WHERE k IN ('automerge', 'hashsize') ORDER BY k)"),
      "automerge=8,hashsize=33554432");
}

// The flush commits once: a failure in its third batch leaves the index and the queue as they were.
TEST(DescriptionIndex, FailureInThirdBatchLeavesTheQueueAsItWas) {
  SeededDatabase database;
  // Batches of 2000 put row 4100 in the third one (4001 to 4500), so two batches have already been
  // processed when the error comes.
  add_caches(database, 4500, 4100);
  try {
    flush_description_index(database.db(), true);
    // FAIL returns from the test and throws nothing, so the catch below sees only errors of the
    // flush.
    FAIL() << "expected a row error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.text()),
              "Suchindex-Zeilenfehler: Invalid column type Blob at index: 2, name: long_description");
  }
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 0);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 4500);
  EXPECT_TRUE(sqlite3_get_autocommit(database.db())) << "no transaction left open";
  // A negative cache_size is a size in KiB, not in pages. The value has to be back even when the
  // flush ends with an error.
  EXPECT_EQ(database.count("PRAGMA cache_size"), -2000) << "the page cache is restored";
}

// Batches are converted on several threads: every row must still get its own texts, in every batch.
TEST(DescriptionIndex, EveryRowOfALargeBatchGetsItsOwnPlainText) {
  SeededDatabase database;
  // 2300 rows give one full batch of 2000 and a second, partly filled one of 300.
  add_caches(database, 2300);
  // Every seventh row gets a text of another length with non-ASCII capitals, so a mix-up between
  // neighbours shows. These rows were already queued by the insert; the flush still counts each
  // cache once, 2300 in all.
  database.exec(
      "UPDATE caches SET long_description = '<p>\u00c4rger&amp;' || id || '</p>  \u03a3\u0130' WHERE id % 7 "
      "= 0");
  EXPECT_EQ(flush_description_index(database.db(), true), 2300u);
  sqlite::Statement rows(database.db(),
                         "SELECT c.id, c.short_description, c.long_description, f.short_plain, f.long_plain "
                         "FROM caches c JOIN cache_desc_fts f ON f.rowid = c.id ORDER BY c.id");
  int count = 0;
  for (; rows.step(); ++count) {
    SCOPED_TRACE(rows.column_int64(0));
    // A direct call on the stored source text gives the expected value, so the flush has to agree
    // with the plain converter row by row.
    EXPECT_EQ(rows.column_text(3), html_to_plain_text(rows.column_text(1)));
    EXPECT_EQ(rows.column_text(4), html_to_plain_text(rows.column_text(2)));
  }
  // Without this count an empty join would skip the loop and let the test pass.
  EXPECT_EQ(count, 2300);
  // Row 14 is a multiple of 7. Its first ten characters are a space, five letters, "&", "14" and
  // the space left by the closing tag; substr counts characters here, not bytes.
  EXPECT_EQ(one_text(database.db(), "SELECT substr(long_plain, 1, 10) FROM cache_desc_fts WHERE rowid = 14"),
            " \u00e4rger&14 ");
}

// A changed description is queued; the flush replaces the indexed text, old words no longer match.
TEST(DescriptionIndex, ChangedDescriptionReplacesTheIndexedText) {
  SeededDatabase database;
  const auto id = database.add_cache({"GC1", "Alter Wald", "<p>Brücke am Fluss</p>"});
  database.add_cache({"GC2", "Wiese", "Brücke"});
  EXPECT_EQ(flush_description_index(database.db(), true), 2u);
  database.exec("UPDATE caches SET long_description = '<i>Steg</i> am See' WHERE gc_code = 'GC1'");
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 1);
  EXPECT_EQ(flush_description_index(database.db(), true), 1u);
  // The double quotes make an FTS5 phrase: its words must stand next to each other and in this
  // order.
  auto hits = [&](const std::string& phrase) {
    return database.count("SELECT COUNT(*) FROM cache_desc_fts WHERE cache_desc_fts MATCH '\"" + phrase +
                          "\"'");
  };
  // The remaining hit is GC2, whose text was not touched.
  EXPECT_EQ(hits("brücke"), 1);
  EXPECT_EQ(hits("fluss"), 0);
  EXPECT_EQ(hits("steg"), 1);
  // Only the long description changed, so the short one of GC1 must still be found after its index
  // row was replaced.
  EXPECT_EQ(hits("alter wald"), 1);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 2);
  EXPECT_EQ(
      one_text(database.db(), "SELECT long_plain FROM cache_desc_fts WHERE rowid = " + std::to_string(id)),
      " steg am see ");
  // FTS5 makes this insert fail if the index and the stored text disagree, for example when old
  // words were not removed properly.
  database.exec("INSERT INTO cache_desc_fts(cache_desc_fts) VALUES('integrity-check')");
}

TEST(DescriptionIndex, InvalidUtf8DescriptionIsARowError) {
  SeededDatabase database;
  // The byte 0xFF cannot occur in valid UTF-8. The failed row stays queued, as the count below
  // shows.
  database.add_cache({"GC1", std::string("ok\xff"), "x"});
  EXPECT_THROW(flush_description_index(database.db(), true), Error);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 1);
}

TEST(DescriptionIndex, OrphanQueueRowsAreRemovedWithoutCounting) {
  SeededDatabase database;
  database.exec("INSERT INTO cache_desc_pending (cache_id) VALUES (77), (78)");
  Progress progress;
  EXPECT_EQ(flush_description_index(database.db(), true, &progress.index), 0u);
  // The total counts queue rows, so the two orphans appear in the opening report. No cache is
  // indexed, so no further report follows and the result is 0.
  EXPECT_EQ(progress.reports(), (std::vector<Report>{{"indexing", 0, 2}}));
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 0);
}

// Another connection queues a cache after the last batch was read and before the orphans go (outside a
// transaction; a flush in its own transaction holds the write lock throughout): its queue row stays for
// the next flush.
TEST(DescriptionIndex, CacheQueuedByAnotherConnectionDuringTheOrphanCleanupStays) {
  SeededDatabase database;
  database.exec("INSERT INTO cache_desc_pending (cache_id) VALUES (77)");
  struct Other {
    sqlite::Connection connection;
    bool inserted = false;
  } other{db::open_connection(database.path())};
  // SQLite calls this as a statement on the traced connection starts to run. The cleanup statement
  // is recognised by "NOT IN" in its SQL, and the other connection then inserts its cache at just
  // that moment. The inserted flag keeps it to one insert.
  auto on_statement = [](unsigned, void* context, void* statement, void*) -> int {
    auto* other = static_cast<Other*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (other->inserted || !sql || std::string_view(sql).find("NOT IN") == std::string_view::npos) return 0;
    other->inserted = true;
    sqlite::execute_script(
        other->connection.get(),
        "INSERT INTO caches (gc_code, name, lat, lon, short_description) VALUES ('GCNEW', 'n', 1, 2, 'neu')");
    return 0;
  };
  sqlite3_trace_v2(database.db(), SQLITE_TRACE_STMT, on_statement, &other);
  // False is needed here: with its own transaction the flush would hold the write lock and the
  // other connection could not insert.
  EXPECT_EQ(flush_description_index(database.db(), false, nullptr), 0u);
  sqlite3_trace_v2(database.db(), 0, nullptr, nullptr);
  // If the cleanup SQL stops containing "NOT IN", the callback never inserts; this stops the test
  // instead of letting it check nothing.
  ASSERT_TRUE(other.inserted);
  // The queue must hold exactly the new cache's id, which also shows that orphan 77 is gone.
  EXPECT_EQ(one_text(database.db(), "SELECT group_concat(cache_id) FROM cache_desc_pending"),
            one_text(database.db(), "SELECT id FROM caches WHERE gc_code = 'GCNEW'"));
  EXPECT_EQ(flush_description_index(database.db(), true, nullptr), 1u);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 0);
}

TEST(DescriptionIndex, NullDescriptionsQueuedTwiceAndUnchangedWrites) {
  SeededDatabase database;
  const auto a = database.add_cache({"GC1", std::nullopt, std::nullopt});
  const auto b = database.add_cache({"GC2", "alt", "&lt;b&gt;Tip"});
  database.exec("UPDATE caches SET short_description = 'neu' WHERE gc_code = 'GC2'");  // queued twice
  EXPECT_EQ(flush_description_index(database.db(), true), 2u);
  // In SQL, || with a NULL operand gives NULL, so "[|]" proves that both columns hold empty texts.
  // Empty texts get no surrounding spaces either.
  EXPECT_EQ(
      one_text(database.db(),
               "SELECT '[' || short_plain || '|' || long_plain || ']' FROM cache_desc_fts WHERE rowid = " +
                   std::to_string(a)),
      "[|]");
  // Entities are decoded after tags are removed, so "&lt;b&gt;" ends up as the literal characters
  // "<b>" and is not stripped.
  EXPECT_EQ(
      one_text(database.db(), "SELECT long_plain FROM cache_desc_fts WHERE rowid = " + std::to_string(b)),
      " <b>tip ");
  // The short description is set to the value it already has and the name is not indexed, so
  // nothing may be queued.
  database.exec("UPDATE caches SET name = 'x', short_description = 'neu' WHERE gc_code = 'GC2'");
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 0);
  EXPECT_EQ(flush_description_index(database.db(), true), 0u);
  // Deleting a cache takes its index row away at once, without a flush.
  database.exec("DELETE FROM caches WHERE gc_code = 'GC2'");
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 1);
}

TEST(DescriptionIndex, CallersTransactionDecidesWhatStays) {
  SeededDatabase database;
  add_caches(database, 2500);
  database.exec("BEGIN");
  // With false the flush neither commits nor rolls back, so the ROLLBACK below undoes both batches
  // (2000 and 500) and brings the queue back.
  EXPECT_EQ(flush_description_index(database.db(), false), 2500u);
  EXPECT_FALSE(sqlite3_get_autocommit(database.db())) << "the caller's transaction stays open";
  database.exec("ROLLBACK");
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 2500);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 0);

  database.exec("BEGIN");
  try {
    flush_description_index(database.db(), true);
    FAIL() << "own transactions need no open one";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.text()),
              "Transaktion konnte nicht gestartet werden: cannot start a transaction within a transaction");
  }
  // The refused call above must leave the caller's transaction open and usable; otherwise the
  // COMMIT below would fail.
  EXPECT_EQ(flush_description_index(database.db(), false), 2500u);
  database.exec("COMMIT");
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 2500);
}

TEST(DescriptionIndex, RefreshAndCountWithoutDatabase) {
  // A record without a connection counts as having nothing to do: both functions give 0 and raise
  // no error.
  app::AppRecord record;
  EXPECT_EQ(pending_search_index_count(record), 0u);
  EXPECT_EQ(refresh_description_index(record), 0u);

  SeededDatabase database;
  add_caches(database, 3);
  record.connection = db::open_connection(database.path());
  EXPECT_EQ(pending_search_index_count(record), 3u);
  EXPECT_EQ(refresh_description_index(record), 3u);
  EXPECT_EQ(pending_search_index_count(record), 0u);
}

TEST(DescriptionIndex, MissingTablesGiveTheCountError) {
  ::trevanto::testing::TempDir dir;
  // Opening a connection alone creates no tables, so the flush fails on its first look at the
  // queue.
  auto connection = db::open_connection(dir.path() / "plain.db");
  try {
    flush_description_index(connection.get(), true);
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.text()),
              "Suchindex-Status konnte nicht ermittelt werden: no such table: cache_desc_pending");
  }
}

// The whole road through trevanto-cmd: description matching first indexes the 4,500 queued caches.
TEST(DescriptionIndex, MatchingThroughTrevantoCmdIndexesTheQueue) {
  SeededDatabase database;
  add_caches(database, 4500);
  auto caller = testing::CmdCaller::start(&database);
  if (!caller) GTEST_SKIP() << "trevanto-cmd has no open_database command yet";
  // Cache 4499 falls in the last batch of 500, so it is found only if the whole queue was indexed
  // first. The space after the number matches the one that ends every non-empty plain text.
  json groups = json::array(
      {{{"rules", json::array({{{"field", "long"}, {"operator", "contains"}, {"term", "lang 4499 "}}})}}});
  auto answer = caller->call("match_description_rules", {{"groups", groups}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, json({"GC4499"}));
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_pending"), 0);
  EXPECT_EQ(database.count("SELECT COUNT(*) FROM cache_desc_fts"), 4500);
}

}  // namespace
}  // namespace trevanto::search
