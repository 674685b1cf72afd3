#pragma once

#include <cstddef>
#include <functional>
#include <memory>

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
// or by RefreshIntervalBounds), and again after any Set... call, they stand for "nothing known": the
// minima are -DBL_MAX, the maxima and bounds +DBL_MAX. The interval evaluation then answers boxes that
// enclose every value the function could take, and degenerate boxes exactly. Once sampled, the ranges
// are extremes of a finite set of samples: the box evaluation is an estimate, not a guaranteed bound.
//
// The class is final: its two virtual operations (StreamCompact, UnStreamCompact) give it a table of
// virtual functions while its destructor stays non-virtual, which is sound only with no derived class.
//
// Threads: the module creates none and locks nothing. Every const operation (the evaluators,
// GetXYMinMaxQuantum, the Get views, Stream, StreamCompact) only reads the root, so any number of
// them may run on one root at the same time while no thread modifies it (Set*, RefreshIntervalBounds,
// UnStream, UnStreamCompact, assignment, destruction). AddRef and Release change a plain, non-atomic
// int: the owners of one root are created, copied and destroyed on one thread at a time. To share
// a root between threads, use cf::Function (cf/Function.h), whose copies count owners atomically.
class LUM_COMPACT_EXPORT LUMCompactFunctionImp final {
  friend class LUMCompactApproxImp;
  friend class LUMCompactDump;
  // The module's one descent of the trees, shared by every point evaluation.
  friend struct LUMCompactFunctionImpEvaluation;
  // The table of the nine root slots, for the module's walks over whole trees.
  friend struct LUMCompactFunctionImpSlots;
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
  // the node the slot held before, and forgets the sampled ranges. Call RefreshIntervalBounds once
  // the tree is complete.
  void SetSouthWest(LUMCompactFunctionImpNode* node);
  void SetSouthEast(LUMCompactFunctionImpNode* node);
  void SetNorthWest(LUMCompactFunctionImpNode* node);
  void SetNorthEast(LUMCompactFunctionImpNode* node);
  void SetWest(LUMCompactFunctionImpNodeV* node);
  void SetEast(LUMCompactFunctionImpNodeV* node);
  void SetSouth(LUMCompactFunctionImpNodeU* node);
  void SetNorth(LUMCompactFunctionImpNodeU* node);
  void SetCenter(LUMCompactFunctionImpNodeUV* node);
  // The same, with the hand-over of the node spelled out.
  void SetSouthWest(std::unique_ptr<LUMCompactFunctionImpNode> node) { SetSouthWest(node.release()); }
  void SetSouthEast(std::unique_ptr<LUMCompactFunctionImpNode> node) { SetSouthEast(node.release()); }
  void SetNorthWest(std::unique_ptr<LUMCompactFunctionImpNode> node) { SetNorthWest(node.release()); }
  void SetNorthEast(std::unique_ptr<LUMCompactFunctionImpNode> node) { SetNorthEast(node.release()); }
  void SetWest(std::unique_ptr<LUMCompactFunctionImpNodeV> node) { SetWest(node.release()); }
  void SetEast(std::unique_ptr<LUMCompactFunctionImpNodeV> node) { SetEast(node.release()); }
  void SetSouth(std::unique_ptr<LUMCompactFunctionImpNodeU> node) { SetSouth(node.release()); }
  void SetNorth(std::unique_ptr<LUMCompactFunctionImpNodeU> node) { SetNorth(node.release()); }
  void SetCenter(std::unique_ptr<LUMCompactFunctionImpNodeUV> node) { SetCenter(node.release()); }
  // Samples the second-derivative ranges of the current tree.
  void RefreshIntervalBounds();
  // The same sampling cut into independent pieces, for a caller that shares them among its threads
  // (the module creates none): run(pieces, sample) calls sample(k) once for each k < pieces, on any
  // threads in any order, and returns when all are done. The pieces' ranges are combined in their
  // fixed order, so the result is that of RefreshIntervalBounds() bit for bit whatever run does.
  // Throws std::bad_alloc.
  using IntervalPieceRunner = std::function<void(std::size_t pieces, const std::function<void(std::size_t)>& sample)>;
  void RefreshIntervalBounds(const IntervalPieceRunner& run);

