// What every export command shares: the ExportResult answer, the default extension, the parent folders,
// the loading of the chosen caches with its progress events, and the registration of the commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"
#include "db/full_caches.h"
#include "db/progress.h"
#include "util/atomic_file.h"

namespace trevanto::exports {

inline constexpr std::string_view kNoCachesText = "Keine Caches zum Exportieren vorhanden.";
inline constexpr std::string_view kExportTaskFailedPrefix = "Export-Task fehlgeschlagen: ";

struct ExportResult {
  std::filesystem::path path;
  std::uint64_t caches_exported = 0;
  std::uint64_t waypoints_exported = 0;
  std::uint64_t logs_exported = 0;
};

// {"path","cachesExported","waypointsExported","logsExported"}, compact; the path as UTF-8 (bad bytes
// become U+FFFD).
std::string serialize_export_result(const ExportResult& result);

// The path as text for answers and messages: its bytes, ill-formed UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Appends "." + `extension` when the last component is a file name without a dot after its first character
// ("export", ".hidden"); any other path ("x.txt", "caches.", "dir/", ".", "..", empty) stays as it is.
std::filesystem::path add_default_extension(const std::filesystem::path& path, std::string_view extension);

// Refuses a path an export would write when it holds a NUL character or names one of the program's own
// files: a database, the settings, the logs, anything in the data folder (db::check_write_target).
void check_export_target(app::AppHandle& app, const std::filesystem::path& path);

// The file an export command writes: its "path" argument with the default extension, checked as above.
std::filesystem::path export_target(const app::Call& call, std::string_view extension);

// Creates the parent folder of `path` with its missing ancestors; failures are left to the write that
// follows.
void create_parent_folders(const std::filesystem::path& path);

// The language argument of the KML and tour exports: English only for a two-character "en" in any letter
// case ("EN", "eN"); German for anything else ("", "de", "en-GB", "english").
bool is_english_language(std::string_view lang);

// Creates the parent folders of `path` and replaces the file with `text`; throws Error
// "{what} '{path}' konnte nicht geschrieben werden: {cause}" (the old file then stays as it was).
void write_export_file(const std::filesystem::path& path, std::string_view text, std::string_view what);

// The file name of `path` without its last extension (".hidden" stays whole); `fallback` when that is
// empty or not valid UTF-8.
std::string file_stem_or(const std::filesystem::path& path, std::string_view fallback);

// What the exports that write no log texts and no long descriptions load (the lock is held shorter).
inline constexpr db::FullCacheParts kWithoutLongTexts{.log_texts = false, .long_descriptions = false};

// One export's loading: refuses an empty code list before anything else, then loads the caches under the
// AppState lock with "loading" events of kind "export" and the label.
class ExportRun {
 public:
  ExportRun(app::AppHandle& app, const std::vector<std::string>& gc_codes, std::string label,
            db::FullCacheParts parts = {});

  std::vector<db::FullCacheRecord>& caches() { return caches_; }
  // Sends the one "writing" event (0 / 0), after loading and before the file is built.
  void report_writing();

 private:
  db::ProgressReporter reporter_;
  std::string label_;
  std::vector<db::FullCacheRecord> caches_;
};

// An export's loading for a writer that streams: the codes in slices, each loaded under the AppState lock
// on its own (load_full_caches_range) and handed over before the next is loaded, so that only one slice's
// records are held at a time. Refuses an empty code list first; the "loading" events count over the whole
// list, and the one "writing" event follows the last load.
class SlicedExportRun {
 public:
  static constexpr std::size_t kSliceCodes = 20000;  // enough for the parallel reads of one slice

  SlicedExportRun(app::AppHandle& app, const std::vector<std::string>& gc_codes, std::string label,
                  db::FullCacheParts parts = {});

  // Loads slice after slice and hands each to `each`; answers how many caches were loaded.
  std::uint64_t run(const std::function<void(std::vector<db::FullCacheRecord>&)>& each);

 private:
  app::AppHandle& app_;
  const std::vector<std::string>& gc_codes_;
  db::ProgressReporter reporter_;
  std::string label_;
  db::FullCacheParts parts_;
};

// A file that an export writes while it builds it: the text gathered in text() goes out in large pieces
// into a temporary file beside the target (made, with the parent folders, at the first write), which
// replaces the target on finish(). A failure throws write_export_file's error; the old file stays.
class ExportFileStream {
 public:
  ExportFileStream(std::filesystem::path path, std::string_view what);

  std::string& text() { return pending_; }
  // Writes the gathered text once there is enough of it.
  void write_if_full() {
    if (pending_.size() >= kPiece) write_pending();
  }
  // Writes the rest and renames the file over the target.
  void finish();

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  void write_pending();
  [[noreturn]] void fail_with(const std::string& cause) const;

  std::filesystem::path path_;
  std::string what_;
  std::string pending_;
  std::optional<util::AtomicFile> file_;
};

// Registers an asynchronous export command; an unexpected fault of its body answers
// "Export-Task fehlgeschlagen: " and its description. Nothing goes to the error log.
void add_export_command(app::Dispatcher& dispatcher, std::string name, app::Body body);

}  // namespace trevanto::exports
