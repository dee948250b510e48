#include "exports/zip_writer.h"

#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>

#include "util/atomic_file.h"

namespace trevanto::exports {

namespace {

// DOS date of 1980-01-01 (day 1, month 1, year 0) in the high word, time 00:00:00 in the low word.
constexpr uLong kDosDate19800101 = (1u << 5 | 1u) << 16;
// "Made by" Unix (3), specification version 2.0.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// Regular file, rw-r--r--, in the high word of the external attributes.
constexpr uLong kUnixMode0644 = 0100644u << 16;

// minizip's file functions over the descriptor of our temporary file; the last system error is kept for
// the messages.
struct FdStream {
  int fd = -1;
  int last_errno = 0;
};

voidpf ZCALLBACK fd_open(voidpf, const void* filename, int) { return const_cast<void*>(filename); }

uLong ZCALLBACK fd_read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<FdStream*>(stream);
  ssize_t n;
  do n = ::read(s->fd, buf, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    s->last_errno = errno;
    return 0;
  }
  return static_cast<uLong>(n);
}

uLong ZCALLBACK fd_write(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<FdStream*>(stream);
  const char* p = static_cast<const char*>(buf);
  uLong left = size;
  while (left > 0) {
    ssize_t n = ::write(s->fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      s->last_errno = errno;
      break;
    }
    p += n;
    left -= static_cast<uLong>(n);
  }
  return size - left;
}

ZPOS64_T ZCALLBACK fd_tell(voidpf, voidpf stream) {
  auto* s = static_cast<FdStream*>(stream);
  off_t pos = ::lseek(s->fd, 0, SEEK_CUR);
  if (pos < 0) {
    s->last_errno = errno;
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(pos);
}

long ZCALLBACK fd_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<FdStream*>(stream);
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
               : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                  : SEEK_SET;
  if (::lseek(s->fd, static_cast<off_t>(offset), whence) < 0) {
    s->last_errno = errno;
    return -1;
  }
  return 0;
}

// The descriptor belongs to the AtomicFile; minizip's close only ends its use.
int ZCALLBACK fd_close(voidpf, voidpf) { return 0; }

int ZCALLBACK fd_error(voidpf, voidpf stream) { return static_cast<FdStream*>(stream)->last_errno; }

}  // namespace

struct ZipWriter::Impl {
  util::AtomicFile file;
  FdStream stream;
  zipFile zip = nullptr;
  ZipWriterOptions options;
  bool entry_open = false;

  ~Impl() {
    if (zip) zipClose(zip, nullptr);  // an unfinished archive: the temporary file is removed with `file`
  }

  std::string message(int code) {
    if (stream.last_errno != 0) {
      std::string text = util::errno_text(stream.last_errno);
      stream.last_errno = 0;
      return text;
    }
    switch (code) {
      case ZIP_ERRNO:
        return util::errno_text(errno ? errno : EIO);
      case ZIP_PARAMERROR:
        return "invalid parameter";
      case ZIP_BADZIPFILE:
        return "bad zip file";
      case ZIP_INTERNALERROR:
        return "internal error in the zip library";
      default:
        return "zip error " + std::to_string(code);
    }
  }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::~ZipWriter() = default;
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

std::optional<ZipWriter> ZipWriter::create(const std::filesystem::path& path, ZipWriterOptions options,
                                           std::string& error) {
  auto file = util::AtomicFile::create(path, error);
  if (!file) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->file = std::move(*file);
  impl->stream.fd = impl->file.fd();
  impl->options = options;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = fd_open;
  functions.zread_file = fd_read;
  functions.zwrite_file = fd_write;
  functions.ztell64_file = fd_tell;
  functions.zseek64_file = fd_seek;
  functions.zclose_file = fd_close;
  functions.zerror_file = fd_error;
  impl->zip = zipOpen2_64(&impl->stream, APPEND_STATUS_CREATE, nullptr, &functions);
  if (!impl->zip) {
    error = impl->message(ZIP_ERRNO);
    return std::nullopt;
  }
  return ZipWriter(std::move(impl));
}

bool ZipWriter::open_entry(std::string_view name, std::string& error) {
  if (impl_->entry_open && !close_entry(error)) return false;
  zip_fileinfo info{};
  info.dosDate = kDosDate19800101;
  info.external_fa = impl_->options.unix_permissions ? kUnixMode0644 : 0;
  const uLong made_by = impl_->options.unix_permissions ? kMadeByUnix : 0;
  const std::string entry_name(name);
  int rc = zipOpenNewFileInZip4_64(impl_->zip, entry_name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, 6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                   0, made_by, 0, 0);
  if (rc != ZIP_OK) {
    error = impl_->message(rc);
    return false;
  }
  impl_->entry_open = true;
  return true;
}

bool ZipWriter::write(std::string_view data, std::string& error) {
  while (!data.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30));
    int rc = zipWriteInFileInZip(impl_->zip, data.data(), chunk);
    if (rc != ZIP_OK) {
      error = impl_->message(rc);
      return false;
    }
    data.remove_prefix(chunk);
  }
  return true;
}

bool ZipWriter::close_entry(std::string& error) {
  if (!impl_->entry_open) return true;
  impl_->entry_open = false;
  int rc = zipCloseFileInZip(impl_->zip);
  if (rc != ZIP_OK) {
    error = impl_->message(rc);
    return false;
  }
  return true;
}

bool ZipWriter::finish(std::string& error) {
  if (!close_entry(error)) return false;
  int rc = zipClose(impl_->zip, nullptr);
  impl_->zip = nullptr;
  if (rc != ZIP_OK) {
    error = impl_->message(rc);
    return false;
  }
  return impl_->file.commit(error);
}

}  // namespace trevanto::exports
