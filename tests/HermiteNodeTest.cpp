// The one-dimensional Hermite basis and the base node's ten evaluators.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "FoundationTestSupport.h"

namespace {

using Node = LUMCompactFunctionImpNode;

Node MakeNode(double c00, double c01, double c10, double c11) {
  const double c[2][2] = {{c00, c01}, {c10, c11}};
  return Node(c);
}

// Exposes the protected static polynomials.
struct HermitePolynomials : Node {
  using Node::Hermit1;
  using Node::Hermit1FirstDerivative;
  using Node::Hermit1SecondDerivative;
  using Node::Hermit1ThirdDerivative;
};

TEST(HermiteBasis, StaticPolynomialsAtOneHalf) {
  struct Case {
    const char* name;
    void (*polynomials)(double&, double&, double&);
    double h0, h1;
  };
  const Case cases[] = {
      {"Hermit1", &HermitePolynomials::Hermit1, 0.5, 0.125},
      {"Hermit1FirstDerivative", &HermitePolynomials::Hermit1FirstDerivative, -1.5, -0.25},
      {"Hermit1SecondDerivative", &HermitePolynomials::Hermit1SecondDerivative, 0.0, -1.0},
      {"Hermit1ThirdDerivative", &HermitePolynomials::Hermit1ThirdDerivative, 12.0, 6.0},
  };
  for (const Case& c : cases) {
    double t = 0.5, h0 = -99.0, h1 = -99.0;
    c.polynomials(t, h0, h1);
    EXPECT_EQ(h0, c.h0) << c.name;
    EXPECT_EQ(h1, c.h1) << c.name;
  }
}

TEST(HermiteNode, ConstructionAndCopyKeepCoefficientOrder) {
  EXPECT_EQ(Node()._Coefficients[0][0], 0.0);
  const Node node = MakeNode(1.0, 2.0, 3.0, 4.0);
  Node copy(node);
  Node assigned;
  assigned = node;
  for (const Node* n : std::initializer_list<const Node*>{&node, &copy, &assigned}) {
    const double* flat = &n->_Coefficients[0][0];
    EXPECT_EQ(flat[0], 1.0);
    EXPECT_EQ(flat[1], 2.0);
    EXPECT_EQ(flat[2], 3.0);
    EXPECT_EQ(flat[3], 4.0);
  }
}

// At the node's own position each coefficient is read back by its evaluator.
TEST(HermiteNode, CentreReturnsCoefficients) {
  const Node node = MakeNode(1.25, -2.5, 3.75, -5.0);
  EXPECT_EQ(node.Eval(0.0, 0.0), 1.25);
  EXPECT_EQ(node.EvalFirstDerivX(0.0, 0.0), -2.5);
  EXPECT_EQ(node.EvalFirstDerivY(0.0, 0.0), 3.75);
  EXPECT_EQ(node.EvalSecondDerivXY(0.0, 0.0), -5.0);
}

// On the border of the support the term and its first derivatives vanish, whatever the coefficients.
TEST(HermiteNode, VanishesWithFirstDerivativesOnSupportBorder) {
  const Node node = MakeNode(0.7, -1.3, 2.1, 0.9);
  const double inner[] = {-1.0, -0.6, -0.0, 0.0, 0.3, 1.0};
  for (double s : inner) {
    for (double border : {-1.0, 1.0}) {
      EXPECT_EQ(node.Eval(border, s), 0.0) << border << "," << s;
      EXPECT_EQ(node.EvalFirstDerivX(border, s), 0.0) << border << "," << s;
      EXPECT_EQ(node.EvalFirstDerivY(border, s), 0.0) << border << "," << s;
      EXPECT_EQ(node.Eval(s, border), 0.0) << s << "," << border;
      EXPECT_EQ(node.EvalFirstDerivX(s, border), 0.0) << s << "," << border;
      EXPECT_EQ(node.EvalFirstDerivY(s, border), 0.0) << s << "," << border;
    }
  }
}

// The value shape is even and the slope shape odd in u.
TEST(HermiteNode, ParityInU) {
  const Node even = MakeNode(0.8, 0.0, -1.1, 0.0);
  const Node odd = MakeNode(0.0, 0.8, 0.0, -1.1);
  for (double u : {0.1, 0.37, 0.5, 0.93, 1.0}) {
    for (double v : {-0.7, 0.0, 0.45}) {
      EXPECT_EQ(even.Eval(-u, v), even.Eval(u, v)) << u << "," << v;
      EXPECT_EQ(odd.Eval(-u, v), -odd.Eval(u, v)) << u << "," << v;
    }
  }
}

// Second and third derivatives come from the t >= 0 piece at t = 0 and at t = -0.0; the pieces are
// continued beyond the support.
TEST(HermiteNode, BranchTestAndContinuedPieces) {
  struct Case {
    const char* what;
    double c00, c01;
    double (Node::*evaluate)(const double&, const double&) const;
    double u, expected;
  };
  const Case cases[] = {
      {"X2 of slope shape at +0", 0.0, 1.0, &Node::EvalSecondDerivX2, 0.0, -4.0},
      {"X2 of slope shape at -0", 0.0, 1.0, &Node::EvalSecondDerivX2, -0.0, -4.0},
      {"X2 of slope shape just below 0", 0.0, 1.0, &Node::EvalSecondDerivX2, -0.125, 4.0 - 6.0 * 0.125},
      {"X2 of slope shape at -0.5", 0.0, 1.0, &Node::EvalSecondDerivX2, -0.5, 1.0},
      {"X3 of value shape at 0", 1.0, 0.0, &Node::EvalThirdDerivX3, 0.0, 12.0},
      {"X3 of value shape at -0", 1.0, 0.0, &Node::EvalThirdDerivX3, -0.0, 12.0},
      {"X3 of value shape below 0", 1.0, 0.0, &Node::EvalThirdDerivX3, -0.25, -12.0},
      {"X3 of slope shape at 0.5", 0.0, 1.0, &Node::EvalThirdDerivX3, 0.5, 6.0},
      {"X3 of slope shape below 0", 0.0, 1.0, &Node::EvalThirdDerivX3, -0.5, 6.0},
      {"value shape at 2, unclamped", 1.0, 0.0, &Node::Eval, 2.0, 5.0},
      {"value shape at -2, unclamped", 1.0, 0.0, &Node::Eval, -2.0, 5.0},
  };
  for (const Case& c : cases) {
    const Node node = MakeNode(c.c00, c.c01, 0.0, 0.0);
    EXPECT_EQ((node.*c.evaluate)(c.u, 0.0), c.expected) << c.what;
  }
}

// Every evaluator against the closed forms B0 = 1 - 3t^2 + 2|t|^3 and B1 = t(1 - |t|)^2 and their
// derivatives, inside and beyond the support, on both sides of the branch.
TEST(HermiteNode, TenEvaluatorsMatchClosedForms) {
  const Node node = MakeNode(0.9, -0.4, 1.7, -1.2);
  const double ts[] = {-1.5, -1.0, -0.75, -0.3, -1e-9, 0.0, 1e-9, 0.2, 0.5, 0.999, 1.0, 1.25};
  for (const auto& evaluator : TenEvaluators<Node>()) {
    for (double u : ts) {
      for (double v : ts) {
        const double expected = ClosedFormTerm(node._Coefficients, evaluator.a, evaluator.b, u, v);
        EXPECT_NEAR((node.*evaluator.evaluate)(u, v), expected, 1e-13 * (1.0 + std::fabs(expected)))
            << evaluator.name << " at (" << u << ", " << v << ")";
      }
    }
  }
}

}  // namespace
