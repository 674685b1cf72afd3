#include "cf/Compiled.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cf {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Box ToBox(const Rect& r) { return {r.xmin, r.xmax, r.ymin, r.ymax}; }

Extremum NoExtremum() { return {nan, nan, nan, nan, false}; }

}  // namespace

double CompiledFunction::operator()(double x, double y) const noexcept { return Answers(x, y) ? (*_Cells)(x, y) : nan; }

Jet CompiledFunction::jet(double x, double y) const noexcept {
  if (!Answers(x, y)) return {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  return _Cells->jet(x, y);
}

void CompiledFunction::evaluate(double x, double y, Derivatives which, double* out) const noexcept {
  if (Answers(x, y)) return _Cells->evaluate(x, y, which, out);
  for (int k = 0; k < kDerivativeCount; ++k) {
    if (which & (1u << k)) out[k] = nan;
  }
}

void CompiledFunction::evaluate_points(const double* xs, const double* ys, std::size_t count,
                                       const OutputArrays& out) const noexcept {
  _Cells->evaluate_points(xs, ys, count, out);
  if (_Outside == Outside::extrapolate) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (_Rect.contains(xs[i], ys[i])) continue;
    for (double* o : out) {
      if (o != nullptr) o[i] = nan;
    }
  }
}

void CompiledFunction::evaluate_grid(const double* xs, std::size_t columns, const double* ys, std::size_t rows,
                                     const OutputArrays& out) const noexcept {
  _Cells->evaluate_grid(xs, columns, ys, rows, out);
  if (_Outside == Outside::extrapolate) return;
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < columns; ++i) {
      if (_Rect.contains(xs[i], ys[j])) continue;
      for (double* o : out) {
        if (o != nullptr) o[j * columns + i] = nan;
      }
    }
  }
}

double CompiledFunction::integrate(const Rect& box) const noexcept {
  return AnswersBox(box) ? _Cells->integrate(ToBox(box)) : nan;
}

Extremum CompiledFunction::maximum(const Rect& box, double tolerance) const {
  return AnswersBox(box) ? _Cells->maximum(ToBox(box), tolerance) : NoExtremum();
}

Extremum CompiledFunction::minimum(const Rect& box, double tolerance) const {
  return AnswersBox(box) ? _Cells->minimum(ToBox(box), tolerance) : NoExtremum();
}

Range CompiledFunction::range(const Rect& box) const noexcept {
  if (!AnswersBox(box)) return {{nan, nan}, {nan, nan}, {nan, nan}};
  return _Cells->range(ToBox(box));
}

Contour CompiledFunction::contour(double level, const ContourOptions& options) const {
  return _Cells->contour(level, options);
}

CompiledFunction CompiledFunction::with_outside(Outside policy) const noexcept {
  CompiledFunction copy = *this;
  copy._Outside = policy;
  return copy;
}

Result<CompiledFunction> compile(const Function& f) {
  try {
    auto cells = std::make_shared<const CompiledCells>(f.root());
    return CompiledFunction(std::move(cells), f.rect(), f.outside());
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  } catch (const std::length_error&) {
    return errc::uncompilable;
  }
}

// Runs of consecutive points handed out by one counter: each point costs about the same, so equal
// runs share the work evenly, and a slow thread holds up the batch by one run at most. A thread
// takes at least kLeastThreadPoints points (about a tenth of a millisecond of work: below that a
// thread costs more to start than it saves), and a small batch is cut into four runs a thread.
void evaluate_points(const CompiledFunction& f, const double* xs, const double* ys, std::size_t count,
                     const OutputArrays& out, unsigned threads) {
  constexpr std::size_t kLargestRunPoints = 8192, kLeastRunPoints = 1024, kLeastThreadPoints = 16384;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(threads, count / kLeastThreadPoints));
  const std::size_t runPoints = std::clamp<std::size_t>(count / (4 * workers), kLeastRunPoints, kLargestRunPoints);
  const std::size_t runs = (count + runPoints - 1) / runPoints;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t run; (run = next.fetch_add(1)) < runs;) {
      const std::size_t first = run * runPoints, size = std::min(runPoints, count - first);
      OutputArrays part{};
      for (int k = 0; k < kDerivativeCount; ++k) part[k] = out[k] != nullptr ? out[k] + first : nullptr;
      f.evaluate_points(xs + first, ys + first, size, part);
    }
  };
  std::vector<std::thread> started;
  for (std::size_t t = 1; t < workers; ++t) {
    try {
      started.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads running and this one take the work left
    }
  }
  work();
  for (std::thread& thread : started) thread.join();
}

}  // namespace cf
