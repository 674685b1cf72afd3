#pragma once

#include "LUMCompactFunctionExport.h"
#include "LUMCompactFunctionImpNode.h"

class LUMMathInterval;
class LUMMathStream;
class LUMCompactStreamBits;

// A compact function: the rectangle [_XMin, _XMax] x [_YMin, _YMax], the quantum of stored
// coefficients, nine root slots holding trees of Hermite terms, an owner count and the sampled
// ranges of the second derivatives used by the interval evaluation.
//
// Copying a root duplicates its nine trees; the copy starts with its own owner count of 0.
// Until the ranges of the second derivatives are first computed (by approximation, by a stream read
// or by RefreshIntervalBounds), they stand for "nothing known": the minima are -DBL_MAX, the maxima
// and bounds +DBL_MAX. The interval evaluation then answers boxes that enclose every value the
// function could take, and degenerate boxes exactly.
class LUM_COMPACT_EXPORT LUMCompactFunctionImp {
  friend class LUMCompactApproxImp;
  friend class LUMCompactDump;
  // Defined only by the tests, to reach private operations; each test executable has its own.
  friend class LUMCompactFunctionImpTestAccess;

 public:
  LUMCompactFunctionImp();
  LUMCompactFunctionImp(const double& xMin, const double& xMax, const double& yMin, const double& yMax,
                        const double& quantum);
  LUMCompactFunctionImp(const LUMCompactFunctionImp& other);
  LUMCompactFunctionImp& operator=(const LUMCompactFunctionImp& other);
  ~LUMCompactFunctionImp();

  void AddRef();
  // Drops one owner; destroys the root when no owner is left.
  void Release();

  void GetXYMinMaxQuantum(double& xMin, double& xMax, double& yMin, double& yMax, double& quantum) const;

  // Building a tree by hand: each call hands the node (and its subtree) to the root, which destroys
  // the node the slot held before. Call RefreshIntervalBounds once the tree is complete.
  void SetSouthWest(LUMCompactFunctionImpNode* node);
  void SetSouthEast(LUMCompactFunctionImpNode* node);
  void SetNorthWest(LUMCompactFunctionImpNode* node);
  void SetNorthEast(LUMCompactFunctionImpNode* node);
  void SetWest(LUMCompactFunctionImpNodeV* node);
  void SetEast(LUMCompactFunctionImpNodeV* node);
  void SetSouth(LUMCompactFunctionImpNodeU* node);
  void SetNorth(LUMCompactFunctionImpNodeU* node);
  void SetCenter(LUMCompactFunctionImpNodeUV* node);
  // Samples the second-derivative ranges of the current tree.
  void RefreshIntervalBounds();

  // 1 when the rectangle and quantum are usable and the tree is complete.
  int IsValid() const { return _Valid; }

  // Point evaluation in the rectangle's coordinates; an invalid root answers 0.0.
  double Eval(const double& x, const double& y) const;
  double EvalFirstDerivX(const double& x, const double& y) const;
  double EvalFirstDerivY(const double& x, const double& y) const;
  double EvalSecondDerivX2(const double& x, const double& y) const;
  double EvalSecondDerivXY(const double& x, const double& y) const;
  double EvalSecondDerivY2(const double& x, const double& y) const;
  double EvalThirdDerivX3(const double& x, const double& y) const;
  double EvalThirdDerivX2Y(const double& x, const double& y) const;
  double EvalThirdDerivXY2(const double& x, const double& y) const;
  double EvalThirdDerivY3(const double& x, const double& y) const;

  // Several outputs at one point: option bit 1 the value, 2 the first derivatives, 4 the second
  // derivatives (only the lowest byte is read). Null outputs are skipped, others left untouched.
  void Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2,
            double* dXY, double* dY2) const;

  // Bounds over the box x * y: option bit 0x10 the value, 0x20 the first derivatives, 0x40 the ranges
  // of the second derivatives. Null or unselected outputs are left untouched.
  void Eval(const LUMMathInterval& x, const LUMMathInterval& y, long option, LUMMathInterval* value,
            LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2, LUMMathInterval* dXY,
            LUMMathInterval* dY2) const;

  // ---- bit-stream format ----
  // The longest code the bit stream can hold (its length field has 5 bits).
  static constexpr unsigned char kLargestStreamBitLength = 31;
  // The bit length Compress gives a coefficient that has no quantised form.
  static constexpr unsigned char kUnquantisableBitLength = 255;

  // ---- compact mathematics-stream format ----

 private:
  void InitDomaine();
  void ResetAll();
  void CopyFrom(const LUMCompactFunctionImp& other);

  template <int A, int B>
  double Evaluate(double x, double y) const;

  // ---- second-derivative ranges ----
  void InitIntervalSecondDerivative();
  void InitIntervalSecondDerivative(const double& x, const double& y);
  void InitIntervalSecondDerivativeNodeU(LUMCompactFunctionImpNodeU* node, const double& x, const double& y,
                                         const double& h);
  void InitIntervalSecondDerivativeNodeV(LUMCompactFunctionImpNodeV* node, const double& x, const double& y,
                                         const double& h);
  void InitIntervalSecondDerivativeNodeUV(LUMCompactFunctionImpNodeUV* node, const double& x, const double& y,
                                          const double& h);

  // ---- quantisation ----
  // A coefficient as a whole number of quanta, truncated towards zero: returns the bit length n of
  // the code (0 exactly when the code is 0, then sign is 0 too) and fills code and sign (1 when
  // negative). Codes keep at most 21 leading binary digits. The code is the largest such code whose
  // UnCompress does not exceed the coefficient in magnitude, so Compress(UnCompress(c)) gives c back.
  // Magnitudes of 2^31 quanta or more give a length above kLargestStreamBitLength (saturating at
  // kUnquantisableBitLength); a coefficient that is not finite gives kUnquantisableBitLength and code 0.
  unsigned char Compress(const double& value, unsigned int& code, unsigned char& sign) const;
  // The coefficient of a code: (-1)^sign * code * _Quantum.
  double UnCompress(const unsigned char& sign, const unsigned int& code) const;

  // ---- bit-stream node records ----

  // ---- compact node records ----

  double _Quantum;
  double _XMin;
  double _XMax;
  double _YMin;
  double _YMax;
  double _InvDeltaX;
  double _InvDeltaY;
  LUMCompactFunctionImpNode* _SouthWest;
  LUMCompactFunctionImpNode* _SouthEast;
  LUMCompactFunctionImpNode* _NorthWest;
  LUMCompactFunctionImpNode* _NorthEast;
  LUMCompactFunctionImpNodeV* _West;
  LUMCompactFunctionImpNodeV* _East;
  LUMCompactFunctionImpNodeU* _South;
  LUMCompactFunctionImpNodeU* _North;
  LUMCompactFunctionImpNodeUV* _Center;
  int _RefCount;
  int _Valid;
  double _SecondDerivX2Min;
  double _SecondDerivX2Max;
  double _SecondDerivXYMin;
  double _SecondDerivXYMax;
  double _SecondDerivY2Min;
  double _SecondDerivY2Max;
  double _SecondDerivX2Bound;
  double _SecondDerivXYBound;
  double _SecondDerivY2Bound;
};
