/*
 * Gives callers a counted handle on a shared root and forwards evaluations to it. Constructing,
 * copying and assigning a handle take a share of the root, and destroying or reassigning it gives
 * the share back; the last Release deletes the root. A handle may have no root: the evaluators
 * that return a result then give zero, while those that write through pointers leave the outputs
 * untouched.
 */
#include "LUMCompactFunction.h"

#include <cstring>

#include "LUMCompactFunctionImp.h"

// A new root starts with a count of 0, so the first handle brings it to 1.
LUMCompactFunction::LUMCompactFunction(LUMCompactFunctionImp* root) : _Imp(root) {
  if (_Imp != nullptr) _Imp->AddRef();
}

// Both handles share one root; the trees are not duplicated.
LUMCompactFunction::LUMCompactFunction(const LUMCompactFunction& other) : LUMMathFunctionXY(), _Imp(other._Imp) {
  if (_Imp != nullptr) _Imp->AddRef();
}

LUMCompactFunction& LUMCompactFunction::operator=(const LUMCompactFunction& other) {
  // AddRef must precede Release: on self-assignment with a count of 1 it goes 1, 2, 1, whereas the
  // reverse order would delete the root still in use.
  if (other._Imp != nullptr) other._Imp->AddRef();
  if (_Imp != nullptr) _Imp->Release();
  _Imp = other._Imp;
  return *this;
}

LUMCompactFunction::~LUMCompactFunction() {
  if (_Imp != nullptr) _Imp->Release();
  _Imp = nullptr;
}

const char* LUMCompactFunction::IsA() const { return "LUMCompactFunction"; }

unsigned char LUMCompactFunction::IsAKindOf(const char* name) const {
  if (name == nullptr) return FALSE;
  return std::strcmp(name, "LUMCompactFunction") == 0 || std::strcmp(name, "LUMMathFunctionXY") == 0 ? TRUE : FALSE;
}

// Only bit 0x40 is refused: 0x30 gives TRUE, 0x70 gives FALSE.
unsigned char LUMCompactFunction::IsOption(long option) const { return (option & 0x40) ? FALSE : TRUE; }

void LUMCompactFunction::Eval(const LUMMathInterval& x, const LUMMathInterval& y, long option, LUMMathInterval* value,
                              LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2, LUMMathInterval* dXY,
                              LUMMathInterval* dY2) const {
  if (_Imp != nullptr) _Imp->Eval(x, y, option, value, dX, dY, dX2, dXY, dY2);
}

// One interval output of the root's interval evaluation: 0 the value, 1 d/dx, 2 d/dy.
LUMMathInterval LUMCompactFunction::EvalInterval(const LUMMathInterval& x, const LUMMathInterval& y, long option,
                                                 int output) const {
  // The zero interval is what a handle without a root returns.
  LUMMathInterval result(0.0, 0.0);
  if (_Imp != nullptr) {
    _Imp->Eval(x, y, option, output == 0 ? &result : nullptr, output == 1 ? &result : nullptr,
               output == 2 ? &result : nullptr, nullptr, nullptr, nullptr);
  }
  return result;
}

LUMMathInterval LUMCompactFunction::Eval(const LUMMathInterval& x, const LUMMathInterval& y) const {
  return EvalInterval(x, y, 0x10, 0);
}

LUMMathInterval LUMCompactFunction::EvalFirstDerivX(const LUMMathInterval& x, const LUMMathInterval& y) const {
  // Both first derivatives ask for option 0x20 and differ only in the output number.
  return EvalInterval(x, y, 0x20, 1);
}

LUMMathInterval LUMCompactFunction::EvalFirstDerivY(const LUMMathInterval& x, const LUMMathInterval& y) const {
  return EvalInterval(x, y, 0x20, 2);
}

void LUMCompactFunction::Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2,
                              double* dXY, double* dY2) const {
  // The root looks at option & 7 here: option 3 writes the value and the first derivatives,
  // skipping null pointers, and leaves the second derivatives alone.
  if (_Imp != nullptr) _Imp->Eval(x, y, option, value, dX, dY, dX2, dXY, dY2);
}

// Name must also be a method of the root, since the same word names both sides of the call.
#define LUM_FORWARD_POINT_EVALUATOR(Name)                                   \
  double LUMCompactFunction::Name(const double& x, const double& y) const { \
    return _Imp != nullptr ? _Imp->Name(x, y) : 0.0;                        \
  }

LUM_FORWARD_POINT_EVALUATOR(Eval)
LUM_FORWARD_POINT_EVALUATOR(EvalFirstDerivX)
LUM_FORWARD_POINT_EVALUATOR(EvalFirstDerivY)
LUM_FORWARD_POINT_EVALUATOR(EvalSecondDerivX2)
LUM_FORWARD_POINT_EVALUATOR(EvalSecondDerivXY)
LUM_FORWARD_POINT_EVALUATOR(EvalSecondDerivY2)
LUM_FORWARD_POINT_EVALUATOR(EvalThirdDerivX3)
LUM_FORWARD_POINT_EVALUATOR(EvalThirdDerivX2Y)
LUM_FORWARD_POINT_EVALUATOR(EvalThirdDerivXY2)
LUM_FORWARD_POINT_EVALUATOR(EvalThirdDerivY3)
