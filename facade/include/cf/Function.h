#pragma once

// The CompactFunction facade: a compact function as a value, with failures as codes.
//
//   cf::Result<cf::Function> f = cf::approximate(myFunction, {-1, 1, 0, 1}, 2e-3);
//   if (!f) return report(f.error().message());
//   double z = (*f)(0.3, 0.4);
//   cf::Result<void> saved = f->save("f.cfb", cf::Format::bits);
//
// Threads. A cf::Function only reads its tree after creation, and copies share it by an atomic
// count (std::shared_ptr): any number of threads may evaluate, copy, assign and destroy copies of
// one cf::Function at the same time, each thread using its own copies; one cf::Function object is,
// like any standard value, not written by one thread while another uses it. platform_function()
// gives the same guarantees for its std::shared_ptr. The fixed classes do not: the owner count of
// LUMCompactFunctionImp is a plain int, so LUMCompactFunction objects sharing a root are created,
// copied and destroyed on one thread at a time; copy the std::shared_ptr of platform_function()
// instead of the LUMCompactFunction it points to. approximate() runs on the caller's thread and calls
// the host function there only; approximations of different functions may run at the same time.
// load() and save() on distinct paths may run at the same time; save() on one path from several
// threads or processes leaves the last complete file there, and load() meanwhile reads a complete
// file, old or new.

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CompactEnclosure.h"
#include "CompactEvaluation.h"
#include "CompactFormat.h"
#include "CompactRect.h"
#include "cf/Error.h"
#include "cf/Export.h"
#include "cf/Result.h"

// The module's classes, complete in LUMCompactFunctionImp.h and LUMCompactFunction.h: this header
// names them only, so that including it brings in none of the platform's headers or macros.
class LUMCompactFunctionImp;
class LUMCompactFunction;
class LUMMathFunctionXY;

namespace cf {

struct Approximation;
struct ApproxOptions;

// What evaluation answers at a point outside the rectangle.
enum class Outside {
  nan,          // a quiet NaN for every output (the default)
  extrapolate,  // what the terms give there: their cubic pieces continued, no smooth extension
};

// cf::Jet, the value and every partial derivative up to order three at one point, comes from the
// module (CompactEvaluation.h), which computes all ten in one descent.

// cf::Interval, cf::Enclosure and cf::SignTest come from the module (CompactEnclosure.h).

// Bounds over a box estimated from a second-order expansion about its centre with the ranges of the
// second derivatives sampled once over the whole rectangle: close and cheap, but not guaranteed to
// enclose every value. The second-derivative ranges are those of the whole rectangle.
struct BoxEstimate {
  Interval value;
  Interval dx;
  Interval dy;
  Interval dxx;
  Interval dxy;
  Interval dyy;
};

// A valid compact function, shared and immutable: copies are cheap and share one tree. Created only
// by approximate, load, from_bytes and adopt, so that it always holds a valid function.
class CF_EXPORT Function {
 public:
  // f and its partial derivative of orders (A, B) in (x, y), A + B at most 3 (see below).
  double operator()(double x, double y) const noexcept { return derivative<0, 0>(x, y); }
  template <int A, int B>
  double derivative(double x, double y) const noexcept;
  Jet jet(double x, double y) const noexcept;
  // Under Outside::nan a box that is not within the rectangle, or whose bounds are out of order or NaN,
  // gives NaN bounds.
  BoxEstimate box_estimate(const Rect& box) const noexcept;
  // Guaranteed bounds over the box of the value and every derivative up to order three: they hold
  // every value operator(), derivative and jet() return at points of the box, their rounding
  // included (see CompactEnclosure.h). Under Outside::nan a box that is not within the rectangle, or
  // whose bounds are out of order or NaN, gives NaN bounds; under Outside::extrapolate the bounds hold
  // the continued terms outside.
  Enclosure enclose(const Rect& box) const noexcept;
  // Is f > c (is_above) or f < c (is_below) at every point of the box? yes, no (with a point of the
  // box that shows it) or unknown after splitting the box down to depth levels (at most
  // cf::kDeepestSignTest) or after cf::kSignTestBoxBudget boxes. Under Outside::nan a box that is not
  // within the rectangle answers unknown.
  SignTest is_above(const Rect& box, double c, int depth) const noexcept;
  SignTest is_below(const Rect& box, double c, int depth) const noexcept;

  // The grid of the points (xs[i], ys[j]), i < columns, j < rows: out[k][j * columns + i] receives
  // Derivative k for each non-null out[k], bit for bit what the point evaluation gives, under the
  // Outside policy. Throws std::bad_alloc when the tree's evaluation copy cannot be made.
  // (out is a cf::OutputArrays of CompactFlatFunction.h.)
  void evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                     const std::array<double*, kDerivativeCount>& out) const;
  // The same for one output, as a vector of xs.size() * ys.size() values, rows of ys.
  std::vector<double> evaluate_grid(const std::vector<double>& xs, const std::vector<double>& ys,
                                    Derivative which = Derivative::value) const;

