#include "import/gpx_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "app/app_state.h"
#include "app/browser_log.h"
#include "app/dispatcher.h"
#include "app/error_log.h"
#include "app/managed_states.h"
#include "db/description_index.h"
#include "db/progress.h"
#include "db/schema.h"
#include "import/gpx_reader.h"
#include "import/import_writer.h"
#include "import/zip_extract.h"
#include "util/error.h"
#include "util/temporary_files.h"
#include "util/utf8_text.h"

namespace trevanto::import {
namespace {

namespace fs = std::filesystem;

// A writer failure inside the reader's sink: it ends the run, unlike a reader failure.
struct WriteFailure {
  std::string text;
};

// The private folder below which ZIP archives are extracted; removed with everything in it at the end.
class ImportTempFolder {
 public:
  const fs::path& ensure() {
    if (folder_) return folder_->path();
    const char* tmp = std::getenv("TMPDIR");
    folder_.emplace(util::TemporaryPath::Kind::Folder, fs::path(tmp && *tmp ? tmp : "/tmp"),
                    util::kZipImportPrefix);
    if (folder_->path().empty()) {
      const int error = folder_->error();
      folder_.reset();
      fail("Entpack-Ordner konnte nicht erstellt werden: {}", std::strerror(error));
    }
    return folder_->path();
  }

