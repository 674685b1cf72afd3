#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>

#include "Json.h"
#include "TreeSummary.h"
#include "cf/Function.h"

// What `compactfn info` and Python's Function.info() report of a compact function: its rectangle,
// quantum, guaranteed value range, integral and extrema, tree, and the size of each stored form.

// The version of the keys of the tool's JSON outputs, the value of their "schema" key.
constexpr int kJsonSchema = 1;

// The stored formats in the order the reports list them.
constexpr std::array<cf::Format, 2> reportedFormats = {cf::Format::bits, cf::Format::compact};

// The size of one encoding of a function.
struct EncodedSize {
  std::size_t dataBits;   // the encoded function, without the file's own framing
  std::size_t fileBytes;  // the whole file
};

struct FunctionInfo {
  cf::Rect rectangle;
  double quantum;
  // The hull of the value's enclosures over a grid of cells: it holds every value of the function.
  cf::Interval valueRange;
  TreeSummary tree;
  std::array<EncodedSize, reportedFormats.size()> encodings;  // in the order of reportedFormats
};

// Throws DataError when a format cannot encode the function.
FunctionInfo DescribeFunction(const LUMCompactFunctionImp& root);

// The data bits per node of an encoding; 0 for no nodes.
double BitsPerNode(const EncodedSize& size, int nodes);

// {"rectangle", "quantum", "value_range", the compiled form's keys (CompiledReport.h), "nodes",
// "depth", "encodings"}, filled in place (see Json.h).
void WriteInfoJson(const cf::Function& f, const FunctionInfo& info, nlohmann::ordered_json& into);

// What `info --json` reports of the function itself, without the keys of its file. Throws DataError
// when a format cannot encode it.
JsonDocument FunctionInfoJson(const cf::Function& f);

// {"xmin", "xmax", "ymin", "ymax"}, filled in place.
void WriteRectangleJson(const cf::Rect& rectangle, nlohmann::ordered_json& into);