  // Read-only views of the nine slots, for tools that inspect a tree (null for an empty slot).
  const LUMCompactFunctionImpNode* GetSouthWest() const { return _SouthWest; }
  const LUMCompactFunctionImpNode* GetSouthEast() const { return _SouthEast; }
  const LUMCompactFunctionImpNode* GetNorthWest() const { return _NorthWest; }
  const LUMCompactFunctionImpNode* GetNorthEast() const { return _NorthEast; }
  const LUMCompactFunctionImpNodeV* GetWest() const { return _West; }
  const LUMCompactFunctionImpNodeV* GetEast() const { return _East; }
  const LUMCompactFunctionImpNodeU* GetSouth() const { return _South; }
  const LUMCompactFunctionImpNodeU* GetNorth() const { return _North; }
  const LUMCompactFunctionImpNodeUV* GetCenter() const { return _Center; }

  // 1 when the rectangle and quantum are usable and the tree is complete.
  int IsValid() const { return _Valid; }

  // Point evaluation in the rectangle's coordinates; an invalid root answers 0.0, a NaN coordinate
  // NaN.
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
  // derivatives (only the lowest byte is read), all in one descent of the trees and each equal to
  // its own evaluator. Null outputs are skipped, others left untouched.
  void Eval(double x, double y, long option, double* value, double* dX, double* dY, double* dX2, double* dXY,
            double* dY2) const;

  // Estimates over the box x * y from the sampled second-derivative ranges (see above): option bit
  // 0x10 the value, 0x20 the first derivatives, 0x40 the ranges of the second derivatives. Null or
  // unselected outputs are left untouched.
  void Eval(const LUMMathInterval& x, const LUMMathInterval& y, long option, LUMMathInterval* value,
            LUMMathInterval* dX, LUMMathInterval* dY, LUMMathInterval* dX2, LUMMathInterval* dXY,
            LUMMathInterval* dY2) const;

  // Levels a tree may have, its root slot's node being level 1, in both stream formats: far beyond
  // what approximation builds (twelve), and a bound on the readers' recursion on hostile input.
  static constexpr int kLargestTreeLevels = 65;

  // ---- the one rule of what can be stored ----
  // kStreamSuccess when both formats can store the function, else the reason, which is what their
  // readers refuse: kStreamBadDomain (a bound, width or quantum that InitDomaine does not accept),
  // kStreamIncompleteFunction (a usable domain but a tree that a failed read left incomplete),
  // kStreamUnquantisableCoefficient or kStreamTreeTooDeep. Both writers check it before writing.
  int CheckStorable() const;

  // ---- bit-stream format ----
  // The rectangle and quantum as five doubles, then the nine root slots in the order SouthWest,
  // SouthEast, NorthWest, NorthEast, West, East, South, North, Center, each as a presence bit and,
  // when present, the node's record written depth first: its four coefficients (value, x-slope,
  // y-slope, twist), then a presence bit and a record for each child slot in order. A coefficient is
  // a 0 bit when it is stored as zero, else a 1 bit, its 5-bit length n, its sign bit and the n - 1
  // bits of its code below the leading 1, most significant first.
  //
  // Stream writes nothing and returns CheckStorable's reason for a function it cannot store; a failed
  // Stream leaves the root unchanged and the stream holding what was put before the failure. UnStream
  // first discards the tree; only a complete read marks the root valid and samples its
  // second-derivative ranges. After a failure the root stays invalid, holding the header doubles read
  // and the nodes built so far.
  int Stream(LUMCompactStreamBits& stream) const;
  int UnStream(LUMCompactStreamBits& stream);

  // Results of Stream, UnStream, StreamCompactResult, UnStreamCompactResult and the bit-stream node
  // records; any other non-zero result of the bit stream's is the failure code of a stream
  // operation, handed back unchanged.
  static constexpr int kStreamSuccess = 0;
  // A node writer was given no node.
  static constexpr int kStreamNoNodeToWrite = 1;
  // A node reader was given no node.
  static constexpr int kStreamNoNodeToRead = 2;
  // The rectangle or quantum is not a usable domain (see InitDomaine's rule).
  static constexpr int kStreamBadDomain = 3;
  // A node could not be allocated while reading.
  static constexpr int kStreamNoMemory = 100;
  // A coefficient is not finite or holds 2^31 quanta or more: it has no quantised form.
  static constexpr int kStreamUnquantisableCoefficient = 101;
  // A coefficient's presence bit is 1 but its length is 0, which no writer produces.
  static constexpr int kStreamEmptyLength = 102;
  // A tree has more than kLargestTreeLevels levels.
  static constexpr int kStreamTreeTooDeep = 103;
  // A stored code has more than 21 significant binary digits, which no writer produces: written back,
  // it would lose its low digits and change the value.
  static constexpr int kStreamOverlongCode = 104;
  // The domain is usable but the root is not valid: a read stopped before its tree was complete.
  static constexpr int kStreamIncompleteFunction = 105;
  // Compact format only: the mathematics stream is not in compact mode.
  static constexpr int kStreamNotCompact = 106;
  // Compact format only: the data takes its rectangle or quantum from a previous function and none
  // was given.
  static constexpr int kStreamNeedsPrevious = 107;
  // Compact format only: a record that no writer produces (reserved bits set, a short form from 3 to
  // 7, a sign on a zero magnitude, a count out of range).
  static constexpr int kStreamCorruptRecord = 108;
  // Compact format only: the mathematics stream failed; its Failure() says how.
  static constexpr int kStreamFailed = 109;

