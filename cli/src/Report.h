#pragma once

#include <nlohmann/json.hpp>

#include <ostream>

#include "ErrorCheck.h"
#include "TreeSummary.h"

// Everything an approximation run reports.
struct ApproximationReport {
  nlohmann::ordered_json function;  // the source's description
  Rectangle rectangle;
  double tolerance;
  double quantum;
  TreeSummary tree;
  long examined;          // refinement nodes examined
  long hostEvaluations;   // calls of the host function during the run
  double buildSeconds;
  ErrorCheck check;
};

void PrintText(const ApproximationReport& report, std::ostream& out);

// One JSON object with the keys "function", "rectangle", "tolerance", "quantum", "nodes", "depth",
// "examined", "host_evaluations", "build_seconds" and "check".
nlohmann::ordered_json ToJson(const ApproximationReport& report);
