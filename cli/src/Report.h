#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "Json.h"
#include "Numbers.h"
#include "cf/Function.h"
#include "TreeSummary.h"
#include "cf/Approximation.h"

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

// Parts of the reports about a tree, shared with other commands; the JSON ones fill an object in
// place (see Json.h).
// The lines "nodes ..." and "deepest level ...".
void PrintTreeLines(const TreeSummary& tree, std::ostream& out);
// {"total", and the count of each root slot by name}.
void WriteNodesJson(const TreeSummary& tree, nlohmann::ordered_json& into);
// {the deepest level of each refinement slot by name}: West, East, South, North, Center.
void WriteDepthJson(const TreeSummary& tree, nlohmann::ordered_json& into);
// "[XMIN, XMAX] x [YMIN, YMAX]".
std::string RectangleText(const cf::Rect& rectangle);
// {"xmin", "xmax", "ymin", "ymax"}.
void WriteRectangleJson(const cf::Rect& rectangle, nlohmann::ordered_json& into);

// The version of the keys of the tool's JSON outputs, the value of their "schema" key.
constexpr int kJsonSchema = 1;