  // The longest code the bit stream can hold (its length field has 5 bits).
  static constexpr unsigned char kLargestStreamBitLength = 31;
  // The bit length Compress gives a coefficient that has no quantised form.
  static constexpr unsigned char kUnquantisableBitLength = 255;

  // ---- compact mathematics-stream format ----
  // Writes the function to a compact LUMMathStream: four mask bytes (corner presence and the
  // rectangle taken from previous or equal to 0; edge and centre presence and the quantum taken from
  // previous or equal to 0.025; same flags between the corners), the doubles the masks leave open,
  // then the corners coded against each other and the edge and centre trees. previous may be null.
  // A function that CheckStorable refuses is reported through LUMKEPnull and nothing is written; a
  // failure of the stream ends the writing; the comments opened are closed.
  virtual void StreamCompact(const LUMCompactFunctionImp* previous, LUMMathStream& stream) const;
  // Replaces the rectangle, quantum and tree by those the stream holds; previous must be the function
  // the writer was given (only its rectangle and quantum are read), or null if it was given none.
  // Only a complete read marks the root valid and samples its second-derivative ranges.
  virtual void UnStreamCompact(const LUMCompactFunctionImp* previous, LUMMathStream& stream);
  // StreamCompact and UnStreamCompact with their outcome: kStreamSuccess, or why they stopped.
  int StreamCompactResult(const LUMCompactFunctionImp* previous, LUMMathStream& stream) const;
  int UnStreamCompactResult(const LUMCompactFunctionImp* previous, LUMMathStream& stream);

 private:
  // The one rule of a usable domain, for construction, approximation and both readers: finite
  // bounds, widths above 1e-20 and finite, and a quantum above 0 of which 2^31 (the most a stored
  // code holds) is still finite, so that every stored coefficient decodes to a finite number.
  void InitDomaine();
  void ResetAll();
  void CopyFrom(const LUMCompactFunctionImp& other);
  template <class Node>
  void ReplaceSlot(Node*& slot, Node* node);
  // Sets the second-derivative ranges to "nothing known".
  void ForgetIntervalBounds();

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
  // The sampling itself, into ranges of its own, so that pieces of it can run at the same time.
  struct SampledRanges;
  struct SamplingPiece;
  SampledRanges CurrentRanges() const;
  void SetRanges(const SampledRanges& ranges);
  // The three bounds from the ranges, the last step of a full computation.
  void SetBoundsFromRanges();
  void SampleAround(const double& x, const double& y, SampledRanges& ranges) const;
  template <class Node>
  void SampleSubtree(const Node* node, const double& x, const double& y, const double& h, SampledRanges& ranges) const;
  void SamplePiece(const SamplingPiece& piece, SampledRanges& ranges) const;

  // ---- quantisation ----
  // A coefficient as a whole number of quanta, truncated towards zero: returns the bit length n of
  // the code (0 exactly when the code is 0, then sign is 0 too) and fills code and sign (1 when
  // negative). Codes keep at most 21 leading binary digits. The code is that of the quotient
  // value / _Quantum, rounded to a double and truncated, raised by one unit of its last digit when
  // that code's UnCompress still does not exceed the coefficient in magnitude; so Compress(UnCompress(c))
  // gives c back. A quotient rounded up to a whole number keeps that number, whose UnCompress may then
  // lie a rounding above the coefficient.
  // Magnitudes of 2^31 quanta or more give a length above kLargestStreamBitLength (saturating at
  // kUnquantisableBitLength); a coefficient that is not finite gives kUnquantisableBitLength and code 0.
  unsigned char Compress(const double& value, unsigned int& code, unsigned char& sign) const;
  // The coefficient of a code: (-1)^sign * code * _Quantum.
  double UnCompress(const unsigned char& sign, const unsigned int& code) const;

