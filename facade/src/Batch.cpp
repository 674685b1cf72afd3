#include "cf/Batch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cf {

namespace {

// A batch is cut into blocks of the flat form's tree order, so that the threads evaluate the points in
// the order one thread would. A thread orders a block and evaluates it a run of ordered points at a
// time; once no block is left to order, the threads take the runs left in others' blocks. Cores of a
// shared machine do not all run at one speed, and a thread that ends up slower then holds up the
// batch by no more than one run instead of a whole block.
//
// A batch of less than a full block per thread is cut into one block per thread instead, each
// ordered by the thread that takes it. The points of a smaller block lie further apart in tree order
// and cost more each, but fewer and larger blocks cost more still: the other threads wait while one
// orders, and evaluate its block out of another core's cache. A block has at least kLeastBlockPoints
// points, so that a small batch starts fewer threads than asked: below that a thread costs more to
// start than it saves. A small block's runs are a quarter of it, so that the work is still shared.
constexpr std::size_t kLargestBlockPoints = FlatFunction::kOrderedPoints;
constexpr std::size_t kLeastBlockPoints = 512;
constexpr std::size_t kRunPoints = 4096;
constexpr std::size_t kLeastRunPoints = 256;

std::size_t Ceiling(std::size_t count, std::size_t part) { return (count + part - 1) / part; }

std::size_t RunPoints(std::size_t blockPoints) {
  return std::min(kRunPoints, std::max(kLeastRunPoints, blockPoints / 4));
}

// One block's ordering and the runs of it taken and still being evaluated.
struct Block {
  std::unique_ptr<OrderedBlock> points;
  std::size_t runs = 0;
  std::size_t taken = 0;
  std::size_t unfinished = 0;

  bool HasRuns() const { return taken < runs; }
  bool Free() const { return unfinished == 0; }
};

// The work of one batch, handed out under one lock; the first failure stops the handing out.
class Schedule {
 public:
  Schedule(const FlatFunction& f, const double* xs, const double* ys, std::size_t count, const OutputArrays& out,
           std::size_t blockPoints)
      : f_(f),
        xs_(xs),
        ys_(ys),
        count_(count),
        out_(out),
        blockPoints_(blockPoints),
        runPoints_(RunPoints(blockPoints)),
        blocks_(Ceiling(count, blockPoints)) {}

  // Orders blocks and evaluates runs until none is left or one has failed; a failure is kept for
  // Rethrow. A thread keeps to the block it ordered while that has runs, since the block is still in
  // its cache.
  void Work() noexcept {
    Block* own = nullptr;
    std::unique_lock<std::mutex> lock(lock_);
    while (!failure_) {
      if (own == nullptr || !own->HasRuns()) own = nextBlock_ < blocks_ ? OrderNext(lock) : Busiest();
      if (own != nullptr) {
        Evaluate(*own, lock);
      } else if (ordering_ == 0) {
        return;
      } else {
        ordered_.wait(lock);
      }
    }
  }

  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // Orders the next block into working memory that no run uses any more; null after a failure.
  Block* OrderNext(std::unique_lock<std::mutex>& lock) {
    const std::size_t first = nextBlock_++ * blockPoints_;
    const std::size_t size = std::min(blockPoints_, count_ - first);
    Block* block = nullptr;
    ++ordering_;
    try {
      block = FreeBlock();
      lock.unlock();
      if (!block->points) block->points = std::make_unique<OrderedBlock>(f_, out_, blockPoints_);
      block->points->order(xs_, ys_, first, size);
      lock.lock();
      block->runs = Ceiling(size, runPoints_);
      block->taken = 0;
      block->unfinished = block->runs;
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failure_ = std::current_exception();
      if (block != nullptr) block->unfinished = 0;
      block = nullptr;
    }
    --ordering_;
    ordered_.notify_all();
    return block;
  }

  // A block whose runs are all finished, or a new one; marked in use until its runs are.
  Block* FreeBlock() {
    for (Block& block : memory_) {
      if (block.Free()) {
        block.unfinished = 1;
        return &block;
      }
    }
    memory_.emplace_back();
    memory_.back().unfinished = 1;
    return &memory_.back();
  }

  // The block with the most runs not yet taken, null when there is none.
  Block* Busiest() {
    Block* busiest = nullptr;
    for (Block& block : memory_) {
      if (block.HasRuns() && (busiest == nullptr || block.runs - block.taken > busiest->runs - busiest->taken)) {
        busiest = &block;
      }
    }
    return busiest;
  }

  void Evaluate(Block& block, std::unique_lock<std::mutex>& lock) {
    const std::size_t begin = block.taken++ * runPoints_;
    const std::size_t end = std::min(begin + runPoints_, block.points->size());
    lock.unlock();
    block.points->evaluate(begin, end);
    lock.lock();
    --block.unfinished;
  }

  const FlatFunction& f_;
  const double* xs_;
  const double* ys_;
  std::size_t count_;
  const OutputArrays& out_;
  std::size_t blockPoints_;
  std::size_t runPoints_;
  std::size_t blocks_;
  std::mutex lock_;
  // Signalled when a block has been ordered, or has failed to be.
  std::condition_variable ordered_;
  std::size_t nextBlock_ = 0;
  std::size_t ordering_ = 0;
  // Working memory of the blocks being evaluated; a list, so that a block stays where it is while
  // others are added.
  std::list<Block> memory_;
  std::exception_ptr failure_;
};

}  // namespace

void evaluate_points(const FlatFunction& f, const double* xs, const double* ys, std::size_t count,
                     const OutputArrays& out, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(threads, Ceiling(count, kLeastBlockPoints));
  if (workers <= 1) {
    f.evaluate_points(xs, ys, count, out);
    return;
  }
  // As many blocks as threads when the batch has less than a full block per thread.
  Schedule schedule(f, xs, ys, count, out, std::min(kLargestBlockPoints, Ceiling(count, workers)));
  // The calling thread works too; helpers are started while threads can be had.
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);
  try {
    while (helpers.size() + 1 < workers) helpers.emplace_back([&schedule] { schedule.Work(); });
  } catch (...) {
    // No further thread: those started and this one take the remaining work.
  }
  schedule.Work();
  for (std::thread& helper : helpers) helper.join();
  schedule.Rethrow();
}

void evaluate_points(const Function& f, const double* xs, const double* ys, std::size_t count, const OutputArrays& out,
                     unsigned threads) {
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

std::vector<double> evaluate_points(const Function& f, const std::vector<double>& xs, const std::vector<double>& ys,
                                    Derivative which, unsigned threads) {
  if (xs.size() != ys.size()) throw std::invalid_argument("evaluate_points needs as many ys as xs");
  std::vector<double> values(xs.size());
  OutputArrays out{};
  out[static_cast<std::size_t>(which)] = values.data();
  evaluate_points(f, xs.data(), ys.data(), xs.size(), out, threads);
  return values;
}

}  // namespace cf
