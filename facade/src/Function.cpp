/*
 * Answers point, box and grid queries on a function held as a shared, read-only tree, and turns
 * such trees into bytes and back. Reading runs from load through from_bytes and the decoder to
 * adopt, which checks the tree and hands its ownership to a shared platform object; saving runs
 * the other way through to_bytes. Copies of a Function share one tree and differ at most in their
 * outside policy, which the queries apply before or after passing the work on to the tree. A
 * separate stored tree, when there is one, is what gets encoded, while evaluation keeps using the
 * root.
 */
#include "cf/Function.h"

#include <new>

#include "CompactFileIO.h"
#include "CompactFlatFunction.h"
#include "LUMCompactFunction.h"
#include "LUMCompactFunctionImp.h"
#include "LUMMathInterval.h"
#include "StoredForms.h"
#include "TreeWalk.h"
#include "cf/Approximation.h"

namespace cf {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr Interval nanInterval{nan, nan};

// True when no coefficient in the subtree is NaN or infinite; an absent node counts as finite,
// which ends the recursion.
template <class Node>
bool FiniteTree(const Node* node) {
  if (node == nullptr) return true;
  for (const auto& row : node->_Coefficients) {
    for (double coefficient : row) {
      if (!std::isfinite(coefficient)) return false;
    }
  }
  bool finite = true;
  // The && short-circuits, so once one child fails its later siblings are not walked.
  ForEachChild(*node, [&finite](const auto* child) { finite = finite && FiniteTree(child); });
  return finite;
}

Interval FromPlatform(const LUMMathInterval& interval) { return {interval._Low, interval._High}; }

}  // namespace

// Needs a non-null root. The rectangle is copied out once so that containment tests need not ask
// the tree; the quantum comes along only because the call yields all five numbers.
Function::Function(std::shared_ptr<const LUMCompactFunctionImp> root, const LUMCompactFunction* platform)
    : root_(std::move(root)), platform_(platform) {
  double quantum = 0.0;
  root_->GetXYMinMaxQuantum(rect_.xmin, rect_.xmax, rect_.ymin, rect_.ymax, quantum);
}

Jet Function::jet(double x, double y) const noexcept {
  if (!Answers(x, y)) return {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  return cf::jet(*root_, x, y);
}

// Under the nan policy a box that leaves the rectangle even partly gets NaN in all six intervals;
// it is not clipped to the part inside.
BoxEstimate Function::box_estimate(const Rect& box) const noexcept {
  if (outside_ == Outside::nan && !rect_.contains(box)) {
    return {nanInterval, nanInterval, nanInterval, nanInterval, nanInterval, nanInterval};
  }
  LUMMathInterval bounds[6];
  root_->Eval(LUMMathInterval(box.xmin, box.xmax), LUMMathInterval(box.ymin, box.ymax), 0x70, &bounds[0], &bounds[1],
              &bounds[2], &bounds[3], &bounds[4], &bounds[5]);
  return {FromPlatform(bounds[0]), FromPlatform(bounds[1]), FromPlatform(bounds[2]),
          FromPlatform(bounds[3]), FromPlatform(bounds[4]), FromPlatform(bounds[5])};
}

Enclosure Function::enclose(const Rect& box) const noexcept {
  if (outside_ == Outside::nan && !rect_.contains(box)) {
    Enclosure e;
    for (Interval Enclosure::*output : kEnclosedOutputs) e.*output = nanInterval;
    // The rounding terms become NaN too, so no part of the result reads as a usable bound.
    for (double& r : e.rounding) r = nan;
    return e;
  }
  return cf::enclose(*root_, {box.xmin, box.xmax}, {box.ymin, box.ymax});
}

// A box not wholly inside under the nan policy is answered unknown at once, without searching the
// tree.
SignTest Function::is_above(const Rect& box, double c, int depth) const noexcept {
  if (outside_ == Outside::nan && !rect_.contains(box)) return {Answer::unknown, 0.0, 0.0};
  return cf::is_above(*root_, {box.xmin, box.xmax}, {box.ymin, box.ymax}, c, depth);
}

SignTest Function::is_below(const Rect& box, double c, int depth) const noexcept {
  if (outside_ == Outside::nan && !rect_.contains(box)) return {Answer::unknown, 0.0, 0.0};
  return cf::is_below(*root_, {box.xmin, box.xmax}, {box.ymin, box.ymax}, c, depth);
}

double Function::quantum() const noexcept {
  double xMin, xMax, yMin, yMax, quantum;
  root_->GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  return quantum;
}

std::size_t Function::node_count() const noexcept { return CountAllNodes(*root_); }

// Results lie row by row: with 4 columns, the point at column 1 of row 2 is element 2 * 4 + 1 = 9.
// A null output array is skipped.
void Function::evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                             const std::array<double*, kDerivativeCount>& out) const {
  FlatFunction(*root_).evaluate_grid(xs, columns, ys, rows, out);
  // FlatFunction is given the tree but not the policy, so points outside are evaluated like the
  // others and then overwritten with NaN here.
  if (outside_ == Outside::nan) {
    for (std::size_t j = 0; j < rows; ++j) {
      for (std::size_t i = 0; i < columns; ++i) {
        if (rect_.contains(xs[i], ys[j])) continue;
        for (double* o : out) {
          if (o != nullptr) o[j * columns + i] = nan;
        }
      }
    }
  }
}

