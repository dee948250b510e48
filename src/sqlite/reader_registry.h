// Reads that go on after their owner's lock is released, each on connections of its own: the owner of the
// database cancels them before it closes, switches, renames or deletes the file they read.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace trevanto::sqlite {

class ReaderRegistry : public std::enable_shared_from_this<ReaderRegistry> {
 public:
  // One read in the registry. Its connections can be interrupted until leave_connections(), which comes
  // before they close; the read counts as running until the registration ends.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    ~Registration();
    void leave_connections();
    // Whether cancel() interrupted this read.
    bool cancelled() const;

   private:
    friend class ReaderRegistry;
    Registration(std::shared_ptr<ReaderRegistry> registry, std::size_t id);
    void end();

    std::shared_ptr<ReaderRegistry> registry_;
    std::size_t id_ = 0;
  };

  // Registers a read on `connections` (each open until the registration leaves them).
  Registration enter(std::vector<sqlite3*> connections);
  // Interrupts every registered read and waits until each has ended. Reads entered later run as usual.
  void cancel();
  // Reads registered now, and of them those cancel() interrupted.
  std::size_t running() const;
  std::size_t cancelled() const;

 private:
  struct Read {
    std::size_t id;
    std::vector<sqlite3*> connections;
    bool cancelled = false;
  };
  void leave_connections(std::size_t id);
  bool cancelled(std::size_t id) const;
  void end(std::size_t id);

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<Read> reads_;
  std::size_t next_id_ = 1;
};

}  // namespace trevanto::sqlite