 private:
  std::optional<util::TemporaryPath> folder_;  // removed with everything in it at the end
};

std::string label_for(const fs::path& path) {
  const auto name = path.filename().string();
  if (name.empty() || !util::is_valid_utf8(name)) return "GPX";
  return name;
}

bool is_zip_path(const fs::path& path) { return util::iequals_ascii(path.extension().string(), ".zip"); }

struct Counters {
  CacheStoreCounts caches;
  WaypointStoreCounts waypoints;
};

// What the browser scraped for a single-cache download, after the settings allowed it.
struct ScrapedValues {
  std::optional<app::PageFavoriteSnapshot> favorite;
  std::optional<app::PagePersonalNoteSnapshot> note;
};

const app::BrowserTab* active_tab(const app::BrowserTabs& tabs) {
  if (!tabs.active_tab_id) return nullptr;
  for (const auto& tab : tabs.tabs) {
    if (tab.id == *tabs.active_tab_id) return &tab;
  }
  return nullptr;
}

}  // namespace

std::optional<app::PageFavoriteSnapshot> scraped_favorite_for_active_tab(app::BrowserState& browser) {
  std::lock_guard lock(browser.tabs_mutex);
  const auto* tab = active_tab(browser.tabs);
  return tab ? tab->favorite_snapshot : std::nullopt;
}

std::optional<app::PagePersonalNoteSnapshot> scraped_note_for_active_tab(app::BrowserState& browser) {
  std::lock_guard lock(browser.tabs_mutex);
  const auto* tab = active_tab(browser.tabs);
  return tab ? tab->personal_note_snapshot : std::nullopt;
}

namespace {

bool same_code(const std::optional<std::string>& snapshot_code, const std::string& gc_code) {
  return snapshot_code && util::iequals_ascii(*snapshot_code, gc_code);
}

// A cache written while its file was read: the position of its first record, whether that record had an
// original latitude, and whether a later record of the code brought an original latitude or longitude.
struct WrittenCache {
  double lat = 0, lon = 0;
  bool first_had_orig = false;
  bool later_orig_lat = false, later_orig_lon = false;
};

// The corrected-coordinate marks of waypoints whose caches were written while the file was read: the same
// outcome as marking the first record of each code before the records are written.
void mark_written_caches(sqlite3* db, const std::unordered_map<std::string, WrittenCache>& written,
                         const std::vector<ImportedWaypoint>& waypoints) {
  sqlite::Statement mark(db,
                         "UPDATE caches SET has_corrected_coords = 1, lat = ?2, lon = ?3 WHERE gc_code = ?1");
  sqlite::Statement orig(
      db,
      "UPDATE caches SET orig_lat = COALESCE(?2, orig_lat), orig_lon = COALESCE(?3, orig_lon) "
      "WHERE gc_code = ?1");
  std::unordered_map<std::string, bool> orig_taken;
  for (const auto& w : waypoints) {
    bool original = false;
    if (!is_corrected_coords_waypoint(w.name, w.comment, &original)) continue;
    const auto it = written.find(util::ascii_upper(w.parent_gc_code));
    if (it == written.end()) continue;
    const auto& cache = it->second;
    mark.reset();
    mark.bind(1, it->first).bind(2, cache.lat).bind(3, cache.lon).run();
    if (original && !cache.first_had_orig && !orig_taken[it->first]) {
      orig_taken[it->first] = true;
      // A later record's own original value was written over the waypoint's, as it would have been.
      orig.reset();
      orig.bind(1, it->first);
      orig.bind(2, cache.later_orig_lat ? std::nullopt : std::optional<double>(w.lat));
      orig.bind(3, cache.later_orig_lon ? std::nullopt : std::optional<double>(w.lon));
      orig.run();
    }
  }
}

// ---- reading on a thread of its own, so that reading and writing overlap for large files ----

struct EntryBatch {
  std::vector<std::pair<GpxEntry, std::uint64_t>> items;
};

class EntryQueue {
 public:
  // False when the consumer has stopped.
  bool push(EntryBatch batch) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return queue_.size() < kDepth || stopped_; });
    if (stopped_) return false;
    queue_.push_back(std::move(batch));
    ready_.notify_one();
    return true;
  }
  std::optional<EntryBatch> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || done_; });
    if (queue_.empty()) return std::nullopt;
    auto batch = std::move(queue_.front());
    queue_.pop_front();
    space_.notify_one();
    return batch;
  }
  void finish(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    done_ = true;
    error_ = std::move(error);
    ready_.notify_all();
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    space_.notify_all();
  }
  std::exception_ptr error() {
    std::lock_guard lock(mutex_);
    return error_;
  }
  // Written records and emptied batches go back to the reading thread, which allocated them: freeing
  // memory on the thread that took it keeps the allocator's arenas apart.
  void recycle(EntryBatch batch) {
    std::lock_guard lock(mutex_);
    spent_batches_.push_back(std::move(batch));
  }
  void recycle(std::vector<ImportedCache> caches) {
    std::lock_guard lock(mutex_);
    spent_caches_.push_back(std::move(caches));
  }
  void drop_spent() {
    std::vector<EntryBatch> batches;
    std::vector<std::vector<ImportedCache>> caches;
    {
      std::lock_guard lock(mutex_);
      batches.swap(spent_batches_);
      caches.swap(spent_caches_);
    }
  }

 private:
  static constexpr std::size_t kDepth = 8;
  std::mutex mutex_;
  std::condition_variable space_, ready_;
  std::deque<EntryBatch> queue_;
  bool done_ = false, stopped_ = false;
  std::exception_ptr error_;
  std::vector<EntryBatch> spent_batches_;
  std::vector<std::vector<ImportedCache>> spent_caches_;
};

struct StopReading {};

// Like read_gpx_file, with the reading on a thread of its own; `take` runs on the calling thread. A reader
// failure is rethrown here after the entries before it; a failure of `take` stops the reader.
void read_gpx_file_pipelined(const fs::path& path, const std::optional<std::string>& cacher_name,
                             const GpxEntrySink& take, EntryQueue& queue) {
  std::thread reader([&] {
    std::exception_ptr error;
    try {
      EntryBatch batch;
      read_gpx_file(path, cacher_name, [&](GpxEntry entry, std::uint64_t bytes) {
        batch.items.emplace_back(std::move(entry), bytes);
        if (batch.items.size() < 64) return;
        if (!queue.push(std::move(batch))) throw StopReading{};
        batch = {};
        queue.drop_spent();
      });
      if (!batch.items.empty()) queue.push(std::move(batch));
    } catch (const StopReading&) {
    } catch (...) {
      error = std::current_exception();
    }
    queue.finish(error);
  });
  struct Joiner {
    std::thread& thread;
    EntryQueue& queue;
    ~Joiner() {
      queue.stop();
      thread.join();
    }
  } joiner{reader, queue};
  while (auto batch = queue.pop()) {
    for (auto& [entry, bytes] : batch->items) take(std::move(entry), bytes);
    queue.recycle(std::move(*batch));
  }
  if (auto error = queue.error()) std::rethrow_exception(error);
}

