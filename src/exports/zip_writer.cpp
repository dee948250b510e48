#include "exports/zip_writer.h"

#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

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

// Entries are deflated in independent blocks on several threads, joined into one raw deflate stream: every
// block but the last ends with a sync flush (byte-aligned, not final), the last with the final block, and
// each block starts from the 32 KiB before it as its dictionary, so the ratio stays that of one stream.
// The last block of an entry is held back until the entry closes; an entry shorter than one block is
// deflated exactly as in one pass.
constexpr std::size_t kBlockBytes = 1u << 20;
constexpr std::size_t kDictionaryBytes = 32u << 10;
constexpr int kLevel = 6;

struct DeflateBlock {
  std::string_view input;
  std::string_view dictionary;
  bool last = false;
  std::string output;
  uLong crc = 0;
  bool ok = false;
};

void deflate_block(DeflateBlock& block) {
  block.crc =
      crc32(0L, reinterpret_cast<const Bytef*>(block.input.data()), static_cast<uInt>(block.input.size()));
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return;
  if (!block.dictionary.empty() &&
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(block.dictionary.data()),
                           static_cast<uInt>(block.dictionary.size())) != Z_OK) {
    deflateEnd(&z);
    return;
  }
  block.output.resize(deflateBound(&z, block.input.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.input.data()));
  z.avail_in = static_cast<uInt>(block.input.size());
  const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
  int rc = Z_OK;
  do {
    if (z.total_out == block.output.size()) block.output.resize(block.output.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(block.output.data() + z.total_out);
    z.avail_out = static_cast<uInt>(block.output.size() - z.total_out);
    rc = deflate(&z, flush);
  } while (rc == Z_OK && (z.avail_out == 0 || (block.last && rc != Z_STREAM_END)));
  block.output.resize(z.total_out);
  block.ok = block.last ? rc == Z_STREAM_END : rc == Z_OK || rc == Z_BUF_ERROR;
  deflateEnd(&z);
}

// Deflates the blocks on up to `threads` threads.
void deflate_blocks(std::vector<DeflateBlock>& blocks, std::size_t threads) {
  threads = std::min(threads, blocks.size());
  if (threads <= 1) {
    for (DeflateBlock& block : blocks) deflate_block(block);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < blocks.size(); i = next++) deflate_block(blocks[i]);
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones started and this one share the blocks.
  }
  work();
  for (std::thread& worker : workers) worker.join();
}

std::size_t deflate_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 16);
}

}  // namespace

struct ZipWriter::Impl {
  util::AtomicFile file;
  FdStream stream;
  zipFile zip = nullptr;
  ZipWriterOptions options;
  bool entry_open = false;
  // The open entry: its data not yet deflated (the last block), the 32 KiB before that, its size and CRC.
  std::string pending;
  std::string dictionary;
  std::uint64_t entry_bytes = 0;
  uLong entry_crc = 0;

  // Writes deflated blocks in order; false with the message.
  bool put(std::vector<DeflateBlock>& blocks, std::string& error) {
    for (DeflateBlock& block : blocks) {
      if (!block.ok) {
        error = "deflate failed";
        return false;
      }
      entry_crc = crc32_combine(entry_crc, block.crc, static_cast<z_off_t>(block.input.size()));
      entry_bytes += block.input.size();
      std::string_view out = block.output;
      while (!out.empty()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(out.size(), 1u << 30));
        const int rc = zipWriteInFileInZip(zip, out.data(), chunk);
        if (rc != ZIP_OK) {
          error = message(rc);
          return false;
        }
        out.remove_prefix(chunk);
      }
      std::string().swap(block.output);
    }
    return true;
  }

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
  // Raw: the blocks arrive deflated; the size and CRC are given when the entry closes.
  int rc = zipOpenNewFileInZip4_64(impl_->zip, entry_name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, kLevel, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                   nullptr, 0, made_by, 0, 0);
  if (rc != ZIP_OK) {
    error = impl_->message(rc);
    return false;
  }
  impl_->entry_open = true;
  impl_->pending.clear();
  impl_->dictionary.clear();
  impl_->entry_bytes = 0;
  impl_->entry_crc = crc32(0L, Z_NULL, 0);
  return true;
}

bool ZipWriter::write(std::string_view data, std::string& error) {
  Impl& impl = *impl_;
  if (impl.pending.size() + data.size() <= kBlockBytes) {
    impl.pending.append(data);
    return true;
  }
  // The held-back block is filled up and goes first; then whole blocks of `data`, in windows of a few
  // blocks per thread so that the deflated output waiting to be written stays small. The last block (up
  // to one block of bytes) is held back again.
  const std::size_t threads = deflate_threads();
  const std::size_t fill = kBlockBytes - impl.pending.size();
  impl.pending.append(data.substr(0, fill));
  data.remove_prefix(fill);
  std::string first = std::move(impl.pending);
  impl.pending.clear();
  std::vector<DeflateBlock> blocks;
  blocks.push_back({first, impl.dictionary});
  std::string_view previous = first;
  while (!blocks.empty()) {
    while (data.size() > kBlockBytes && blocks.size() < threads * 4) {
      DeflateBlock block{data.substr(0, kBlockBytes), previous.substr(previous.size() - kDictionaryBytes)};
      previous = block.input;
      blocks.push_back(block);
      data.remove_prefix(kBlockBytes);
    }
    deflate_blocks(blocks, threads);
    if (!impl.put(blocks, error)) return false;
    impl.dictionary.assign(previous.substr(previous.size() - kDictionaryBytes));
    blocks.clear();
    if (data.size() > kBlockBytes) {
      DeflateBlock block{data.substr(0, kBlockBytes), impl.dictionary};
      previous = block.input;
      blocks.push_back(block);
      data.remove_prefix(kBlockBytes);
    }
  }
  impl.pending.assign(data);
  return true;
}

bool ZipWriter::close_entry(std::string& error) {
  if (!impl_->entry_open) return true;
  impl_->entry_open = false;
  Impl& impl = *impl_;
  std::vector<DeflateBlock> last(1);
  last[0].input = impl.pending;
  last[0].dictionary = impl.dictionary;
  last[0].last = true;
  deflate_block(last[0]);
  if (!impl.put(last, error)) return false;
  impl.pending.clear();
  impl.dictionary.clear();
  int rc = zipCloseFileInZipRaw64(impl.zip, impl.entry_bytes, impl.entry_crc);
  if (rc != ZIP_OK) {
    error = impl.message(rc);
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
