#pragma once

#include "LUMHostExport.h"

// A closed interval of the real line: lower bound, then upper bound. Plain value type.
class LUM_HOST_EXPORT LUMMathInterval {
 public:
  LUMMathInterval() = default;
  LUMMathInterval(double low, double high) : _Low(low), _High(high) {}

  double _Low = 0.0;
  double _High = 0.0;
};
