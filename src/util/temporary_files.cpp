#include "util/temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <system_error>

namespace trevanto::util {
namespace fs = std::filesystem;
namespace {

std::mutex registry_mutex;
fs::path registry_folder;  // under registry_mutex

fs::path current_registry() {
  std::lock_guard lock(registry_mutex);
  return registry_folder;
}

// Drawn from the system's random source on each call: a generator kept in memory would hand a forked
// child the same names as its parent and its siblings.
std::string random_letters(std::size_t count) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::size_t kChoices = sizeof kLetters - 1;
  std::string out;
  while (out.size() < count) {
    unsigned char bytes[32];
    const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      std::random_device device;
      for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : sizeof bytes;
    // 252 = 7 * 36: bytes above it are dropped so that every letter is equally likely.
    for (std::size_t i = 0; i < got && out.size() < count; ++i)
      if (bytes[i] < 252) out += kLetters[bytes[i] % kChoices];
  }
  return out;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool has_our_prefix(const fs::path& path) {
  const std::string name = path.filename().native();
  return name.starts_with(kTemporaryPrefix) || name.starts_with(kZipImportPrefix);
}

// Removes `path` when it is a regular file or folder of this user (a link is left alone).
bool remove_owned(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  std::error_code ec;
  if (S_ISREG(st.st_mode)) return fs::remove(path, ec);
  if (S_ISDIR(st.st_mode)) return fs::remove_all(path, ec) > 0;  // does not follow links inside
  return false;
}

void remove_with_companions(const fs::path& path) {
  std::error_code ec;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const fs::path companion(path.native() + suffix);
    struct stat st {};
    if (::lstat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fs::remove(companion, ec);
  }
  fs::remove(path, ec);
}

}  // namespace

void set_temporary_registry(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  ::chmod(folder.c_str(), 0700);
  std::lock_guard lock(registry_mutex);
  registry_folder = folder;
}

TemporaryPath::TemporaryPath(Kind kind, const fs::path& folder, std::string_view prefix) : kind_(kind) {
  create(folder, prefix, {}, 0600, nullptr);
}

TemporaryPath::TemporaryPath(const fs::path& folder, std::string_view prefix, unsigned mode, int& fd,
                             std::string_view suffix)
    : kind_(Kind::File) {
  fd = -1;
  create(folder, prefix, suffix, mode, &fd);
}

void TemporaryPath::create(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                           unsigned mode, int* fd_out) {
  const Kind kind = kind_;
  std::error_code ec;
  const fs::path base = fs::absolute(folder, ec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        (ec ? folder : base) / (std::string(prefix) + random_letters(12) + std::string(suffix));
    // The note comes first: a crash between the two leaves a note without a file, never the reverse.
    const fs::path registry = current_registry();
    if (!registry.empty() && note_.empty()) {
      note_ = registry / random_letters(16);
      note_fd_ = ::open(note_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (note_fd_ >= 0) {
        ::flock(note_fd_, LOCK_EX);
      } else {
        note_.clear();
      }
    }
    if (note_fd_ >= 0) {
      ::ftruncate(note_fd_, 0);
      ::lseek(note_fd_, 0, SEEK_SET);
      write_all(note_fd_, candidate.native() + "\n");
    }
    int rc = -1;
    if (kind == Kind::File) {
      const int flags = (fd_out ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
      const int fd = ::open(candidate.c_str(), flags, static_cast<mode_t>(mode));
      if (fd >= 0) {
        if (fd_out)
          *fd_out = fd;
        else
          ::close(fd);
        rc = 0;
      }
    } else {
      rc = ::mkdir(candidate.c_str(), 0700);
    }
    if (rc == 0) {
      path_ = candidate;
      return;
    }
    if (errno != EEXIST) break;
  }
  error_ = errno;
  remove_note();
}

TemporaryPath::~TemporaryPath() {
  if (!path_.empty()) {
    if (kind_ == Kind::File) {
      remove_with_companions(path_);
    } else {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  remove_note();
}

void TemporaryPath::release() {
  path_.clear();
  remove_note();
}

void TemporaryPath::remove_note() {
  if (note_fd_ < 0) return;
  ::unlink(note_.c_str());
  ::close(note_fd_);
  note_fd_ = -1;
  note_.clear();
}

std::size_t remove_stale_temporaries(const fs::path& registry) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(registry, ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path note = it->path();
    const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A note whose process still lives is locked by it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::string text(4096, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const bool complete = !text.empty() && text.back() == '\n';
    // An incomplete note may be one being written right now (its process not yet holding the lock).
    const auto age = std::chrono::system_clock::now().time_since_epoch() - std::chrono::seconds(st.st_mtime);
    if (!complete && age < std::chrono::minutes(10)) {
      ::close(fd);
      continue;
    }
    if (complete) {
      text.pop_back();
      const fs::path target(text);
      if (target.is_absolute() && has_our_prefix(target)) {
        struct stat target_st {};
        const bool is_file = ::lstat(target.c_str(), &target_st) == 0 && S_ISREG(target_st.st_mode);
        if (remove_owned(target)) {
          ++removed;
          if (is_file) remove_with_companions(target);
        }
      }
    }
    ::unlink(note.c_str());
    ::close(fd);
  }
  return removed;
}

}  // namespace trevanto::util
