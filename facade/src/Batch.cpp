#include "cf/Batch.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace cf {

namespace {

// Shares smaller than this cost more to hand to a thread than they take to evaluate.
constexpr std::size_t kSmallestShare = 4096;

// The outputs of the points from `begin` on.
OutputArrays From(const OutputArrays& out, std::size_t begin) {
  OutputArrays shifted{};
  for (int k = 0; k < kDerivativeCount; ++k) shifted[k] = out[k] != nullptr ? out[k] + begin : nullptr;
  return shifted;
}

}  // namespace

void evaluate_points(const FlatFunction& f, const double* xs, const double* ys, std::size_t count,
                     const OutputArrays& out, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t shares = std::max<std::size_t>(1, std::min<std::size_t>(threads, count / kSmallestShare));
  const std::size_t share = (count + shares - 1) / std::max<std::size_t>(shares, 1);
  auto evaluateShare = [&](std::size_t begin) {
    const std::size_t size = std::min(share, count - begin);
    f.evaluate_points(xs + begin, ys + begin, size, From(out, begin));
  };
  if (shares <= 1) {
    f.evaluate_points(xs, ys, count, out);
    return;
  }
  // Share 0 is this thread's; the others go to helpers while threads can be had.
  std::vector<std::exception_ptr> failures(shares);
  std::vector<std::thread> helpers;
  helpers.reserve(shares - 1);
  std::size_t next = 1;
  for (; next < shares; ++next) {
    try {
      helpers.emplace_back([&, next] {
        try {
          evaluateShare(next * share);
        } catch (...) {
          failures[next] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  try {
    evaluateShare(0);
    for (std::size_t left = next; left < shares; ++left) evaluateShare(left * share);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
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
