#include "exports/zip_writer.h"

#include <minizip/zip.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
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

// Entries are deflated in independent blocks on a pool of threads, joined into one raw deflate stream: every
// block but the last ends with a sync flush (byte-aligned, not final), the last with the final block, and
// each block starts from the 32 KiB before it as its dictionary, so the ratio stays that of one stream.
// An entry shorter than one block is deflated exactly as in one pass.
//
// The blocks of every entry, whatever the sizes of the writes, go to one pool that the writer owns: the
// caller goes on building and adding data, and entries, while earlier blocks are deflated. The caller
// writes the entries' headers, their deflated blocks and their ends to the file in order as they become
// ready; at most a few blocks per thread wait unwritten, and a caller that has to wait for one deflates
// queued blocks itself meanwhile. The pool's threads are joined when the archive is finished, when writing
// fails and when the writer is destroyed.
constexpr std::size_t kBlockBytes = 1u << 20;
constexpr std::size_t kDictionaryBytes = 32u << 10;
constexpr int kLevel = 6;

struct DeflateBlock {
  std::string input;  // freed once deflated
  std::string dictionary;
  std::size_t bytes = 0;  // of the input
  bool last = false;
  std::string output;
  uLong crc = 0;
  bool ok = false;
  bool done = false;  // under the pool's lock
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
  std::string().swap(block.input);
  std::string().swap(block.dictionary);
}

// The cores this process may run on.
std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Threads that deflate queued blocks; started one per queued block up to their number, joined by stop().
class DeflatePool {
 public:
  explicit DeflatePool(std::size_t threads) : size_(threads), wanted_(threads) {
    workers_.reserve(threads);  // starting one then throws nothing but the thread's own failure
  }
  DeflatePool(const DeflatePool&) = delete;
  DeflatePool& operator=(const DeflatePool&) = delete;
  ~DeflatePool() { stop(); }

  // The threads it starts at most.
  std::size_t size() const { return size_; }

  // Queues a block; it must stay alive until it is done or the pool is stopped.
  void submit(DeflateBlock& block) {
    std::lock_guard lock(mutex_);
    queue_.push_back(&block);
    if (workers_.size() < wanted_ && workers_.size() < queue_.size() + busy_) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        wanted_ = workers_.size();  // fewer threads: the ones started and the waiting caller share the work
      }
    }
    work_cv_.notify_one();
  }

  bool done(const DeflateBlock& block) {
    std::lock_guard lock(mutex_);
    return block.done;
  }

  // Waits until `block` is done, deflating queued blocks on this thread meanwhile.
  void wait(DeflateBlock& block) {
    std::unique_lock lock(mutex_);
    while (!block.done) {
      if (queue_.empty()) {
        done_cv_.wait(lock);
        continue;
      }
      run_one(lock);
    }
  }

  // Drops the queued blocks and joins the threads (a block under way is finished first).
  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
      workers.swap(workers_);
    }
    work_cv_.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

 private:
  void run_one(std::unique_lock<std::mutex>& lock) {
    DeflateBlock* block = queue_.front();
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    try {
      deflate_block(*block);
    } catch (const std::bad_alloc&) {
      block->ok = false;  // written as a failure
    }
    lock.lock();
    --busy_;
    block->done = true;
    done_cv_.notify_all();
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      run_one(lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<DeflateBlock*> queue_;
  std::vector<std::thread> workers_;
  const std::size_t size_;
  std::size_t wanted_;  // fewer once a thread could not be started
  std::size_t busy_ = 0;
  bool stopping_ = false;
};

// One step of the archive, in the order the file gets them.
struct ArchiveStep {
  enum class Kind { OpenEntry, Block, CloseEntry } kind;
  std::string name;                     // OpenEntry
  std::unique_ptr<DeflateBlock> block;  // Block
};

}  // namespace

struct ZipWriter::Impl {
  util::AtomicFile file;
  FdStream stream;
  zipFile zip = nullptr;
  ZipWriterOptions options;
  // The caller's side: whether an entry is open, its data not yet queued (up to one block), the 32 KiB
  // before that.
  bool entry_open = false;
  std::string pending;
  std::string dictionary;
  // Queued steps not yet in the file; the blocks among them.
  std::deque<ArchiveStep> steps;
  std::size_t blocks_queued = 0;
  // The file's side: the size and CRC of the entry being written.
  std::uint64_t entry_bytes = 0;
  uLong entry_crc = 0;
  std::vector<std::uint32_t> crcs;  // of the entries in the file
  // The first failure; every later call answers it.
  std::optional<std::string> failure;
  // Last: its threads are joined before the blocks they deflate are freed.
  DeflatePool pool{std::clamp<std::size_t>(usable_cores(), 1, 16)};

  ~Impl() {
    pool.stop();
    if (zip) zipClose(zip, nullptr);  // an unfinished archive: the temporary file is removed with `file`
  }

  std::size_t most_blocks_queued() const { return pool.size() * 2 + 2; }

  bool fail(std::string text, std::string& error) {
    pool.stop();
    steps.clear();
    blocks_queued = 0;
    failure = text;
    error = std::move(text);
    return false;
  }

