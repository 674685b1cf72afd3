#pragma once

// Replaces the nothrow operator new of the test executable that includes this header (from exactly
// one source file), so that a chosen request fails as a lack of memory would.
#include <cstddef>
#include <new>

namespace failing_nothrow_new {
inline int failingAllocation = 0;   // n to fail the n-th nothrow request from now, 0 for none
inline int nothrowAllocations = 0;  // nothrow requests made so far
}  // namespace failing_nothrow_new

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  using namespace failing_nothrow_new;
  ++nothrowAllocations;
  if (failingAllocation > 0 && --failingAllocation == 0) return nullptr;
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
