#pragma once

// How a run of the approximation engine (LUMCompactApproxImp.h) ended, for its callers and the
// facade's report.

namespace cf {

// How an approximation run ended.
enum class ApproxOutcome : unsigned char {
  complete,             // the tree is built
  nonFiniteSample,      // f or one of its sampled derivatives is not finite at a position
  coefficientTooLarge,  // a node kept in the tree needs 2^31 quanta or more: no format can store it
};

// The four outputs of f sampled at each position, in the order they are asked for; for a node's
// coefficient, the one it is made of (value, x-slope, y-slope, twist).
enum class SampledOutput : unsigned char { value, dx, dy, dxy };

// What stopped a run, if anything: where, which output, and the number met there (the sample f gave,
// or the coefficient); how many nodes could not be allocated (their slots stayed empty, so the tree
// misses their terms); and how many significant nodes lay below the twelfth level, where refinement
// stops, with the position of the heaviest (their terms are missing from the tree).
struct ApproxReport {
  ApproxOutcome outcome = ApproxOutcome::complete;
  double x = 0.0;
  double y = 0.0;
  SampledOutput output = SampledOutput::value;
  double number = 0.0;
  long missingNodes = 0;
  long depthLimitedNodes = 0;
  double depthLimitX = 0.0;
  double depthLimitY = 0.0;
  double depthLimitWeight = 0.0;
};

}  // namespace cf
