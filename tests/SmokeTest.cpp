/*
 * Gives all four corners of a root the value 1 with their other coefficients zero, and checks that
 * an inner point evaluates to 1.
 */
#include <gtest/gtest.h>

#include "LUMCompactFunctionImp.h"

TEST(Smoke, CornerValuesGiveConstant) {
  LUMCompactFunctionImp root(0.0, 2.0, 0.0, 1.0, 0.5);
  const double one[2][2] = {{1.0, 0.0}, {0.0, 0.0}};
  root.SetSouthWest(new LUMCompactFunctionImpNode(one));
  root.SetSouthEast(new LUMCompactFunctionImpNode(one));
  root.SetNorthWest(new LUMCompactFunctionImpNode(one));
  root.SetNorthEast(new LUMCompactFunctionImpNode(one));
  EXPECT_DOUBLE_EQ(root.Eval(0.3, 0.7), 1.0);
}
