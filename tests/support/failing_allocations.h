// Allocation failures on demand: the test binary's operator new fails the n-th allocation (of any
// thread) after `fail_allocation(n)`, with std::bad_alloc, once.
#pragma once

#include <cstdint>

namespace trevanto::testing {

// Whether this build can fail allocations (not under ThreadSanitizer, whose operator new stays).
bool allocation_failures_available();

// Arms the failure: the allocation after the next `n` ones fails.
void fail_allocation(std::int64_t n);
// Disarms it; whether the armed failure was thrown.
bool stop_failing_allocations();

// While it lives, the allocations of this thread are neither counted nor failed (the test's own work).
class AllocationsOfThisThreadSucceed {
 public:
  AllocationsOfThisThreadSucceed();
  ~AllocationsOfThisThreadSucceed();
  AllocationsOfThisThreadSucceed(const AllocationsOfThisThreadSucceed&) = delete;
  AllocationsOfThisThreadSucceed& operator=(const AllocationsOfThisThreadSucceed&) = delete;

 private:
  bool was_;
};

}  // namespace trevanto::testing
