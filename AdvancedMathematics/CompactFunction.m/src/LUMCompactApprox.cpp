/*
 * Runs an approximation through a privately held engine and wraps the root node structure it
 * returns in a function object, with null as the answer when either cannot be had.
 */
#include "LUMCompactApprox.h"

#include <new>

#include "LUMCompactApproxImp.h"
#include "LUMCompactFunction.h"

LUMCompactApprox::LUMCompactApprox() : _Imp(new (std::nothrow) LUMCompactApproxImp()) {}

LUMCompactApprox::~LUMCompactApprox() {
  delete _Imp;
  _Imp = nullptr;
}

LUMCompactFunction* LUMCompactApprox::Run(const double& xmin, const double& xmax, const double& ymin,
                                          const double& ymax, const LUMMathFunctionXY* f, double tolerance,
                                          double unused) {
  if (_Imp == nullptr) return nullptr;
  LUMCompactFunctionImp* root = _Imp->Run(xmin, xmax, ymin, ymax, f, tolerance, unused);
  if (root == nullptr) return nullptr;
  // The platform's allocator for function objects throws when it runs out of memory.
  try {
    return new LUMCompactFunction(root);
  } catch (const std::bad_alloc&) {
    // No wrapper exists to take over the root, which the engine has already released.
    delete root;
    return nullptr;
  }
}
