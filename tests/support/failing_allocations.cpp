#include "support/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations left before the failure; negative: disarmed.
std::atomic<std::int64_t> countdown{-1};
std::atomic<bool> failed{false};
thread_local bool exempt = false;

void* allocate(std::size_t size) {
  if (!exempt && countdown.load(std::memory_order_relaxed) >= 0 && countdown.fetch_sub(1) == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace trevanto::testing {

void fail_allocation(std::int64_t n) {
  failed = false;
  countdown = n;
}

bool stop_failing_allocations() {
  countdown = -1;
  return failed.exchange(false);
}

AllocationsOfThisThreadSucceed::AllocationsOfThisThreadSucceed() : was_(exempt) { exempt = true; }
AllocationsOfThisThreadSucceed::~AllocationsOfThisThreadSucceed() { exempt = was_; }

}  // namespace trevanto::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
