/*
 * Keeps each macro as a text file in one folder and turns those files into records for the page.
 * Saving and deleting pass the given name through sanitize_macro_name before it becomes a path, so
 * the same input leads both to the same file. Saving and importing end in write_macro_file, which
 * reads the stored file back, so the answer reflects what is on disk. Failures the user has to see
 * are thrown through fail, while a file that can't be read as a macro is just left out of a
 * listing. The functions share no state in memory; the folder is the store, and the commands look
 * up the data folder at each call.
 */
#include "macros/macro_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "db/database_files.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/utf8_text.h"

namespace trevanto::macros {

namespace fs = std::filesystem;

namespace {

std::string file_extension() { return "." + std::string(kMacroExtension); }

fs::path macros_dir(const fs::path& data_dir) { return data_dir / kMacrosFolder; }

void create_macros_dir(const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(macros_dir(data_dir), ec);
  if (ec) fail("Makro-Ordner konnte nicht erstellt werden: {}", ec.message());
}

// Folds A to Z only, so the locale has no say and the bytes of a multibyte character must match
// exactly: "LUA" equals "lua", but "Ä" does not equal "ä".
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Decides by Unicode property, so letters of other scripts and umlauts pass along with digits:
// "Ä", "7" and "²" are kept. Slash, colon and control characters fall through to false, and
// sanitize_macro_name puts an underscore in their place, so a name can't reach into another
// folder.
bool passes_name_rule(UChar32 c) {
  if (c == ' ' || c == '-' || c == '.' || c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Reads a whole regular file (never blocks on a FIFO); the error text of the system on failure.
std::optional<std::string> read_text_file(const fs::path& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = util::errno_text(errno);
    return std::nullopt;
  }
  struct stat st;
  // The type is taken from the open descriptor and not from the path, so the file judged here is
  // the file read below, even if the path is replaced in between.
  if (::fstat(fd, &st) != 0) {
    error = util::errno_text(errno);
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    // Opening a directory for reading succeeds, so it has to be told apart here; it gets the
    // system's own text for that case.
    error = S_ISDIR(st.st_mode) ? util::errno_text(EISDIR) : std::string("keine reguläre Datei");
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = util::errno_text(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole text and not on each block, because a multibyte character may straddle
  // two 64 KiB reads.
  if (!util::is_valid_utf8(text)) {
    error = "Datei enthält kein gültiges UTF-8";
    return std::nullopt;
  }
  return text;
}

// write may take fewer bytes than offered, so the accepted part is cut off and the rest offered
// again: of 100 bytes with 60 taken, the next call offers 40. The descriptor stays with the
// caller, who also closes it.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Zero stands for a failed stat as well as for a time at or before the epoch; a negative time
// would otherwise wrap to a huge unsigned number.
std::uint64_t modification_seconds(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
}

// A file name may hold bytes that aren't UTF-8, which a JSON string can't carry, so the path is
// sanitized before it goes into a record or an answer.
std::string path_text(const fs::path& path) { return util::sanitize_utf8(path.string()); }

}  // namespace

OrderedJson macro_file_json(const MacroFile& file) {
  OrderedJson out = OrderedJson::object();
  out["name"] = file.name;
  out["path"] = file.path;
  out["code"] = file.code;
  out["updatedAt"] = file.updated_at;
  return out;
}

// Cleans in a fixed order: trim, drop one macro extension, trim again, replace refused characters,
// strip the edges. " Meine/Liste.LUA " loses its blanks, then ".LUA", and the slash becomes an
// underscore, which gives "Meine_Liste".
std::string sanitize_macro_name(std::string_view name) {
  std::string_view trimmed = util::trim_unicode(name);
  std::string lower_ext = file_extension();
  std::string upper_ext = lower_ext;
  std::transform(upper_ext.begin(), upper_ext.end(), upper_ext.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  if (trimmed.size() >= lower_ext.size()) {
    std::string_view ending = trimmed.substr(trimmed.size() - lower_ext.size());
    if (ending == lower_ext || ending == upper_ext) trimmed.remove_suffix(lower_ext.size());
  }
  // Dropping the extension can bare a blank, as in "Test .lua". A name that was nothing but ".lua"
  // is empty by now and is refused below.
  trimmed = util::trim_unicode(trimmed);
  if (trimmed.empty()) fail("Bitte einen Makronamen eingeben.");

  std::string cleaned;
  cleaned.reserve(trimmed.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(trimmed.data());
  auto length = static_cast<std::int32_t>(trimmed.size());
  for (std::int32_t i = 0; i < length;) {
    std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past one character and sets c negative for an ill-formed sequence, which then
    // becomes an underscore like a refused character. The range from start to i is the character's
    // original bytes, so accepted text is copied unchanged.
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && passes_name_rule(c))
      cleaned.append(trimmed.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else
      cleaned += '_';
  }
  std::string_view result = cleaned;
  while (!result.empty() && result.front() == ' ') result.remove_prefix(1);
  while (!result.empty() && result.back() == ' ') result.remove_suffix(1);
  while (!result.empty() && result.front() == '.') result.remove_prefix(1);
  while (!result.empty() && result.back() == '.') result.remove_suffix(1);
  // A name made only of dots has been stripped to nothing and is refused here; dots inside stay
  // unless two meet, so "a.b" passes and "a..b" doesn't.
  if (result.empty() || result.find("..") != std::string_view::npos) fail("Ungültiger Makroname.");
  return std::string(result);
}

// Splits the file name at the last dot, so "Karte.v2.LUA" gives the name "Karte.v2". A wrong
// extension, a name or content that isn't UTF-8 and a failed read all answer nullopt, and the
// reason is dropped; callers that need a message supply their own.
std::optional<MacroFile> read_macro_file(const fs::path& path) {
  std::string file_name = path.filename().string();
  if (file_name.empty() || file_name == "..") return std::nullopt;
  std::size_t dot = file_name.rfind('.');
  // A dot in first place belongs to the name, so a file called just ".lua" is no macro.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view extension = std::string_view(file_name).substr(dot + 1);
  std::string_view stem = std::string_view(file_name).substr(0, dot);
  if (!ascii_iequals(extension, kMacroExtension) || !util::is_valid_utf8(stem)) return std::nullopt;
  std::string error;
  auto code = read_text_file(path, error);
  if (!code) return std::nullopt;
  MacroFile file;
  file.name = std::string(stem);
  file.path = path_text(path);
  file.code = std::move(*code);
  file.updated_at = modification_seconds(path);
  return file;
}

// An existing file of the same stem is replaced without asking; import_macro_files therefore looks
// for a free name before it calls this.
MacroFile write_macro_file(const fs::path& data_dir, std::string_view name, std::string_view code) {
  create_macros_dir(data_dir);
  std::string stem = sanitize_macro_name(name);
  fs::path target = macros_dir(data_dir) / (stem + file_extension());
  if (auto error = util::replace_file(target, code))
    fail("Makro konnte nicht gespeichert werden: {}", *error);
  auto file = read_macro_file(target);
  if (!file) fail("Gespeichertes Makro konnte nicht gelesen werden.");
  return std::move(*file);
}

std::vector<MacroFile> list_macros(const fs::path& data_dir) {
  create_macros_dir(data_dir);
  fs::path folder = macros_dir(data_dir);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) fail("Makro-Ordner konnte nicht gelesen werden: {}", ec.message());
  std::vector<MacroFile> files;
  // The increment with an error code doesn't throw; a failure partway ends the loop and the files
  // found so far are still listed.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    // status follows symbolic links, so a link to a regular file is listed and one that leads
    // nowhere is skipped.
    auto status = fs::status(it->path(), entry_ec);
    if (entry_ec || !fs::is_regular_file(status)) continue;
    if (auto file = read_macro_file(it->path())) files.push_back(std::move(*file));
  }
  if (files.empty()) {
    // The example is written only where no file of that name exists, listed or not.
    fs::path example = folder / (std::string(kExampleMacroName) + file_extension());
    // O_EXCL joins the check and the creation in one step, so a file that exists but couldn't be
    // listed is not overwritten. Any failure to create the example just answers the empty list.
    int fd = ::open(example.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return files;
    bool ok = write_all(fd, example_macro_code());
    // close can report a write error that came late, so it counts too, and a half-written example
    // is removed.
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      ::unlink(example.c_str());  // ours: created just now
      return files;
    }
    if (auto file = read_macro_file(example)) files.push_back(std::move(*file));
    return files;
  }
  // Each lowered name is computed once and carries the index of its file, so the sort moves small
  // pairs and not whole macros. Names that differ only in case keep the order in which the folder
  // gave them.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) keys.emplace_back(util::unicode_lower(files[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<MacroFile> sorted;
  sorted.reserve(files.size());
  for (const auto& [key, index] : keys) sorted.push_back(std::move(files[index]));
  return sorted;
}

void delete_macro(const fs::path& data_dir, std::string_view name) {
  std::string stem = sanitize_macro_name(name);
  fs::path target = macros_dir(data_dir) / (stem + file_extension());
  struct stat st;
  // A name without a file is a quiet success. lstat looks at a link itself, so a dangling one is
  // still found, and unlink removes the link and not its target.
  if (::lstat(target.c_str(), &st) != 0) return;
  if (::unlink(target.c_str()) != 0) fail("Makro konnte nicht gelöscht werden: {}", util::errno_text(errno));
}

// Any extension is kept, so "Karte" becomes "Karte.lua" but "Karte.txt" stays. A path without a
// file name, such as one ending in a slash, is returned unchanged. The export command checks this
// same result before writing, so the rule must stay in one place.
fs::path macro_export_target(const std::string& path) {
  fs::path target(path);
  std::string file_name = target.filename().string();
  if (!file_name.empty() && file_name != "..") {
    std::size_t dot = file_name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot != 0;
    if (!has_extension) target = fs::path(path + file_extension());
  }
  return target;
}

std::string export_macro_file(const std::string& path, std::string_view code) {
  const fs::path target = macro_export_target(path);
  if (auto error = util::replace_file(target, code)) fail("Makro konnte nicht exportiert werden: {}", *error);
  return path_text(target);
}

std::vector<MacroFile> import_macro_files(const fs::path& data_dir, const std::vector<std::string>& paths) {
  create_macros_dir(data_dir);
  if (paths.empty()) fail("Keine Makro-Dateien zum Importieren ausgewählt.");
  const std::string fallback = "Importiertes_Makro";
  std::vector<MacroFile> imported;
  // Sources are stored one after another, so when one fails, those before it stay in the folder
  // although the call throws.
  for (const std::string& source : paths) {
    std::string error;
    auto text = read_text_file(fs::path(source), error);
    if (!text) fail("Makro-Datei '{}' konnte nicht gelesen werden: {}", source, error);
    // A byte order mark is valid UTF-8 and passes the read, so it is cut off here and the stored
    // code starts with the script itself.
    if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
    std::string base = fallback;
    std::string stem = fs::path(source).stem().string();
    if (!stem.empty() && util::is_valid_utf8(stem)) {
      // A file name the rule refuses shouldn't stop the import, so the fallback name takes its
      // place.
      try {
        base = sanitize_macro_name(stem);
      } catch (const Error&) {
        base = fallback;
      }
    }
    std::string candidate = base;
    // With "Karte" and "Karte_2" present, the loop tries both and settles on "Karte_3". Files
    // written earlier in the same call count as well, so two sources with one stem get different
    // names.
    for (std::uint64_t counter = 2;; ++counter) {
      struct stat st;
      fs::path taken = macros_dir(data_dir) / (candidate + file_extension());
      if (::lstat(taken.c_str(), &st) != 0) break;
      candidate = fmt::format("{}_{}", base, counter);
    }
    imported.push_back(write_macro_file(data_dir, candidate, *text));
  }
  return imported;
}

void register_macro_file_commands(app::Dispatcher& dispatcher) {
  using app::Answer;
  using app::Call;
  auto data_dir = [](const Call& call) { return app::arg_state<app::AppState>(call, "AppState").data_dir; };
  auto list_json = [](const std::vector<MacroFile>& files) {
    OrderedJson out = OrderedJson::array();
    for (const MacroFile& file : files) out.push_back(macro_file_json(file));
    return out;
  };
  dispatcher.add("list_macros", app::Mode::Sync,
                 [=](Call& call) -> Answer { return list_json(list_macros(data_dir(call))); });
  dispatcher.add("save_macro", app::Mode::Sync, [=](Call& call) -> Answer {
    std::string name = app::arg_text(call, "name");
    std::string code = app::arg_text(call, "code");
    return macro_file_json(write_macro_file(data_dir(call), name, code));
  });
  dispatcher.add("delete_macro", app::Mode::Sync, [=](Call& call) -> Answer {
    std::string name = app::arg_text(call, "name");
    delete_macro(data_dir(call), name);
    return Json();
  });
  dispatcher.add("export_macro_file", app::Mode::Sync, [](Call& call) -> Answer {
    std::string path = app::arg_text(call, "path");
    std::string code = app::arg_text(call, "code");
    // The check needs the final path, with the extension already added, and has to come before the
    // write.
    if (call.app) db::check_write_target(*call.app, macro_export_target(path));
    return Json(export_macro_file(path, code));
  });
  dispatcher.add("import_macro_files", app::Mode::Sync, [=](Call& call) -> Answer {
    std::vector<std::string> paths = app::arg_text_list(call, "paths");
    return list_json(import_macro_files(data_dir(call), paths));
  });
  dispatcher.add("get_example_macro_code", app::Mode::Sync,
                 [](Call&) -> Answer { return Json(std::string(example_macro_code())); });
  dispatcher.add("get_gui_example_macro_code", app::Mode::Sync,
                 [](Call&) -> Answer { return Json(std::string(gui_example_macro_code())); });
}

}  // namespace trevanto::macros