class GpxImportRun {
 public:
  GpxImportRun(app::AppHandle& app, const GpxImportArgs& args, std::uint64_t write_after_bytes)
      : write_after_bytes_(write_after_bytes),
        args_(args),
        reporter_(app, db::kProgressImport),
        state_(*app.states().find<app::AppState>()),
        browser_(app.states().find<app::BrowserState>()) {}

  ImportSummary run() {
    const DeferredCheckpoints checkpoints(state_);
    auto entries = build_file_list();
    if (entries.size() > 1) sort_import_files(entries);
    const bool single_download = args_.from_browser && !had_zip_ && entries.size() == 1;
    const auto scraped = read_settings_and_snapshots(single_download);
    for (std::size_t i = 0; i < entries.size(); ++i)
      import_file(entries[i], i + 1, entries.size(), single_download ? &scraped : nullptr);
    finish(entries.size() == 1 ? entries[0].label : "GPX");
    return summary_;
  }

 private:
  std::vector<ImportFileEntry> build_file_list() {
    std::vector<ImportFileEntry> entries;
    for (const auto& text : args_.paths) {
      const fs::path path(text);
      const auto label = label_for(path);
      if (!is_zip_path(path)) {
        entries.push_back({path, label, is_waypoints_gpx(label)});
        continue;
      }
      had_zip_ = true;
      db::emit_transfer_progress(reporter_, "extracting", 0, 0, label);
      try {
        const auto extraction = extract_gpx_from_zip(path, temp_.ensure());
        if (extraction.files.empty()) {
          summary_.warnings.push_back(fmt::format("{}: Keine GPX-Dateien im ZIP-Archiv gefunden.", label));
        }
        for (const auto& file : extraction.files) {
          entries.push_back(
              {file.path, fmt::format("{} / {}", label, file.name), is_waypoints_gpx(file.name)});
        }
      } catch (const Error& e) {
        summary_.warnings.push_back(fmt::format("{}: {}", label, e.text()));
      }
    }
    return entries;
  }

  ScrapedValues read_settings_and_snapshots(bool single_download) {
    ScrapedValues scraped;
    if (single_download) {
      if (args_.page_favorite_points) {
        scraped.favorite =
            app::PageFavoriteSnapshot{args_.page_favorite_gc_code, *args_.page_favorite_points};
      } else if (browser_) {
        scraped.favorite = scraped_favorite_for_active_tab(*browser_);
      }
    }
    bool scrape_favorites = true, scrape_note = false;
    {
      std::lock_guard lock(state_.mutex);
      const auto& config = state_.record.config;
      if (config.cacher_name && !util::trim_unicode(*config.cacher_name).empty()) {
        cacher_name_ = std::string(util::trim_unicode(*config.cacher_name));
      }
      scrape_favorites = config.scrape_favorite_points;
      scrape_note = config.scrape_personal_note;
    }
    if (!scrape_favorites) scraped.favorite.reset();
    if (single_download && scrape_note && browser_) scraped.note = scraped_note_for_active_tab(*browser_);
    return scraped;
  }

  void apply_scraped_values(ImportedCache& cache, const ScrapedValues& scraped) {
    if (scraped.favorite && same_code(scraped.favorite->gc_code, cache.gc_code)) {
      cache.favorite_points = scraped.favorite->favorite_points;
      log_browser(fmt::format("applying scraped favorite_points={} to single-cache GPX {}",
                              scraped.favorite->favorite_points, cache.gc_code));
    }
    if (scraped.note && !cache.personal_note && same_code(scraped.note->gc_code, cache.gc_code)) {
      cache.personal_note = scraped.note->personal_note;
      log_browser(fmt::format("applying scraped personal_note to single-cache GPX {}", cache.gc_code));
    }
  }

