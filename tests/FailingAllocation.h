#pragma once

// Replaces the global allocation operators of the test executable that includes this header (from
// exactly one source file) with ones that count the requests and the live blocks and can be told to
// fail one request, or every request from some point on, as a lack of memory would.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_allocation {

// Atomic, since threads that a test starts allocate too.
inline std::atomic<long> requestsServed{0};  // requests made so far, failed ones included
inline std::atomic<long> liveBlocks{0};      // blocks allocated and not yet freed
inline std::atomic<long> failAt{-1};         // index of the request to fail, or -1
inline std::atomic<bool> failOnward{false};  // fail every request from failAt on

[[gnu::noinline]] inline void* Allocate(std::size_t size) noexcept {
  const long index = requestsServed++;
  if (failAt >= 0 && (index == failAt || (failOnward && index > failAt))) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++liveBlocks;
  return block;
}

[[gnu::noinline]] inline void Free(void* block) noexcept {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(block);
}

}  // namespace failing_allocation

void* operator new(std::size_t size) {
  void* block = failing_allocation::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return failing_allocation::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return failing_allocation::Allocate(size); }
void operator delete(void* block) noexcept { failing_allocation::Free(block); }
void operator delete[](void* block) noexcept { failing_allocation::Free(block); }
void operator delete(void* block, std::size_t) noexcept { failing_allocation::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { failing_allocation::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { failing_allocation::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { failing_allocation::Free(block); }
