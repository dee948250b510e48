#include "exports/export_frame.h"

#include <algorithm>

#include "db/database_files.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/json_writer.h"
#include "util/utf8_text.h"

namespace trevanto::exports {

namespace fs = std::filesystem;

namespace {

// The last component of a path given as bytes ("" for "dir/" and the root).
std::string_view last_component(std::string_view text) {
  const auto slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

db::ProgressReporter checked_reporter(app::AppHandle& app, const std::vector<std::string>& gc_codes) {
  if (gc_codes.empty()) throw Error(std::string(kNoCachesText));
  return db::ProgressReporter(app, db::kProgressExport);
}

}  // namespace

std::string path_text(const fs::path& path) { return util::sanitize_utf8(path.native()); }

std::string serialize_export_result(const ExportResult& result) {
  std::string out;
  out.reserve(128 + result.path.native().size());
  out.push_back('{');
  jsonw::append_key(out, "path", true);
  jsonw::append_string(out, path_text(result.path));
  jsonw::append_key(out, "cachesExported");
  jsonw::append_uint(out, result.caches_exported);
  jsonw::append_key(out, "waypointsExported");
  jsonw::append_uint(out, result.waypoints_exported);
  jsonw::append_key(out, "logsExported");
  jsonw::append_uint(out, result.logs_exported);
  out.push_back('}');
  return out;
}

fs::path add_default_extension(const fs::path& path, std::string_view extension) {
  const std::string_view name = last_component(path.native());
  if (name.empty() || name == "." || name == "..") return path;
  if (name.find('.', 1) != std::string_view::npos) return path;
  std::string text = path.native();
  text.push_back('.');
  text.append(extension);
  return fs::path(std::move(text));
}

void check_export_target(app::AppHandle& app, const fs::path& path) { db::check_write_target(app, path); }

fs::path export_target(const app::Call& call, std::string_view extension) {
  fs::path path = add_default_extension(fs::path(app::arg_text(call, "path")), extension);
  if (call.app) check_export_target(*call.app, path);
  return path;
}

void create_parent_folders(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
}

bool is_english_language(std::string_view lang) {
  return lang.size() == 2 && util::iequals_ascii(lang, "en");
}

void write_export_file(const fs::path& path, std::string_view text, std::string_view what) {
  create_parent_folders(path);
  if (auto error = util::replace_file(path, text))
    fail("{} '{}' konnte nicht geschrieben werden: {}", what, path_text(path), *error);
}

std::string file_stem_or(const fs::path& path, std::string_view fallback) {
  std::string_view name = last_component(path.native());
  if (name == "." || name == "..") name = {};
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  if (name.empty() || !util::is_valid_utf8(name)) return std::string(fallback);
  return std::string(name);
}

ExportRun::ExportRun(app::AppHandle& app, const std::vector<std::string>& gc_codes, std::string label,
                     db::FullCacheParts parts)
    : reporter_(checked_reporter(app, gc_codes)), label_(std::move(label)) {
  caches_ = db::load_full_caches(app, gc_codes, reporter_, label_, parts);
}

void ExportRun::report_writing() { db::emit_transfer_progress(reporter_, "writing", 0, 0, label_); }

SlicedExportRun::SlicedExportRun(app::AppHandle& app, const std::vector<std::string>& gc_codes,
                                 std::string label, db::FullCacheParts parts)
    : app_(app),
      gc_codes_(gc_codes),
      reporter_(checked_reporter(app, gc_codes)),
      label_(std::move(label)),
      parts_(parts) {}

std::uint64_t SlicedExportRun::run(const std::function<void(std::vector<db::FullCacheRecord>&)>& each) {
  std::uint64_t loaded = 0;
  for (std::size_t first = 0; first < gc_codes_.size(); first += kSliceCodes) {
    const std::size_t end = std::min(gc_codes_.size(), first + kSliceCodes);
    auto caches = db::load_full_caches_range(app_, gc_codes_, first, end, reporter_, label_, parts_);
    loaded += caches.size();
    if (end == gc_codes_.size()) db::emit_transfer_progress(reporter_, "writing", 0, 0, label_);
    each(caches);
  }
  return loaded;
}

ExportFileStream::ExportFileStream(fs::path path, std::string_view what)
    : path_(std::move(path)), what_(what) {
  pending_.reserve(kPiece + (kPiece >> 2));
}

void ExportFileStream::fail_with(const std::string& cause) const {
  fail("{} '{}' konnte nicht geschrieben werden: {}", what_, path_text(path_), cause);
}

void ExportFileStream::write_pending() {
  std::string error;
  if (!file_) {
    create_parent_folders(path_);
    file_ = util::AtomicFile::create(path_, error);
    if (!file_) fail_with(error);
  }
  if (!file_->write(pending_, error)) fail_with(error);
  pending_.clear();
}

void ExportFileStream::finish() {
  write_pending();
  std::string error;
  if (!file_->commit(error)) fail_with(error);
  file_.reset();
}

void add_export_command(app::Dispatcher& dispatcher, std::string name, app::Body body) {
  dispatcher.add(std::move(name), app::Mode::Async, std::move(body), {},
                 std::string(kExportTaskFailedPrefix));
}

}  // namespace trevanto::exports
