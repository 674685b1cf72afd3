/*
 * Counts the live objects in one atomic counter that operator new and operator delete keep between
 * them.
 */
#include "LUMKEPVirtual.h"

#include <atomic>
#include <new>

namespace {
std::atomic<long> liveObjects{0};
}

LUMKEPVirtual::~LUMKEPVirtual() = default;

void* LUMKEPVirtual::operator new(std::size_t size) {
  void* pointer = ::operator new(size);
  // Counted after the allocation, so that a throwing ::operator new leaves the count as it was.
  liveObjects.fetch_add(1, std::memory_order_relaxed);
  return pointer;
}

void LUMKEPVirtual::operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  liveObjects.fetch_sub(1, std::memory_order_relaxed);
  ::operator delete(pointer);
}

long LUMKEPVirtual::LiveObjectCount() { return liveObjects.load(std::memory_order_relaxed); }

unsigned int LUMKEPVirtual::GetDynamicMemoryBytes() const { return 0; }

unsigned int LUMKEPVirtual::GetStaticMemoryBytes() const { return 0; }