  // Whether code is one Compress gives: at most 21 significant binary digits.
  static bool IsCompressedCode(unsigned int code);

  // ---- bit-stream node records ----
  // One record each; depth counts the levels below the root slot (0 for the slot's own node).
  int StreamNode(const LUMCompactFunctionImpNode* node, LUMCompactStreamBits& stream) const;
  int UnStreamNode(LUMCompactFunctionImpNode* node, LUMCompactStreamBits& stream);
  int StreamNodeU(const LUMCompactFunctionImpNodeU* node, LUMCompactStreamBits& stream, int depth) const;
  int UnStreamNodeU(LUMCompactFunctionImpNodeU* node, LUMCompactStreamBits& stream, int depth);
  int StreamNodeV(const LUMCompactFunctionImpNodeV* node, LUMCompactStreamBits& stream, int depth) const;
  int UnStreamNodeV(LUMCompactFunctionImpNodeV* node, LUMCompactStreamBits& stream, int depth);
  int StreamNodeUV(const LUMCompactFunctionImpNodeUV* node, LUMCompactStreamBits& stream, int depth) const;
  int UnStreamNodeUV(LUMCompactFunctionImpNodeUV* node, LUMCompactStreamBits& stream, int depth);

  // ---- compact node records ----
  // Results of the record functions besides 0: refused and reported through LUMKEPnull, no node given
  // to a reader, a failed stream or data that no writer produces, a tree deeper than
  // kLargestTreeLevels and a code that Compress never gives (the last three not reported: the result
  // tells).
  static constexpr int kCompactRecordRefused = 1;
  static constexpr int kCompactRecordNoNodeToWrite = 1;
  static constexpr int kCompactRecordNoNodeToRead = 2;
  static constexpr int kCompactRecordBadData = 3;
  static constexpr int kCompactRecordTooDeep = 4;
  static constexpr int kCompactRecordOverlongCode = 5;
  // The public result of a compact read or write from the first failed record's result.
  static int CompactOutcome(int recordResult, const LUMMathStream& stream);

  // Quantises the four coefficients into codes and signs and builds the value mask (two bits per
  // coefficient: 0 for a code of 2 or more, else the signed count + 2). A missing argument or a
  // coefficient with no signed count (not finite, or 2^31 quanta or more) is reported and gives 1.
  int GetStreamValues(const LUMCompactFunctionImpNode* node, int (*codes)[2], int (*signs)[2],
                      unsigned char& valueMask) const;
  // One node's coefficients. The node's own codes, signs and mask are used when all three are given;
  // A is the previous corner (differences and same flags), B the other corner (same flags). Any
  // array may be null.
  int StreamNodeCompact(const LUMCompactFunctionImpNode* node, const int (*codes)[2], const int (*signs)[2],
                        const unsigned char* valueMask, const int (*codesA)[2], const int (*signsA)[2],
                        const unsigned char (*sameA)[2], const int (*codesB)[2], const int (*signsB)[2],
                        const unsigned char (*sameB)[2], LUMMathStream& stream) const;
  // Reads one node's coefficients; codes and signs, when given, receive what was decoded.
  int UnStreamNodeCompact(LUMCompactFunctionImpNode* node, int (*codes)[2], int (*signs)[2],
                          const unsigned char* valueMask, const int (*codesA)[2], const int (*signsA)[2],
                          const unsigned char (*sameA)[2], const int (*codesB)[2], const int (*signsB)[2],
                          const unsigned char (*sameB)[2], LUMMathStream& stream);
  // A refinement node and its subtree; depth counts the levels below the root slot (0 for the slot's
  // own node), so the node's level is depth + 1, at most kLargestTreeLevels.
  int StreamNodeUCompact(const LUMCompactFunctionImpNodeU* node, LUMMathStream& stream, int depth) const;
  int UnStreamNodeUCompact(LUMCompactFunctionImpNodeU* node, LUMMathStream& stream, int depth);
  int StreamNodeVCompact(const LUMCompactFunctionImpNodeV* node, LUMMathStream& stream, int depth) const;
  int UnStreamNodeVCompact(LUMCompactFunctionImpNodeV* node, LUMMathStream& stream, int depth);
  int StreamNodeUVCompact(const LUMCompactFunctionImpNodeUV* node, LUMMathStream& stream, int depth) const;
  int UnStreamNodeUVCompact(LUMCompactFunctionImpNodeUV* node, LUMMathStream& stream, int depth);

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
