// The exact form of a function: its rectangle, quantum, outside policy and every coefficient as the
// IEEE 754 double it is, so that a copy made from it evaluates bit for bit as the original. Read with
// the rules of the bit file's reader: exact lengths, the depth limit, a usable domain, and finite
// coefficients.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "TreeWalk.h"
#include "cf/Function.h"

namespace cf {
namespace {

constexpr unsigned char exactTag[] = {'C', 'F', 'E', 'X'};
constexpr unsigned char exactVersion = 1;
// The outside policies by their byte.
constexpr Outside policies[] = {Outside::nan, Outside::extrapolate};
// Tag, version and policy; then the five doubles of the domain.
constexpr std::size_t headerBytes = sizeof exactTag + 2;
constexpr std::size_t nodeBytes = 1 + 4 * sizeof(double);

void PutDouble(std::vector<unsigned char>& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(bits >> shift));
}

// A presence byte and, for a node, its four coefficients and its children in slot order.
template <class Node>
void PutNode(std::vector<unsigned char>& out, const Node* node) {
  out.push_back(node != nullptr ? 1 : 0);
  if (node == nullptr) return;
  for (const auto& row : node->_Coefficients) {
    for (double coefficient : row) PutDouble(out, coefficient);
  }
  ForEachChild(*node, [&out](const auto* child) { PutNode(out, child); });
}

// The rectangle, the quantum and the nine trees of root.
void PutRoot(std::vector<unsigned char>& out, const LUMCompactFunctionImp& root) {
  double domain[5];
  root.GetXYMinMaxQuantum(domain[0], domain[1], domain[2], domain[3], domain[4]);
  for (double number : domain) PutDouble(out, number);
  ForEachRootSlot(root, [&out](const auto* node) { PutNode(out, node); });
}

// Reads the exact form front to back; the first failure sticks, and every later read gives 0.
class ExactReader {
 public:
  ExactReader(const unsigned char* data, std::size_t size) : at_(data), end_(data + size) {}

  bool Failed() const { return failure_ != errc::success; }
  errc Failure() const { return failure_; }
  void Fail(errc why) {
    if (!Failed()) failure_ = why;
  }
  bool AtEnd() const { return at_ == end_; }

  unsigned char Byte() {
    if (!Available(1)) return 0;
    return *at_++;
  }
  double Double() {
    if (!Available(sizeof(double))) return 0.0;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof bits; ++i) bits = bits << 8 | *at_++;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  bool Available(std::size_t bytes) {
    if (!Failed() && static_cast<std::size_t>(end_ - at_) < bytes) Fail(errc::truncated);
    return !Failed();
  }

  const unsigned char* at_;
  const unsigned char* end_;
  errc failure_ = errc::success;
};

// A node of the slot's kind at level (1 for a root slot's node) with its subtree, or null for an
// absent one and on failure.
template <class Node>
std::unique_ptr<Node> ReadNode(ExactReader& in, int level) {
  const unsigned char presence = in.Byte();
  if (in.Failed() || presence == 0) return nullptr;
  if (presence != 1) in.Fail(errc::corrupt_data);
  if (level > LUMCompactFunctionImp::kLargestTreeLevels) in.Fail(errc::tree_too_deep);
  if (in.Failed()) return nullptr;
  auto node = std::make_unique<Node>();
  for (auto& row : node->_Coefficients) {
    for (double& coefficient : row) {
      coefficient = in.Double();
      if (!std::isfinite(coefficient)) in.Fail(errc::corrupt_data);
    }
  }
  ForEachChild(*node,
               [&in, level](auto*& child) { child = ReadNode<SlotNode<decltype(child)>>(in, level + 1).release(); });
  if (in.Failed()) return nullptr;
  return node;
}

// The root's rectangle, quantum and nine trees; null on failure.
std::unique_ptr<LUMCompactFunctionImp> ReadRoot(ExactReader& in) {
  double domain[5];
  for (double& number : domain) number = in.Double();
  if (in.Failed()) return nullptr;
  auto root = std::make_unique<LUMCompactFunctionImp>(domain[0], domain[1], domain[2], domain[3], domain[4]);
  if (!root->IsValid()) {
    in.Fail(errc::bad_domain);
    return nullptr;
  }
  FillRootSlots(*root, [&in](auto*& slot) { slot = ReadNode<SlotNode<decltype(slot)>>(in, 1).release(); });
  if (in.Failed()) return nullptr;
  root->RefreshIntervalBounds();
  return root;
}

}  // namespace

Result<std::vector<unsigned char>> Function::to_exact_bytes() const {
  try {
    std::vector<unsigned char> out;
    out.reserve(headerBytes + 5 * sizeof(double) + node_count() * nodeBytes + 64);
    out.insert(out.end(), std::begin(exactTag), std::end(exactTag));
    out.push_back(exactVersion);
    out.push_back(static_cast<unsigned char>(std::find(std::begin(policies), std::end(policies), outside_) -
                                             std::begin(policies)));
    PutRoot(out, *root_);
    out.push_back(stored_ != nullptr ? 1 : 0);
    if (stored_ != nullptr) PutRoot(out, *stored_);
    return out;
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
}

Result<Function> from_exact_bytes(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < sizeof exactTag || std::memcmp(data, exactTag, sizeof exactTag) != 0) {
    return errc::not_exact_form;
  }
  ExactReader in(data + sizeof exactTag, size - sizeof exactTag);
  const unsigned char version = in.Byte();
  if (!in.Failed() && version != exactVersion) return errc::unsupported_version;
  const unsigned char policy = in.Byte();
  if (!in.Failed() && policy >= std::size(policies)) return errc::corrupt_data;
  try {
    std::unique_ptr<LUMCompactFunctionImp> root = ReadRoot(in);
    if (root == nullptr) return in.Failure();
    // The tree the stored forms encode, when it is not the root itself (an approximation's).
    const unsigned char storedTree = in.Byte();
    std::unique_ptr<LUMCompactFunctionImp> stored;
    if (!in.Failed() && storedTree > 1) in.Fail(errc::corrupt_data);
    if (!in.Failed() && storedTree == 1) stored = ReadRoot(in);
    if (!in.Failed() && !in.AtEnd()) in.Fail(errc::trailing_data);
    if (in.Failed()) return in.Failure();
    Result<Function> function = adopt(std::move(root));
    if (!function) return function.error();
    function->stored_ = std::move(stored);
    return function->with_outside(policies[policy]);
  } catch (const std::bad_alloc&) {
    return errc::out_of_memory;
  }
}

}  // namespace cf
