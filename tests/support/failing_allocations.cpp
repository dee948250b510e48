#include "support/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

// ThreadSanitizer brings its own operator new, which cannot be replaced: no failures there.
#if defined(__SANITIZE_THREAD__)
#define TREVANTO_FAILING_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TREVANTO_FAILING_ALLOCATIONS 0
#endif
#endif
#ifndef TREVANTO_FAILING_ALLOCATIONS
#define TREVANTO_FAILING_ALLOCATIONS 1
#endif

namespace {

// Allocations left before the failure; negative: disarmed.
std::atomic<std::int64_t> countdown{-1};
std::atomic<bool> failed{false};
thread_local bool exempt = false;

#if TREVANTO_FAILING_ALLOCATIONS
void* allocate(std::size_t size) {
  if (!exempt && countdown.load(std::memory_order_relaxed) >= 0 && countdown.fetch_sub(1) == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#endif

}  // namespace

namespace trevanto::testing {

bool allocation_failures_available() { return TREVANTO_FAILING_ALLOCATIONS; }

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

#if TREVANTO_FAILING_ALLOCATIONS
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
