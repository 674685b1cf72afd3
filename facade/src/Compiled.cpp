#include "cf/Compiled.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cf {

CompiledFunction::CompiledFunction(const Function& f) : CompiledCells(f.root(), f.outside() == Outside::nan) {}

CompiledFunction CompiledFunction::with_outside(Outside policy) const {
  CompiledFunction copy = *this;
  copy.set_nan_outside(policy == Outside::nan);
  return copy;
}

Result<CompiledFunction> compile(const Function& f) {
  try {
    return CompiledFunction(f);
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  } catch (const std::length_error& cause) {
    return {errc::uncompilable, cause.what()};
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