  Rect rect() const noexcept { return rect_; }
  // The step in which coefficients are stored (see cf/Approximation.h); a stored form keeps it.
  double quantum() const noexcept;
  // The nodes of the tree, corners included.
  std::size_t node_count() const noexcept;

  Outside outside() const noexcept { return outside_; }
  // A copy sharing the tree that answers points outside the rectangle by policy.
  Function with_outside(Outside policy) const noexcept;

  // Replaces the file at path as a whole, so that a reader never sees a part ("-" writes to the
  // standard output). A function that the form cannot hold, a format outside cf::Format and a path
  // with a NUL character are refused before anything is written.
  Result<void> save(const std::string& path, Format format) const;
  Result<std::vector<unsigned char>> to_bytes(Format format) const;
  // The exact form, for copies between processes (Python's pickles): the rectangle, the quantum, the
  // outside policy and every coefficient as the double it is, so that from_exact_bytes gives a
  // function that evaluates bit for bit as this one, also one fresh from approximate, whose
  // coefficients the stored formats round to whole quanta. Not a file format: docs/formats.md.
  Result<std::vector<unsigned char>> to_exact_bytes() const;

  // The function for the host platform's interfaces, sharing the tree.
  std::shared_ptr<const LUMMathFunctionXY> platform_function() const noexcept;
  // The root itself, for the fixed classes' interfaces (the dump, the stream formats).
  const LUMCompactFunctionImp& root() const noexcept { return *root_; }

 private:
  friend Result<Function> adopt(std::unique_ptr<LUMCompactFunctionImp> root);
  // Gives a copy the tree its stored forms encode.
  friend Result<Function> from_exact_bytes(const unsigned char* data, std::size_t size);
  // Gives an approximation the tree its stored forms encode.
  friend Approximation approximate(const LUMMathFunctionXY& f, const Rect& rect, double tolerance,
                                   const ApproxOptions& options);
  Function(std::shared_ptr<const LUMCompactFunctionImp> root, const LUMCompactFunction* platform);

  bool Answers(double x, double y) const noexcept { return outside_ == Outside::extrapolate || rect_.contains(x, y); }

  std::shared_ptr<const LUMCompactFunctionImp> root_;
  // The platform's function object holding the root's one owner count; lives as long as root_.
  const LUMCompactFunction* platform_;
  Rect rect_;
  Outside outside_ = Outside::nan;
  // The tree save and to_bytes encode, when not root_ itself: an approximation's coefficients
  // rounded for its stored quantum (cf/Approximation.h).
  std::shared_ptr<const LUMCompactFunctionImp> stored_;
};

// Approximates f on rect to within tolerance: f is sampled with its value, first derivatives and
// cross derivative, on the caller's thread. Refused: an unusable rectangle or tolerance, derivatives
// that f's differences refute, a sample that is not finite, a coefficient no stored form holds, a
// lack of memory, the default limits of cf::ApproxOptions; an exception thrown by f reaches the
// caller, with nothing leaked. The function's stored forms meet the tolerance where the error
// measured on a check grid leaves room for them (cf/Approximation.h: the options, the report and
// the quantum of the stored form).
CF_EXPORT Result<Function> approximate(const LUMMathFunctionXY& f, const Rect& rect, double tolerance);
// Reads the function stored at path in either format ("-" for the standard input, pipes and FIFOs
// too, up to cf::largest_stored_file_bytes); the file's tag tells which. A path with a NUL character
// is refused.
CF_EXPORT Result<Function> load(const std::string& path);
// Reads a function stored in either format from size bytes at data; their tag tells which.
CF_EXPORT Result<Function> from_bytes(const unsigned char* data, std::size_t size);
inline Result<Function> from_bytes(const std::vector<unsigned char>& bytes) {
  return from_bytes(bytes.data(), bytes.size());
}
// Reads the exact form that to_exact_bytes gives, with the rules of the stored formats' readers: the
// exact length, at most 65 levels, a usable domain and finite coefficients.
CF_EXPORT Result<Function> from_exact_bytes(const unsigned char* data, std::size_t size);
// Takes over a root built by hand (its tree complete and its interval bounds refreshed); refuses a
// null or invalid one, and one with a coefficient that is not finite (a NaN or an infinity would
// reach every value near its node).
CF_EXPORT Result<Function> adopt(std::unique_ptr<LUMCompactFunctionImp> root);

// The ten derivatives, A + B at most 3, are compiled in the library: no other order links.
extern template double Function::derivative<0, 0>(double, double) const noexcept;
extern template double Function::derivative<1, 0>(double, double) const noexcept;
extern template double Function::derivative<0, 1>(double, double) const noexcept;
extern template double Function::derivative<2, 0>(double, double) const noexcept;
extern template double Function::derivative<1, 1>(double, double) const noexcept;
extern template double Function::derivative<0, 2>(double, double) const noexcept;
extern template double Function::derivative<3, 0>(double, double) const noexcept;
extern template double Function::derivative<2, 1>(double, double) const noexcept;
extern template double Function::derivative<1, 2>(double, double) const noexcept;
extern template double Function::derivative<0, 3>(double, double) const noexcept;

}  // namespace cf
