#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/temporary_files.h"

namespace trevanto::util {

namespace fs = std::filesystem;

std::string errno_text(int error) { return std::strerror(error); }

AtomicFile::~AtomicFile() { discard(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(other.fd_), target_(std::move(other.target_)), temp_(std::move(other.temp_)) {
  other.fd_ = -1;
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = other.fd_;
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    other.fd_ = -1;
  }
  return *this;
}

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  temp_.reset();  // removes the file and its note
}

std::optional<AtomicFile> AtomicFile::create(const fs::path& target, std::string& error) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = errno_text(EISDIR);
    return std::nullopt;
  }
  AtomicFile file;
  file.target_ = target;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  file.temp_ =
      std::make_unique<TemporaryPath>(folder, std::string(kTemporaryPrefix) + "write-", 0666, file.fd_);
  if (file.fd_ < 0) {
    error = errno_text(file.temp_->error());
    return std::nullopt;
  }
  return file;
}

bool AtomicFile::write(std::string_view data, std::string& error) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno_text(errno);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = errno_text(EBADF);
    return false;
  }
  if (::fsync(fd_) != 0) {
    error = errno_text(errno);
    discard();
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = errno_text(errno);
    discard();
    return false;
  }
  if (std::rename(temp_->path().c_str(), target_.c_str()) != 0) {
    error = errno_text(errno);
    discard();
    return false;
  }
  temp_->release();
  temp_.reset();
  // Make the rename itself durable.
  fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

std::optional<std::string> replace_file(const fs::path& target, std::string_view data) {
  std::string error;
  auto file = AtomicFile::create(target, error);
  if (!file) return error;
  if (!file->write(data, error) || !file->commit(error)) return error;
  return std::nullopt;
}

}  // namespace trevanto::util
