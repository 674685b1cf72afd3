#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "InfoReport.h"
#include "Json.h"
#include "Numbers.h"
#include "TreeSummary.h"
#include "cf/Approximation.h"
#include "cf/Function.h"

// A file a command wrote.
struct SavedFile {
  std::string path;
  const char* format;  // "bits" or "compact"; a picture's "png", "svg" or "pdf"
  std::uintmax_t bytes;
};

// Everything an approximation run reports.
struct ApproximationReport {
  const nlohmann::ordered_json* function;  // the source's description
  cf::Rect rectangle;
  const cf::ApproximationReport* approximation;
  TreeSummary tree;
  std::optional<SavedFile> saved;    // when the function was written to a file
  std::optional<SavedFile> picture;  // when its nodes were drawn (--plot)
};

void PrintText(const ApproximationReport& report, std::ostream& out);

// One JSON object with the keys "schema", "function", "rectangle", "tolerance", "quantum" (of the
// stored function), "nodes", "depth", "examined", "host_evaluations", "build_seconds", "check" (the
// function in memory), "stored" {"quantum", "quantisation_bound", "certified", "value", "dx",
// "dy"}, "depth_limit" {"nodes", "x", "y"} and, when the function was written to a file, "output"
// {"path", "format", "file_bytes"}, and "plot" {"path", "format", "file_bytes"} when --plot drew its nodes.
JsonDocument ToJson(const ApproximationReport& report);

// Parts of the text reports, shared with other commands (the JSON ones are in InfoReport.h and
// TreeSummary.h).
// The lines "nodes ..." and "deepest level ...".
void PrintTreeLines(const TreeSummary& tree, std::ostream& out);
// "[XMIN, XMAX] x [YMIN, YMAX]".
std::string RectangleText(const cf::Rect& rectangle);