  bool check(std::string& error) {
    if (!failure) return true;
    error = *failure;
    return false;
  }

  // Queues the pending data as the entry's next block.
  void queue_pending(bool last) {
    auto block = std::make_unique<DeflateBlock>();
    block->input = std::move(pending);
    block->bytes = block->input.size();
    block->dictionary = std::move(dictionary);
    block->last = last;
    pending = std::string();
    if (!last) {
      dictionary.assign(block->input, block->input.size() - kDictionaryBytes, kDictionaryBytes);
      pending.reserve(kBlockBytes);
    } else {
      dictionary = std::string();
    }
    steps.push_back({ArchiveStep::Kind::Block, {}, std::move(block)});
    try {
      pool.submit(*steps.back().block);
    } catch (...) {
      steps.pop_back();
      throw;
    }
    ++blocks_queued;
  }

  // Writes the steps that are ready, in order; with `all` every step, else waits only while too many
  // blocks are queued. False with the message (the archive is then abandoned).
  bool write_ready(bool all, std::string& error) {
    while (!steps.empty()) {
      ArchiveStep& step = steps.front();
      switch (step.kind) {
        case ArchiveStep::Kind::OpenEntry:
          if (!open_in_file(step.name, error)) return fail(error, error);
          break;
        case ArchiveStep::Kind::Block:
          if (!pool.done(*step.block)) {
            if (!all && blocks_queued <= most_blocks_queued()) return true;
            pool.wait(*step.block);
          }
          if (!put(*step.block, error)) return fail(error, error);
          --blocks_queued;
          break;
        case ArchiveStep::Kind::CloseEntry: {
          const int rc = zipCloseFileInZipRaw64(zip, entry_bytes, entry_crc);
          if (rc != ZIP_OK) return fail(message(rc), error);
          crcs.push_back(static_cast<std::uint32_t>(entry_crc));
          break;
        }
      }
      steps.pop_front();
    }
    return true;
  }

  bool open_in_file(const std::string& name, std::string& error) {
    zip_fileinfo info{};
    info.dosDate = kDosDate19800101;
    info.external_fa = options.unix_permissions ? kUnixMode0644 : 0;
    const uLong made_by = options.unix_permissions ? kMadeByUnix : 0;
    // Raw: the blocks arrive deflated; the size and CRC are given when the entry closes.
    const int rc =
        zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kLevel,
                                1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_by, 0, 0);
    if (rc != ZIP_OK) {
      error = message(rc);
      return false;
    }
    entry_bytes = 0;
    entry_crc = crc32(0L, Z_NULL, 0);
    return true;
  }

  // Writes one deflated block; false with the message.
  bool put(DeflateBlock& block, std::string& error) {
    if (!block.ok) {
      error = "deflate failed";
      return false;
    }
    entry_crc = crc32_combine(entry_crc, block.crc, static_cast<z_off_t>(block.bytes));
    entry_bytes += block.bytes;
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
    return true;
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
  Impl& impl = *impl_;
  if (!close_entry(error)) return false;
  impl.steps.push_back({ArchiveStep::Kind::OpenEntry, std::string(name), nullptr});
  impl.entry_open = true;
  impl.pending.clear();
  impl.pending.reserve(kBlockBytes);
  impl.dictionary.clear();
  return impl.write_ready(false, error);
}

bool ZipWriter::write(std::string_view data, std::string& error) {
  Impl& impl = *impl_;
  if (!impl.check(error)) return false;
  if (!impl.entry_open) {
    error = "no open entry";
    return false;
  }
  bool queued = false;
  while (!data.empty()) {
    // A full block is queued only once more data follows: the entry's last block ends the stream.
    if (impl.pending.size() == kBlockBytes) {
      impl.queue_pending(false);
      queued = true;
    }
    const std::size_t take = std::min(kBlockBytes - impl.pending.size(), data.size());
    impl.pending.append(data.substr(0, take));
    data.remove_prefix(take);
  }
  return !queued || impl.write_ready(false, error);
}

bool ZipWriter::close_entry(std::string& error) {
  Impl& impl = *impl_;
  if (!impl.check(error)) return false;
  if (!impl.entry_open) return true;
  impl.entry_open = false;
  impl.queue_pending(true);
  impl.steps.push_back({ArchiveStep::Kind::CloseEntry, {}, nullptr});
  return impl.write_ready(false, error);
}

std::optional<std::vector<std::uint32_t>> ZipWriter::entry_crcs(std::string& error) {
  Impl& impl = *impl_;
  if (!impl.check(error) || !impl.write_ready(true, error)) return std::nullopt;
  return impl.crcs;
}

bool ZipWriter::finish(std::string& error) {
  Impl& impl = *impl_;
  if (!close_entry(error) || !impl.write_ready(true, error)) return false;
  impl.pool.stop();
  const int rc = zipClose(impl.zip, nullptr);
  impl.zip = nullptr;
  if (rc != ZIP_OK) return impl.fail(impl.message(rc), error);
  if (!impl.file.commit(error)) return impl.fail(error, error);
  return true;
}

}  // namespace trevanto::exports
