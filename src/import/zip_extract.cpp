/*
 * Extracts the GPX files of a ZIP archive into a newly made folder and lists them in import order,
 * waypoint files last. extract_gpx_from_zip walks the archive twice: first to add up the declared
 * sizes, then to check, open and copy each entry while counting the real bytes. Errors are thrown,
 * and small owner objects then close the archive, the open entry and the target file, and remove
 * the folder. The folder survives only when keep() is reached at the very end.
 */
#include "import/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "util/error.h"
#include "util/input_file.h"
#include "util/utf8_text.h"

namespace trevanto::import {
namespace {

// Gives each extraction in this process its own number, so two within the same millisecond still
// get different name prefixes.
std::atomic<std::uint64_t> extraction_counter{1};

std::string errno_text(int error) { return std::system_category().message(error); }

std::string unz_error_text(int code) {
  switch (code) {
    case UNZ_ERRNO:
      // Reads errno now, so the text must be made before another call can change it.
      return errno_text(errno);
    case UNZ_EOF:
      return "unexpected end of archive";
    case UNZ_PARAMERROR:
      return "invalid parameter";
    case UNZ_BADZIPFILE:
      return "damaged or unsupported archive";
    case UNZ_INTERNALERROR:
      return "internal error";
    case UNZ_CRCERROR:
      return "checksum mismatch";
    case Z_DATA_ERROR:
      return "damaged deflate stream";
    case Z_MEM_ERROR:
      return "out of memory";
    case Z_STREAM_ERROR:
      return "invalid deflate stream";
    default:
      return fmt::format("error {}", code);
  }
}

// The archive handle; closes on every way out.
struct UnzCloser {
  void operator()(void* handle) const { unzClose(handle); }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// minizip opens nothing itself: the stream is the FILE* we opened.
voidpf open_given_stream(voidpf, const void* stream, int) { return const_cast<void*>(stream); }

UnzHandle open_archive(const std::filesystem::path& archive) {
  std::string error;
  const int fd = util::open_regular_file(archive, error);
  if (fd < 0) fail("ZIP-Datei konnte nicht geöffnet werden: {}", error);
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    // fdopen failed and did not take the descriptor, so it is closed here; errno is saved first,
    // because close may change it.
    const int saved = errno;
    ::close(fd);
    fail("ZIP-Datei konnte nicht geöffnet werden: {}", errno_text(saved));
  }
  zlib_filefunc64_def functions;
  // Fills in the stdio functions for reading, seeking and closing, which work on a FILE*. Only the
  // opening is replaced, so the "file name" passed below is the stream itself.
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = open_given_stream;
  unzFile handle = unzOpen2_64(file, &functions);  // takes the stream, also on failure
  if (!handle) fail("Ungültiges ZIP-Archiv: {}", "no readable central directory");
  return UnzHandle(handle);
}

std::string ms_since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // A clock set before 1970 gives 0, which keeps a minus sign out of the folder name.
  return std::to_string(ms < 0 ? 0 : ms);
}

// The folder of one extraction, made on first use and removed unless the extraction succeeds.
class ExtractionFolder {
 public:
  ExtractionFolder(std::filesystem::path base, std::string prefix)
      : base_(std::move(base)), prefix_(std::move(prefix)) {}
  // Does nothing when no folder was made. The error_code form of remove_all reports failures
  // without throwing, which matters while another exception is on its way.
  ~ExtractionFolder() {
    if (keep_ || path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  // Made on first use, so an archive without GPX files leaves no folder behind.
  const std::filesystem::path& ensure() {
    if (!path_.empty()) return path_;
    std::error_code ec;
    std::filesystem::create_directories(base_, ec);
    if (ec) fail("Entpack-Ordner konnte nicht erstellt werden: {}", ec.message());
    // mkdtemp replaces the six X in place and creates the folder in the same step, so the string
    // must be writable.
    std::string templ = (base_ / (prefix_ + "_XXXXXX")).string();
    if (!mkdtemp(templ.data())) fail("Entpack-Ordner konnte nicht erstellt werden: {}", errno_text(errno));
    // Set only after success, so the destructor removes just the folder made here.
    path_ = templ;
    return path_;
  }
  void keep() { keep_ = true; }

 private:
  std::filesystem::path base_;
  std::string prefix_;
  std::filesystem::path path_;
  bool keep_ = false;
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr std::size_t kMaxNameBytes = 255;  // NAME_MAX of the usual Linux file systems

// `name` cut to at most `limit` bytes at a character boundary, keeping a short extension.
std::string fit_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::string(name);
  std::string_view extension;
  // An ending counts as an extension up to 16 bytes with its dot; a longer one is cut like the
  // rest of the name.
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos && name.size() - dot <= 16)
    extension = name.substr(dot);
  // A 300-byte name ending in .gpx with limit 255 keeps 251 bytes plus the 4 of the extension.
  // name[keep] is the first byte dropped; if it continues a character, the cut moves back to that
  // character's start.
  std::size_t keep = limit > extension.size() ? limit - extension.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // a lead byte
  return std::string(name.substr(0, keep)) + std::string(extension);
}

// Creates a new file that nothing else may be under that name; tries "{i}_{name}" and further variants.
std::pair<int, std::filesystem::path> create_target(const std::filesystem::path& folder,
                                                    const std::string& name, std::size_t index) {
  // For a.gpx at index 3 the tries are a.gpx, 3_a.gpx, 3_2_a.gpx and so on.
  for (std::size_t attempt = 0;; ++attempt) {
    const std::string prefix = attempt == 0   ? std::string()
                               : attempt == 1 ? fmt::format("{}_", index)
                                              : fmt::format("{}_{}_", index, attempt);
    // The prefix counts towards the limit, so the name is shortened again for each longer prefix.
    const std::string candidate = prefix + fit_name(name, kMaxNameBytes - prefix.size());
    const auto path = folder / candidate;
    // O_EXCL makes the test for an existing name and the creation one step; it also refuses a
    // symbolic link of that name. The caller owns the descriptor.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return {fd, path};
    // Only a taken name is worth another try; other errors, or too many tries, end the extraction.
    if (errno != EEXIST || attempt > 1000)
      fail("GPX aus ZIP konnte nicht geschrieben werden: {}", errno_text(errno));
  }
}

// write may take fewer bytes than asked, so the loop goes on with the rest.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Entpacken fehlgeschlagen: {}", errno_text(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The entry's file name when it is a GPX file to extract, else empty.
std::string gpx_entry_file_name(std::string raw) {
  // A trailing separator marks a folder entry. The empty test comes first because back() needs a
  // character.
  if (raw.empty() || raw.back() == '/' || raw.back() == '\\') return {};
  // Some archives use backslashes; after this step one separator is enough for the tests below.
  std::replace(raw.begin(), raw.end(), '\\', '/');
  if (raw.starts_with("__MACOSX/") || raw.find("/__MACOSX/") != std::string::npos) return {};
  const auto slash = raw.rfind('/');
  // Only the last component counts, so folders in the entry name do not affect where the file
  // goes: pq\123.gpx gives 123.gpx. The trimmed view may point into a temporary, so it is copied
  // within the same statement.
  std::string name(util::trim_unicode(slash == std::string::npos ? raw : raw.substr(slash + 1)));
  // macOS stores file metadata under names starting with "._"; these can end in .gpx without being
  // GPX.
  if (name.empty() || name.starts_with("._")) return {};
  if (!util::iends_with_ascii(name, ".gpx")) return {};
  return name;
}

// The archive's file name for messages.
std::string archive_name(const std::filesystem::path& archive) {
  return util::sanitize_utf8(archive.filename().native());
}

[[noreturn]] void refuse_total(const std::filesystem::path& archive, std::uint64_t max_total_bytes) {
  // Shifting by 20 turns bytes into whole MiB: 536870912 gives 512.
  fail("ZIP-Archiv '{}' ist zu groß: die GPX-Dateien darin ergeben entpackt mehr als {} MiB.",
       archive_name(archive), max_total_bytes >> 20);
}

// The sizes that the central directory declares for the GPX entries, added up (stopping past `limit`).
// An entry whose header cannot be read ends the sum; the extraction itself reports it.
std::uint64_t declared_gpx_bytes(unzFile zip, std::uint64_t limit) {
  std::uint64_t total = 0;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && total <= limit; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    // A ZIP name length is a 16-bit field, at most 65535 bytes, so each name fits with its
    // terminating zero.
    std::array<char, 65536> raw_name{};
    if (unzGetCurrentFileInfo64(zip, &info, raw_name.data(), raw_name.size() - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      break;
    if (gpx_entry_file_name(util::sanitize_utf8(std::string_view(raw_name.data(), info.size_filename)))
            .empty())
      continue;
    // Each size is capped at one past the limit, enough to exceed it, so huge declared sizes
    // cannot wrap the sum around.
    total += std::min<std::uint64_t>(info.uncompressed_size, limit + 1);
  }
  return total;
}

// Copies the open entry into `fd`; answers the bytes copied (at most the limit plus one).
std::uint64_t copy_entry(unzFile zip, int fd, std::uint64_t limit) {
  std::array<char, 1 << 16> buffer;
  std::uint64_t total = 0;
  while (total <= limit) {
    // Asks for one byte more than allowed, to tell a full entry from one that is too long. With
    // limit 10, an entry of 10 bytes answers 10 and a longer one 11. The amount is at least 1,
    // since total <= limit here.
    const auto want = static_cast<unsigned>(std::min<std::uint64_t>(buffer.size(), limit + 1 - total));
    const int n = unzReadCurrentFile(zip, buffer.data(), want);
    if (n < 0) fail("Entpacken fehlgeschlagen: {}", unz_error_text(n));
    if (n == 0) break;
    write_all(fd, buffer.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
  return total;
}

}  // namespace

bool is_waypoints_gpx(std::string_view name) {
  // The suffix has 9 characters, so a name that consists of nothing else qualifies too.
  return name.size() >= 9 &&
         (util::iends_with_ascii(name, "-wpts.gpx") || util::iends_with_ascii(name, "_wpts.gpx"));
}

int gpx_file_order(std::string_view a, std::string_view b) {
  const bool wa = is_waypoints_gpx(a), wb = is_waypoints_gpx(b);
  // Waypoint files go last whatever their name: a.gpx, B.gpx, a-wpts.gpx.
  if (wa != wb) return wa ? 1 : -1;
  const auto la = util::ascii_lower(a), lb = util::ascii_lower(b);
  const int cmp = la.compare(lb);
  return cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
}

std::string sanitize_file_name(std::string_view name, std::string_view fallback_extension) {
  // Each forbidden character becomes one underscore, so a/b:c.gpx gives a_b_c.gpx.
  std::string text = util::sanitize_utf8(name);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F ||
        std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) {
      out += '_';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '_';  // C1 control characters U+0080..U+009F
      // The control character takes two bytes but gives one underscore.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  // Outer dots go after the white space, so a name does not start as a hidden file. "..." has
  // nothing left and becomes download.gpx when the fallback extension is gpx.
  std::string_view trimmed = util::trim_unicode(out);
  while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  if (trimmed.empty()) return fmt::format("download.{}", fallback_extension);
  return std::string(trimmed);
}

ZipExtraction extract_gpx_from_zip(const std::filesystem::path& archive,
                                   const std::filesystem::path& base_folder, std::uint64_t max_file_bytes,
                                   std::uint64_t max_total_bytes, std::uint64_t max_entries) {
  UnzHandle zip = open_archive(archive);
  unz_global_info64 global;
  if (const int rc = unzGetGlobalInfo64(zip.get(), &global); rc != UNZ_OK)
    fail("Ungültiges ZIP-Archiv: {}", unz_error_text(rc));
  // Counts every entry the archive lists, not just the GPX files.
  if (global.number_entry > max_entries)
    fail("ZIP-Archiv '{}' hat zu viele Einträge: mehr als {}.", archive_name(archive), max_entries);
  // Refused before anything is written: a few MB of archive can declare gigabytes of data.
  if (declared_gpx_bytes(zip.get(), max_total_bytes) > max_total_bytes)
    refuse_total(archive, max_total_bytes);

  // Declared before the loop, so on an exception the entry's file is closed before the folder is
  // removed.
  ExtractionFolder folder(base_folder,
                          fmt::format("zip_{}_{}", ms_since_epoch(), extraction_counter.fetch_add(1)));
  ZipExtraction result;
  std::uint64_t written = 0;
  // The size check moved the archive's position, so the walk starts again from the first entry.
  int rc = unzGoToFirstFile(zip.get());
  // `index` counts skipped entries as well, so it gives the entry's place in the archive.
  for (std::size_t index = 0; rc == UNZ_OK; ++index, rc = unzGoToNextFile(zip.get())) {
    unz_file_info64 info;
    std::array<char, 65536> raw_name{};
    if (const int e = unzGetCurrentFileInfo64(zip.get(), &info, raw_name.data(), raw_name.size() - 1, nullptr,
                                              0, nullptr, 0);
        e != UNZ_OK) {
      fail("ZIP-Eintrag konnte nicht gelesen werden: {}", unz_error_text(e));
    }
    // Bit 0 of the flags marks encryption. This test and the next two apply before the name is
    // looked at, so an encrypted entry of another type also ends the extraction.
    if (info.flag & 1) fail("ZIP-Eintrag konnte nicht gelesen werden: {}", "the entry is encrypted");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
      fail("ZIP-Eintrag konnte nicht gelesen werden: unsupported compression method {}",
           info.compression_method);
    }
    if (const int e = unzOpenCurrentFile(zip.get()); e != UNZ_OK) {
      fail("ZIP-Eintrag konnte nicht gelesen werden: {}", unz_error_text(e));
    }
    // Closes the entry on `continue` and on exceptions; the normal path closes it by hand to see
    // the result.
    struct EntryCloser {
      unzFile zip;
      bool open = true;
      ~EntryCloser() {
        if (open) unzCloseCurrentFile(zip);
      }
    } entry{zip.get()};

    const std::string name =
        gpx_entry_file_name(util::sanitize_utf8(std::string_view(raw_name.data(), info.size_filename)));
    if (name.empty()) continue;
    const auto& dir = folder.ensure();
    auto [fd, target] = create_target(dir, sanitize_file_name(name, "gpx"), index);
    FdCloser closer{fd};
    // The entries may yield more than they declare: the total is checked on what was written as well.
    const std::uint64_t left = max_total_bytes - written;
    const auto copied = copy_entry(zip.get(), fd, std::min(max_file_bytes, left));
    // The smaller bound decides which message appears. With 100 bytes per file and 40 left, a long
    // entry stops at 41, passes this test and fails the next one.
    if (copied > max_file_bytes) fail("GPX-Datei im ZIP-Archiv überschreitet die maximale Größe.");
    if (copied > left) refuse_total(archive, max_total_bytes);
    written += copied;
    // Cleared before the close, so the destructor does not close a second time. minizip reports a
    // checksum mismatch when a fully read entry is closed, so this result must be checked.
    entry.open = false;
    if (const int e = unzCloseCurrentFile(zip.get()); e != UNZ_OK)
      fail("Entpacken fehlgeschlagen: {}", unz_error_text(e));
    // The archive's own name is kept beside the path, because the file on disk may have a prefix
    // or be shortened, which would disturb the sorting.
    result.files.push_back({target, name});
  }
  // The loop ends on any code but UNZ_OK; only the end of the list is a normal finish.
  if (rc != UNZ_END_OF_LIST_OF_FILE) fail("ZIP-Eintrag konnte nicht gelesen werden: {}", unz_error_text(rc));

  // Stable, so entries that compare equal, such as the same name in two folders, stay in archive
  // order.
  std::stable_sort(result.files.begin(), result.files.end(),
                   [](const ExtractedGpxFile& a, const ExtractedGpxFile& b) {
                     return gpx_file_order(a.name, b.name) < 0;
                   });
  // Stays empty when the archive held no GPX file.
  result.folder = folder.path();
  // Comes last, so an exception in any earlier step still removes the folder.
  folder.keep();
  return result;
}

}  // namespace trevanto::import
