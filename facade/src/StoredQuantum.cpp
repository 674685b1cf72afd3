#include "StoredQuantum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "CompactEnclosure.h"
#include "SlotTable.h"
#include "StoredForms.h"

namespace cf {
namespace {

// The difference's enclosures are taken over a grid of this many cells a side: one enclosure of the
// whole rectangle would add the terms' ranges of every node at once.
constexpr int boundParts = 32;

// Each step down the search takes at least this factor, so that it ends.
constexpr double smallestStep = 0.97;
constexpr int searchSteps = 200;

// A copy of the tree below node, each coefficient c replaced by combine(c, d), d the coefficient in
// the same place of the tree below other, which has the same shape (or, without it, 0).
template <class Node, class Combine>
std::unique_ptr<Node> Combined(const Node* node, const Node* other, const Combine& combine) {
  if (node == nullptr) return nullptr;
  double coefficients[2][2];
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      coefficients[j][i] = combine(node->_Coefficients[j][i], other != nullptr ? other->_Coefficients[j][i] : 0.0);
    }
  }
  auto copy = std::make_unique<Node>(coefficients);
  // Each child is owned by its parent as soon as it is hung, so that a later failure frees it.
  const auto child = [&](auto member) {
    return Combined(node->*member, other != nullptr ? other->*member : nullptr, combine).release();
  };
  lum_slots::ForEachChildMember<Node>([&](auto member) { (*copy).*member = child(member); });
  return copy;
}

// root's trees combined coefficient by coefficient with other's (null: zeros), on a new root of
// root's rectangle with the quantum.
template <class Combine>
std::unique_ptr<LUMCompactFunctionImp> CombinedRoot(const LUMCompactFunctionImp& root,
                                                    const LUMCompactFunctionImp* other, double quantum,
                                                    const Combine& combine) {
  double xMin, xMax, yMin, yMax, unused;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, unused);
  auto copy = std::make_unique<LUMCompactFunctionImp>(xMin, xMax, yMin, yMax, quantum);
  lum_slots::ForEachRootSlotMember([&](auto member) {
    (*copy).*member = Combined(root.*member, other != nullptr ? other->*member : nullptr, combine).release();
  });
  return copy;
}

std::unique_ptr<LUMCompactFunctionImp> Copy(const LUMCompactFunctionImp& root, double quantum) {
  return CombinedRoot(root, nullptr, quantum, [](double c, double) { return c; });
}

// The bound of StoredForm for the tree encoded (root itself, or its rounded copy).
double Bound(const LUMCompactFunctionImp& root, const LUMCompactFunctionImp& encoded) {
  constexpr double unbounded = std::numeric_limits<double>::infinity();
  // The stored form as a reader gets it back; refused when a coefficient has none at this quantum.
  const Result<std::vector<unsigned char>> bytes = EncodeRoot(encoded, Format::bits);
  if (!bytes) {
    if (bytes.error() == errc::out_of_memory) throw std::bad_alloc();
    return unbounded;
  }
  const Result<OwnedRoot> stored = DecodeRoot(bytes->data(), bytes->size());
  if (!stored) {
    if (stored.error() == errc::out_of_memory) throw std::bad_alloc();
    return unbounded;
  }
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  // What quantisation took away from each coefficient: the terms of the difference.
  const std::unique_ptr<LUMCompactFunctionImp> difference =
      CombinedRoot(root, stored->get(), quantum, [](double c, double kept) { return c - kept; });
  if (difference->IsValid() != 1) return unbounded;
  const Interval range = enclose_value(*difference, {xMin, xMax}, {yMin, yMax}, boundParts);
  const double bound = std::max(-range.lower, range.upper);
  return std::isnan(bound) ? unbounded : bound;
}

// root's coefficients moved half a quantum away from zero, so that the writers' truncation rounds
// them to the nearest whole quanta.
std::unique_ptr<LUMCompactFunctionImp> Rounded(const LUMCompactFunctionImp& root, double quantum) {
  const double half = 0.5 * quantum;
  return CombinedRoot(root, nullptr, quantum, [half](double c, double) { return c > 0.0 ? c + half : c - half; });
}

}  // namespace

std::unique_ptr<LUMCompactFunctionImp> WithQuantum(const LUMCompactFunctionImp& root, double quantum) {
  std::unique_ptr<LUMCompactFunctionImp> copy = Copy(root, quantum);
  copy->RefreshIntervalBounds();
  return copy;
}

StoredForm TruncatedForm(const LUMCompactFunctionImp& root) {
  double xMin, xMax, yMin, yMax, quantum;
  root.GetXYMinMaxQuantum(xMin, xMax, yMin, yMax, quantum);
  return {quantum, nullptr, Bound(root, root)};
}

StoredForm CertifiedForm(const LUMCompactFunctionImp& root, double budget) {
  double quantum = budget;
  for (int step = 0; step < searchSteps && quantum > 0.0; ++step) {
    std::unique_ptr<LUMCompactFunctionImp> rounded = Rounded(root, quantum);
    const double bound = Bound(root, *rounded);
    if (bound <= budget) return {quantum, std::move(rounded), bound};
    // A finer quantum only makes more coefficients too long to store.
    if (std::isinf(bound)) break;
    // The bound grows about in proportion to the quantum.
    quantum *= std::min(smallestStep, budget / bound);
  }
  return TruncatedForm(root);
}

}  // namespace cf