  void log_browser(const std::string& line) {
    if (browser_) app::browser_log(*browser_, line);
  }

  // One file: read on a thread of its own while its caches are written, then the waypoints. A single-cache
  // browser download is read whole first, as the scraped values apply only to a file with one cache.
  void import_file(const ImportFileEntry& entry, std::size_t index, std::size_t total,
                   const ScrapedValues* scraped) {
    db::emit_transfer_progress(reporter_, "parsing", 0, 0, entry.label, index, total);
    EntryQueue queue;
    FileState file{entry, index, total};
    file.queue = scraped ? nullptr : &queue;
    file.write_after_bytes = scraped ? kWriteAfterReading : write_after_bytes_;
    try {
      if (scraped) {
        read_gpx_file(entry.path, cacher_name_,
                      [&](GpxEntry e, std::uint64_t bytes) { take_entry(file, std::move(e), bytes); });
      } else {
        read_gpx_file_pipelined(
            entry.path, cacher_name_,
            [&](GpxEntry e, std::uint64_t bytes) { take_entry(file, std::move(e), bytes); }, queue);
      }
    } catch (const WriteFailure& failure) {
      throw Error(failure.text);
    } catch (const Error& e) {
      summary_.warnings.push_back(e.text());
      return;  // a streaming transaction rolls back with `file`
    }
    try {
      if (file.streaming) {
        finish_streamed_file(file);
      } else {
        write_buffered_file(file, scraped);
      }
    } catch (const WriteFailure& failure) {
      throw Error(failure.text);
    }
    summary_.imported += file.counts.caches.imported;
    summary_.updated += file.counts.caches.updated;
    summary_.logs_imported += file.counts.caches.logs_imported;
    summary_.logs_updated += file.counts.caches.logs_updated;
    summary_.waypoints_imported += file.counts.waypoints.imported;
    summary_.waypoints_updated += file.counts.waypoints.updated;
    summary_.skipped += file.document.skipped;
    ++summary_.files_processed;
    // A file read without fault that brought nothing (a LOC file, a GPX of routes or tracks only): the user
    // learns which one.
    const auto& counts = file.counts;
    if (counts.caches.imported + counts.caches.updated + counts.waypoints.imported +
            counts.waypoints.updated ==
        0)
      summary_.warnings.push_back(fmt::format("{}: Keine Caches gefunden.", entry.label));
  }

  struct FileState {
    const ImportFileEntry& entry;
    std::size_t index, total;
    GpxDocument document;
    Counters counts;
    std::uint64_t write_after_bytes = kWriteWhileReading;
    bool streaming = false;
    bool no_database = false;     // the file is read whole; writing it then gives the writer's error
    EntryQueue* queue = nullptr;  // when the file is read on a thread of its own
    std::unique_lock<std::mutex> lock;
    std::optional<ImportCacheSize> cache_size;
    std::optional<sqlite::Transaction> transaction;
    std::optional<CacheWriter> writer;
    std::unordered_map<std::string, WrittenCache> written;  // by gc_code; the first record of a code
  };

  void take_entry(FileState& file, GpxEntry entry, std::uint64_t bytes) {
    add_entry_to_document(file.document, std::move(entry));
    if (file.document.caches.empty()) return;
    if (!file.streaming && !file.no_database && bytes > file.write_after_bytes) start_streaming(file);
    if (file.streaming) write_pending(file);
  }

  void start_streaming(FileState& file) {
    try {
      file.lock = std::unique_lock(state_.mutex);
      auto& connection = state_.record.connection;
      if (!connection || !*connection) {
        file.lock.unlock();
        file.no_database = true;
        return;
      }
      std::error_code ec;
      const auto size = fs::file_size(file.entry.path, ec);
      file.cache_size.emplace(connection->get(), ec ? ImportCacheSize::kLargeBytes : size);
      try {
        file.transaction.emplace(connection->get());
      } catch (const sqlite::DbError& e) {
        fail("Transaktion konnte nicht gestartet werden: {}", e.what());
      }
      file.writer.emplace(connection->get());
      file.streaming = true;
    } catch (const Error& e) {
      throw WriteFailure{e.text()};
    }
  }

