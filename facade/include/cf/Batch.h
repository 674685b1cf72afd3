#pragma once

// Batches of points on several threads. The module evaluates a batch on the caller's thread, in an
// order that follows the trees (CompactFlatFunction.h); these cut a batch into the blocks of that
// order, one per thread when the batch is small, which the threads order in turn and evaluate a
// short run of ordered points at a time, the last blocks' runs shared among all, so that a thread
// slowed by others on its core holds up no more than one run. A batch of a few hundred points per
// thread or fewer is evaluated on fewer threads than asked.
//
//   const cf::FlatFunction flat(f.root());
//   cf::OutputArrays out{};
//   out[static_cast<int>(cf::Derivative::value)] = values.data();
//   cf::evaluate_points(flat, xs.data(), ys.data(), xs.size(), out, 8);
//   std::vector<double> slopes = cf::evaluate_points(f, xs, ys, cf::Derivative::dx);

#include <cstddef>
#include <vector>

#include "CompactFlatFunction.h"
#include "cf/Export.h"
#include "cf/Function.h"

namespace cf {

// The outputs of f at the points (xs[i], ys[i]), i < count, on up to `threads` threads (0: one per
// core), out[k][i] receiving Derivative k for each non-null out[k]; the results are those of f's
// own evaluation, bit for bit. When no further thread can be started, the threads already running
// and the calling one take the work left. Throws std::bad_alloc when the working memory of a block
// cannot be had (the points not yet evaluated then keep what out held).
CF_EXPORT void evaluate_points(const FlatFunction& f, const double* xs, const double* ys, std::size_t count,
                               const OutputArrays& out, unsigned threads = 0);

// The same for a cf::Function, under its Outside policy: with Outside::nan every output of a point
// outside the rectangle is NaN.
CF_EXPORT void evaluate_points(const Function& f, const double* xs, const double* ys, std::size_t count,
                               const OutputArrays& out, unsigned threads = 0);

// One output of f at the points (xs[i], ys[i]), as a vector; xs and ys must be of one size
// (std::invalid_argument otherwise).
CF_EXPORT std::vector<double> evaluate_points(const Function& f, const std::vector<double>& xs,
                                              const std::vector<double>& ys, Derivative which = Derivative::value,
                                              unsigned threads = 0);

}  // namespace cf