std::vector<double> Function::evaluate_grid(const std::vector<double>& xs, const std::vector<double>& ys,
                                            Derivative which) const {
  std::vector<double> values(xs.size() * ys.size());
  OutputArrays out{};
  // The enumerator's number is the slot of its output array; the other slots stay null, so just
  // this derivative is written.
  out[static_cast<std::size_t>(which)] = values.data();
  evaluate_grid(xs.data(), xs.size(), ys.data(), ys.size(), out);
  return values;
}

Function Function::with_outside(Outside policy) const noexcept {
  Function copy = *this;
  copy.outside_ = policy;
  return copy;
}

std::shared_ptr<const LUMMathFunctionXY> Function::platform_function() const noexcept {
  // Shares ownership with root_ but points at the platform object, so the result stays usable
  // after this Function is gone.
  return std::shared_ptr<const LUMMathFunctionXY>(root_, platform_);
}

// Encodes the stored tree in preference to the root, so the bytes can describe a different tree
// from the one evaluated.
Result<std::vector<unsigned char>> Function::to_bytes(Format format) const {
  return EncodeRoot(stored_ != nullptr ? *stored_ : *root_, format);
}

Result<void> Function::save(const std::string& path, Format format) const {
  // Encoding finishes before the path is touched, so a failure here leaves an existing file as it
  // was.
  const Result<std::vector<unsigned char>> bytes = to_bytes(format);
  if (!bytes) return {bytes.error(), bytes.detail()};
  const std::error_code failure = write_file_atomically(path, bytes->data(), bytes->size());
  if (failure) return failure;
  return {};
}

Result<Function> approximate(const LUMMathFunctionXY& f, const Rect& rect, double tolerance) {
  return approximate(f, rect, tolerance, ApproxOptions()).function;
}

Result<Function> load(const std::string& path) {
  std::vector<unsigned char> bytes;
  const std::error_code failure = read_file(path, largest_stored_file_bytes, bytes);
  if (failure) return failure;
  return from_bytes(bytes);
}

Result<Function> from_bytes(const unsigned char* data, std::size_t size) {
  Result<OwnedRoot> root = DecodeRoot(data, size);
  if (!root) return {root.error(), root.detail()};
  return adopt(std::move(*root));
}

// Takes ownership of the tree. A null, invalid or non-finite one is refused with invalid_function
// and freed with the argument.
Result<Function> adopt(std::unique_ptr<LUMCompactFunctionImp> root) {
  if (root == nullptr || !root->IsValid()) return errc::invalid_function;
  bool finite = true;
  ForEachRootSlot(*root, [&finite](const auto* node) { finite = finite && FiniteTree(node); });
  if (!finite) return errc::invalid_function;
  try {
    // One function object of the platform holds the root's owner count for as long as any copy of
    // the tree is alive, so that the count never changes meanwhile; the shared pointer keeps the
    // function object alive and points at the root it holds.
    auto* owner = new LUMCompactFunction(root.get());
    // Released only once the platform object exists: had its allocation thrown, the unique pointer
    // would still free the tree. If the next line cannot allocate, shared_ptr itself deletes
    // owner.
    root.release();
    const std::shared_ptr<const LUMCompactFunction> platform(owner);
    return Function(std::shared_ptr<const LUMCompactFunctionImp>(platform, platform->GetImp()), platform.get());
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
}

// The branch is picked at compile time: A = 2, B = 1 compiles to the EvalThirdDerivX2Y call alone.
template <int A, int B>
double Function::derivative(double x, double y) const noexcept {
  static_assert(A >= 0 && B >= 0 && A + B <= 3, "derivatives are defined up to order three");
  if (!Answers(x, y)) return std::numeric_limits<double>::quiet_NaN();
  const LUMCompactFunctionImp& f = *root_;
  if constexpr (A == 0 && B == 0) return f.Eval(x, y);
  if constexpr (A == 1 && B == 0) return f.EvalFirstDerivX(x, y);
  if constexpr (A == 0 && B == 1) return f.EvalFirstDerivY(x, y);
  if constexpr (A == 2 && B == 0) return f.EvalSecondDerivX2(x, y);
  if constexpr (A == 1 && B == 1) return f.EvalSecondDerivXY(x, y);
  if constexpr (A == 0 && B == 2) return f.EvalSecondDerivY2(x, y);
  if constexpr (A == 3 && B == 0) return f.EvalThirdDerivX3(x, y);
  if constexpr (A == 2 && B == 1) return f.EvalThirdDerivX2Y(x, y);
  if constexpr (A == 1 && B == 2) return f.EvalThirdDerivXY2(x, y);
  if constexpr (A == 0 && B == 3) return f.EvalThirdDerivY3(x, y);
}

// The template's body is visible only in this source file, so callers elsewhere link against these
// ten instantiations, one for each pair with A + B at most 3.
template double Function::derivative<0, 0>(double, double) const noexcept;
template double Function::derivative<1, 0>(double, double) const noexcept;
template double Function::derivative<0, 1>(double, double) const noexcept;
template double Function::derivative<2, 0>(double, double) const noexcept;
template double Function::derivative<1, 1>(double, double) const noexcept;
template double Function::derivative<0, 2>(double, double) const noexcept;
template double Function::derivative<3, 0>(double, double) const noexcept;
template double Function::derivative<2, 1>(double, double) const noexcept;
template double Function::derivative<1, 2>(double, double) const noexcept;
template double Function::derivative<0, 3>(double, double) const noexcept;

}  // namespace cf
