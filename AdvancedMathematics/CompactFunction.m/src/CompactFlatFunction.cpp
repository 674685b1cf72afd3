/*
 * Copies the linked trees of a compact function into one contiguous node array joined by 32-bit
 * links, then evaluates the function from that copy. The constructor counts the nodes, appends the
 * tree of each root slot through Flattener, and takes over the root's domain and validity. The
 * three evaluators read only these members, so the root is not consulted again, and they share one
 * descent whose template mask selects the outputs.
 */
#include "CompactFlatFunction.h"

#include <stdexcept>
#include <utility>

#include "FlatTreeDescent.h"
#include "JetOutputs.h"
#include "PointerTreeDescent.h"
#include "SlotTable.h"

namespace cf {

namespace {

// Appends a tree depth first, each node before its children, so that a descent moves forward
// through the array. Returns the link to the tree's top node.
class Flattener {
 public:
  using Node = lum_descent::FlatAccess::Node;

  explicit Flattener(std::vector<Node>& nodes) : _Nodes(nodes) {}

  template <class TreeNode>
  std::uint32_t Append(const TreeNode* node) {
    if (node == nullptr) return lum_descent::FlatAccess::kNoNode;
    // The node's place is fixed before its children are appended: in an empty array the top node
    // gets 0, its first child 1, and the second child follows the first one's whole subtree.
    const std::size_t index = _Nodes.size();
    Node flat;
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) flat.coefficients[j][i] = node->_Coefficients[j][i];
    }
    // Links that AppendChildren does not set must already read as empty.
    for (std::uint32_t& child : flat.children) child = lum_descent::FlatAccess::kNoNode;
    _Nodes.push_back(flat);
    AppendChildren(index, node);
    return lum_descent::FlatAccess::LinkOf(index);
  }

 private:
  template <class TreeNode>
  void AppendChildren(std::size_t index, const TreeNode* node) {
    int slot = 0;
    // The slot number advances for a null child too, so a link's position follows the visiting
    // order.
    lum_slots::ForEachChild(*node, [&](const auto* child) { SetChild(index, slot++, child); });
  }
  // The child's link is taken before it is stored: appending may move the array.
  template <class Child>
  void SetChild(std::size_t index, int slot, const Child* child) {
    const std::uint32_t childLink = Append(child);
    _Nodes[index].children[slot] = childLink;
  }

  std::vector<Node>& _Nodes;
};

template <unsigned Mask>
lum_descent::Sums<Mask> Evaluate(const FlatFunction& f, double x, double y) {
  return lum_descent::EvaluateInBestLayout<Mask>(lum_descent::FlatAccess::Tree(f), lum_descent::FlatAccess::Slots(f),
                                                 lum_descent::FlatAccess::DomainOf(f), x, y);
}

}  // namespace

FlatFunction::FlatFunction(const LUMCompactFunctionImp& root) {
  const std::size_t count = lum_slots::CountAllNodes(root);
  // Checked before reserve, so an oversized tree is refused before node memory is requested.
  if (!lum_descent::FlatAccess::LinksReach(count)) {
    throw std::length_error("cf::FlatFunction: more nodes than 32-bit links reach");
  }
  _Nodes.reserve(count);
  Flattener flattener(_Nodes);
  std::uint32_t* slot = _Slots;
  // All trees share one array; an empty root slot stores kNoNode.
  lum_slots::ForEachRootSlot(root, [&](const auto* node) { *slot++ = flattener.Append(node); });
  const lum_descent::Domain domain = LUMCompactFunctionImpEvaluation::DomainOf(root);
  _XMin = domain.xMin;
  _YMin = domain.yMin;
  _InvDeltaX = domain.invDeltaX;
  _InvDeltaY = domain.invDeltaY;
  _Valid = LUMCompactFunctionImpEvaluation::IsValid(root);
}

// Links are positions in _Nodes, not addresses, so a memberwise copy keeps them correct.
FlatFunction::FlatFunction(const FlatFunction& other) = default;
FlatFunction::FlatFunction(FlatFunction&& other) noexcept = default;
FlatFunction& FlatFunction::operator=(const FlatFunction& other) = default;
FlatFunction& FlatFunction::operator=(FlatFunction&& other) noexcept = default;
FlatFunction::~FlatFunction() = default;

double FlatFunction::operator()(double x, double y) const noexcept {
  if (!_Valid) return 0.0;
  return Evaluate<lum_descent::kValueOutputs>(*this, x, y).Get(0);
}

Jet FlatFunction::jet(double x, double y) const noexcept {
  if (!_Valid) return Jet{};
  return JetOf(Evaluate<lum_descent::kAllOutputs>(*this, x, y));
}

void FlatFunction::evaluate(double x, double y, Derivatives which, double* out) const noexcept {
  // The mask arrives as a type, which makes its value usable as a template argument.
  lum_descent::EvaluateSelected(_Valid, which, out,
                                [&](auto mask) { return Evaluate<decltype(mask)::value>(*this, x, y); });
}

}  // namespace cf
