// The whole cache list of the active database (get_caches): as one JSON array of cache records, or for the
// page's bridge in parts in the column form (db/cache_list_columns.h). Four ordered passes (caches,
// waypoint counts, logs, attributes) are merged by GC code while the answer is written, so no per-cache
// record outlives its row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "util/error.h"

namespace trevanto::db {

struct CacheListStats {
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;  // cache rows that could not be read (logged under kCacheListLogTag)
};

inline constexpr const char* kCacheListLogTag = "cache.list";

// Writes the JSON array of every cache, ordered by gc_code byte order, into `out` (replacing it).
// "[]" without an open database. Large lists are read in chunks by code on up to `max_threads` threads
// (0: as many as useful), each on a read-only connection of its own whose snapshot is taken before the
// reading starts; `held`, the caller's lock on the record, is then released (the record is not touched
// after) and the threads read on while other commands run. A read cancelled through the record's readers
// (a switch, close, rename or delete of the database) throws ListCancelled. Throws Error with the German
// text when a pass cannot run.
CacheListStats write_cache_list_json(app::AppRecord& record, std::string& out, std::size_t max_threads = 0,
                                     std::unique_lock<std::mutex>* held = nullptr);

inline constexpr const char* kListCancelled =
    "Die Cache-Liste wurde nicht fertig gelesen: die Datenbank wurde geschlossen oder gewechselt.";
struct ListCancelled : Error {
  ListCancelled() : Error(kListCancelled) {}
};

// The records of a part in the column form; the first part holds fewer, so the page can show them while
// the others come.
inline constexpr std::size_t kListPartRecords = 2048;
inline constexpr std::size_t kFirstListPartRecords = 160;

// The same list in parts in the column form (one part of no records without an open database; a part never
// spans two chunks). `open` gets the number of parts once the codes are counted, before the records are
// read, and gives the sink each part is put into as soon as it is written (the sink is closed at the end,
// or when the reading fails); when it gives none, nothing is read and ListNotOpened is thrown.
using OpenList = std::function<std::shared_ptr<app::ListSink>(std::size_t parts)>;
struct ListNotOpened {};
CacheListStats write_cache_list_parts(app::AppRecord& record, const OpenList& open,
                                      std::size_t max_threads = 0,
                                      std::unique_lock<std::mutex>* held = nullptr);

}  // namespace trevanto::db
