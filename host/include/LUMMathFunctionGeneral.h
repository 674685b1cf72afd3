#pragma once

#include "LUMKEPVirtual.h"

// Base of the platform's mathematical functions: identification and the options a function supports.
class LUM_HOST_EXPORT LUMMathFunctionGeneral : public LUMKEPVirtual {
 public:
  LUMMathFunctionGeneral() = default;
  ~LUMMathFunctionGeneral() override;

  // The class name of the function.
  virtual const char* IsA() const;
  // TRUE when name (compared exactly) is the name of a class the function answers for.
  virtual unsigned char IsAKindOf(const char* name) const;
  // TRUE when the function supports the evaluation option; a general function supports none.
  virtual unsigned char IsOption(long option) const;
  // Number of real variables the function takes.
  virtual int GetNumberOfVariables() const = 0;
};
