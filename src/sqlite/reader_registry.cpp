#include "sqlite/reader_registry.h"

#include <algorithm>
#include <utility>

namespace trevanto::sqlite {

ReaderRegistry::Registration::Registration(std::shared_ptr<ReaderRegistry> registry, std::size_t id)
    : registry_(std::move(registry)), id_(id) {}

ReaderRegistry::Registration::Registration(Registration&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ReaderRegistry::Registration& ReaderRegistry::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    end();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ReaderRegistry::Registration::~Registration() { end(); }

void ReaderRegistry::Registration::leave_connections() {
  if (registry_) registry_->leave_connections(id_);
}

bool ReaderRegistry::Registration::cancelled() const { return registry_ && registry_->cancelled(id_); }

void ReaderRegistry::Registration::end() {
  if (!registry_) return;
  registry_->end(id_);
  registry_.reset();
}

ReaderRegistry::Registration ReaderRegistry::enter(std::vector<sqlite3*> connections) {
  std::lock_guard lock(mutex_);
  std::size_t id = next_id_++;
  reads_.push_back({id, std::move(connections)});
  return Registration(shared_from_this(), id);
}

void ReaderRegistry::cancel() {
  std::unique_lock lock(mutex_);
  std::vector<std::size_t> cancelled;
  for (Read& read : reads_) {
    read.cancelled = true;
    cancelled.push_back(read.id);
    for (sqlite3* connection : read.connections) sqlite3_interrupt(connection);
  }
  ended_.wait(lock, [&] {
    return std::none_of(reads_.begin(), reads_.end(), [&](const Read& read) {
      return std::find(cancelled.begin(), cancelled.end(), read.id) != cancelled.end();
    });
  });
}

std::size_t ReaderRegistry::running() const {
  std::lock_guard lock(mutex_);
  return reads_.size();
}

void ReaderRegistry::leave_connections(std::size_t id) {
  std::lock_guard lock(mutex_);
  for (Read& read : reads_)
    if (read.id == id) read.connections.clear();
}

std::size_t ReaderRegistry::cancelled() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(reads_.begin(), reads_.end(), [](const Read& read) { return read.cancelled; }));
}

bool ReaderRegistry::cancelled(std::size_t id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(reads_.begin(), reads_.end(),
                     [&](const Read& read) { return read.id == id && read.cancelled; });
}

void ReaderRegistry::end(std::size_t id) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(reads_, [&](const Read& read) { return read.id == id; });
  }
  ended_.notify_all();
}

}  // namespace trevanto::sqlite
