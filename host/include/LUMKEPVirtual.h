#pragma once

#include <cstddef>

#include "LUMHostExport.h"

// Root class of the platform's polymorphic objects. Objects of derived classes are allocated through
// the class-specific operators below, which keep a process-wide count of the live objects they hold.
class LUM_HOST_EXPORT LUMKEPVirtual {
 public:
  LUMKEPVirtual() = default;
  LUMKEPVirtual(const LUMKEPVirtual&) = default;
  LUMKEPVirtual& operator=(const LUMKEPVirtual&) = default;
  virtual ~LUMKEPVirtual();

  static void* operator new(std::size_t size);
  static void operator delete(void* pointer) noexcept;

  // Number of objects currently allocated by the operators above.
  static long LiveObjectCount();

 protected:
  // Heap bytes the object owns exclusively beyond its own record; the root class owns none.
  virtual unsigned int GetDynamicMemoryBytes() const;
  // Bytes of class-level storage the object's class keeps; the root class keeps none.
  virtual unsigned int GetStaticMemoryBytes() const;
};