  void write_pending(FileState& file) {
    try {
      for (auto& cache : file.document.caches) {
        file.writer->write(cache);
        const auto [it, first] = file.written.try_emplace(
            cache.gc_code, WrittenCache{cache.lat, cache.lon, cache.orig_lat.has_value()});
        if (!first) {
          it->second.later_orig_lat |= cache.orig_lat.has_value();
          it->second.later_orig_lon |= cache.orig_lon.has_value();
        }
      }
      if (file.queue) file.queue->recycle(std::move(file.document.caches));
      file.document.caches.clear();
      const auto written = file.writer->counts().imported + file.writer->counts().updated;
      db::emit_transfer_progress(reporter_, "saving", written, 0, file.entry.label, file.index, file.total);
    } catch (const Error& e) {
      throw WriteFailure{e.text()};
    }
  }

  void finish_streamed_file(FileState& file) {
    try {
      sqlite3* db = state_.record.connection->get();
      try {
        mark_written_caches(db, file.written, file.document.waypoints);
      } catch (const sqlite::DbError& e) {
        throw Error(e.what());
      }
      file.counts.caches = file.writer->counts();
      commit_import_transaction(*file.transaction);
      file.transaction.reset();
      const auto written = file.counts.caches.imported + file.counts.caches.updated;
      db::emit_transfer_progress(reporter_, "saving", written, written, file.entry.label, file.index,
                                 file.total);
      if (!file.document.waypoints.empty()) {
        file.counts.waypoints = store_imported_waypoints(state_.record.connection, file.document.waypoints);
      }
      file.cache_size.reset();
      file.lock.unlock();
    } catch (const Error& e) {
      throw WriteFailure{e.text()};
    }
  }

  void write_buffered_file(FileState& file, const ScrapedValues* scraped) {
    auto& doc = file.document;
    mark_corrected_caches(doc);
    if (scraped && doc.caches.size() == 1) apply_scraped_values(doc.caches.front(), *scraped);
    try {
      std::lock_guard lock(state_.mutex);
      if (!doc.caches.empty()) {
        file.counts.caches = store_imported_caches(
            state_.record.connection, doc.caches, [&](std::uint64_t cur, std::uint64_t tot) {
              db::emit_transfer_progress(reporter_, "saving", cur, tot, file.entry.label, file.index,
                                         file.total);
            });
      }
      if (!doc.waypoints.empty()) {
        db::emit_transfer_progress(reporter_, "saving", doc.caches.size(), doc.caches.size(),
                                   file.entry.label, file.index, file.total);
        file.counts.waypoints = store_imported_waypoints(state_.record.connection, doc.waypoints);
      }
    } catch (const Error& e) {
      throw WriteFailure{e.text()};
    }
  }

  void finish(const std::string& index_label) {
    std::lock_guard lock(state_.mutex);
    flush_description_queue(index_label);
    summary_.total_in_db = db::count_caches(state_.record);
  }

  void flush_description_queue(const std::string& index_label) {
    const auto pending = search::pending_search_index_count(state_.record);
    if (pending == 0 || !state_.record.connection || !*state_.record.connection) return;
    const search::IndexProgress progress{reporter_, index_label};
    search::refresh_description_index(state_.record, &progress);
  }

  std::uint64_t write_after_bytes_;
  const GpxImportArgs& args_;
  db::ProgressReporter reporter_;
  app::AppState& state_;
  app::BrowserState* browser_;
  ImportTempFolder temp_;
  bool had_zip_ = false;
  std::optional<std::string> cacher_name_;
  ImportSummary summary_;
};

}  // namespace

void sort_import_files(std::vector<ImportFileEntry>& entries) {
  std::stable_partition(entries.begin(), entries.end(),
                        [](const ImportFileEntry& e) { return !e.is_waypoint_file; });
}

ImportSummary run_gpx_import(app::AppHandle& app, const GpxImportArgs& args,
                             std::uint64_t write_after_bytes) {
  return GpxImportRun(app, args, write_after_bytes).run();
}

}  // namespace trevanto::import
