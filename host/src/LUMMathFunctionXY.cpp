/*
 * Gives a function of two variables its default evaluations, built on the point evaluators that a
 * derived class must supply. The point Eval with several outputs and EvalGrid reach those
 * evaluators through virtual calls, so they follow the derived class without being overridden. The
 * box evaluations ignore the box and answer wholeLine, a bound that holds for any real result but
 * says nothing more; a derived class that knows its range overrides them.
 */
#include "LUMMathFunctionXY.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace {

const LUMMathInterval wholeLine(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());

void SetIfGiven(LUMMathInterval* output) {
  if (output != nullptr) *output = wholeLine;
}

}  // namespace

LUMMathFunctionXY::~LUMMathFunctionXY() = default;

const char* LUMMathFunctionXY::IsA() const { return "LUMMathFunctionXY"; }

unsigned char LUMMathFunctionXY::IsAKindOf(const char* name) const {
  return std::strcmp(name, "LUMMathFunctionXY") == 0 ? TRUE : FALSE;
}

int LUMMathFunctionXY::GetNumberOfVariables() const { return 2; }

// Outputs that are not selected, or whose pointer is null, are left untouched. Option 0x30, for
// example, sets value, dX and dY and leaves the second derivatives as they were.
void LUMMathFunctionXY::Eval(const LUMMathInterval& /*x*/, const LUMMathInterval& /*y*/, long option,
                             LUMMathInterval* value, LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2,
                             LUMMathInterval* dXY, LUMMathInterval* dY2) const {
  if (option & 0x10) SetIfGiven(value);
  if (option & 0x20) {
    SetIfGiven(dX);
    SetIfGiven(dY);
  }
  if (option & 0x40) {
    SetIfGiven(dX2);
    SetIfGiven(dXY);
    SetIfGiven(dY2);
  }
}

LUMMathInterval LUMMathFunctionXY::Eval(const LUMMathInterval&, const LUMMathInterval&) const { return wholeLine; }

// The option bits are tested independently: option 5 gives the value and the second derivatives
// and skips the first. A null output also saves the call of its evaluator.
void LUMMathFunctionXY::Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2,
                             double* dXY, double* dY2) const {
  if ((option & 1) && value != nullptr) *value = Eval(x, y);
  if (option & 2) {
    if (dX != nullptr) *dX = EvalFirstDerivX(x, y);
    if (dY != nullptr) *dY = EvalFirstDerivY(x, y);
  }
  if (option & 4) {
    if (dX2 != nullptr) *dX2 = EvalSecondDerivX2(x, y);
    if (dXY != nullptr) *dXY = EvalSecondDerivXY(x, y);
    if (dY2 != nullptr) *dY2 = EvalSecondDerivY2(x, y);
  }
}

LUMMathInterval LUMMathFunctionXY::EvalFirstDerivX(const LUMMathInterval&, const LUMMathInterval&) const {
  return wholeLine;
}

LUMMathInterval LUMMathFunctionXY::EvalFirstDerivY(const LUMMathInterval&, const LUMMathInterval&) const {
  return wholeLine;
}

LUMMathInterval LUMMathFunctionXY::EvalSecondDerivX2(const LUMMathInterval&, const LUMMathInterval&) const {
  return wholeLine;
}

LUMMathInterval LUMMathFunctionXY::EvalSecondDerivXY(const LUMMathInterval&, const LUMMathInterval&) const {
  return wholeLine;
}

LUMMathInterval LUMMathFunctionXY::EvalSecondDerivY2(const LUMMathInterval&, const LUMMathInterval&) const {
  return wholeLine;
}

void LUMMathFunctionXY::EvalGrid(const double* xs, int nx, const double* ys, int ny, double* values) const {
  // The index is formed in std::size_t: nx * ny may exceed the range of int.
  for (int j = 0; j < ny; ++j) {
    // Rows follow y and x varies fastest: with nx = 3, the point i = 1, j = 2 goes to values[7].
    double* row = values + static_cast<std::size_t>(j) * static_cast<std::size_t>(nx);
    for (int i = 0; i < nx; ++i) row[i] = Eval(xs[i], ys[j]);
  }
}
