#include "cf/Batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

namespace cf {

namespace {

// A batch is cut into chunks that threads take one after another as they finish the last, so that a
// thread slowed by others on its core takes fewer chunks instead of delaying the whole batch. A chunk
// is one block of the flat form's tree order, so that the threads evaluate the points in the order
// one thread would; a million points give each of eight threads two chunks.
constexpr std::size_t kChunkPoints = FlatFunction::kOrderedPoints;

// The outputs of the points from `begin` on.
OutputArrays From(const OutputArrays& out, std::size_t begin) {
  OutputArrays shifted{};
  for (int k = 0; k < kDerivativeCount; ++k) shifted[k] = out[k] != nullptr ? out[k] + begin : nullptr;
  return shifted;
}

// The chunks of one batch, handed out in turn; the first failure stops the handing out.
class Chunks {
 public:
  Chunks(const FlatFunction& f, const double* xs, const double* ys, std::size_t count, const OutputArrays& out)
      : _F(f), _Xs(xs), _Ys(ys), _Count(count), _Out(out), _Total((count + kChunkPoints - 1) / kChunkPoints) {}

  std::size_t Total() const { return _Total; }

  // Evaluates chunks until none is left or one has failed; a failure is kept for Rethrow.
  void Work() noexcept {
    try {
      for (std::size_t chunk = _Next++; chunk < _Total && !_Failed; chunk = _Next++) {
        const std::size_t begin = chunk * kChunkPoints;
        _F.evaluate_points(_Xs + begin, _Ys + begin, std::min(kChunkPoints, _Count - begin), From(_Out, begin));
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  void Rethrow() const {
    if (_Failure) std::rethrow_exception(_Failure);
  }

 private:
  void Fail(std::exception_ptr failure) noexcept {
    if (!_Failed.exchange(true)) _Failure = failure;
  }

  const FlatFunction& _F;
  const double* _Xs;
  const double* _Ys;
  std::size_t _Count;
  const OutputArrays& _Out;
  std::size_t _Total;
  std::atomic<std::size_t> _Next{0};
  std::atomic<bool> _Failed{false};
  std::exception_ptr _Failure;
};

}  // namespace

void evaluate_points(const FlatFunction& f, const double* xs, const double* ys, std::size_t count,
                     const OutputArrays& out, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  Chunks chunks(f, xs, ys, count, out);
  const std::size_t workers = std::min<std::size_t>(threads, chunks.Total());
  if (workers <= 1) {
    f.evaluate_points(xs, ys, count, out);
    return;
  }
  // The calling thread works too; helpers are started while threads can be had.
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);
  try {
    while (helpers.size() + 1 < workers) helpers.emplace_back([&chunks] { chunks.Work(); });
  } catch (...) {
    // No further thread: those started and this one take the remaining chunks.
  }
  chunks.Work();
  for (std::thread& helper : helpers) helper.join();
  chunks.Rethrow();
}

void evaluate_points(const Function& f, const double* xs, const double* ys, std::size_t count,
                     const OutputArrays& out, unsigned threads) {
  evaluate_points(FlatFunction(f.root()), xs, ys, count, out, threads);
  if (f.outside() != Outside::nan) return;
  const Rect rect = f.rect();
  for (std::size_t i = 0; i < count; ++i) {
    if (rect.contains(xs[i], ys[i])) continue;
    for (double* o : out) {
      if (o != nullptr) o[i] = std::numeric_limits<double>::quiet_NaN();
    }
  }
}

}  // namespace cf
