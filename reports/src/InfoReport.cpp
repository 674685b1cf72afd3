#include "InfoReport.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CompactEnclosure.h"
#include "CompiledReport.h"
#include "FormatNames.h"
#include "LUMCompactFunctionImp.h"
#include "StoredFunctionCodec.h"
#include "UsageError.h"

namespace {

// The guaranteed range of the value is the hull of its enclosures over a grid of this many cells a side.
constexpr int rangeParts = 64;

// The hull of the value's enclosures over the grid's cells, its rows taken in turn by one thread a
// core: the hull one thread would find, in a fraction of the time.
cf::Interval ValueRange(const LUMCompactFunctionImp& root, const cf::Rect& r) {
  const cf::Interval x{r.xmin, r.xmax}, y{r.ymin, r.ymax};
  std::vector<cf::Interval> rows(rangeParts);
  std::atomic<int> nextRow{0};
  const auto encloseRows = [&] {
    for (int row = nextRow++; row < rangeParts; row = nextRow++) {
      rows[row] = cf::enclose_value_rows(root, x, y, rangeParts, row, row + 1);
    }
  };
  std::vector<std::thread> helpers;
  try {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    while (helpers.size() + 1 < std::min<unsigned>(cores, rangeParts)) helpers.emplace_back(encloseRows);
  } catch (...) {
    // No further thread: those started and this one take the remaining rows.
  }
  encloseRows();
  for (std::thread& helper : helpers) helper.join();
  cf::Interval range = rows[0];
  for (const cf::Interval& row : rows) range = {std::min(range.lower, row.lower), std::max(range.upper, row.upper)};
  return range;
}

// The size of root in format, encoded in memory.
EncodedSize MeasureEncoding(const LUMCompactFunctionImp& root, cf::Format format) {
  cf::StoredImage image;
  const cf::CodecResult status = cf::encode_function(root, format, image);
  if (!status.ok()) {
    throw DataError(std::string("the function has no ") + FormatName(format) + " encoding: " + status.message());
  }
  return {image.data_bits, image.bytes.size()};
}

}  // namespace

FunctionInfo DescribeFunction(const LUMCompactFunctionImp& root) {
  FunctionInfo info;
  cf::Rect& r = info.rectangle;
  root.GetXYMinMaxQuantum(r.xmin, r.xmax, r.ymin, r.ymax, info.quantum);
  info.valueRange = ValueRange(root, r);
  info.tree = SummariseTree(root);
  for (std::size_t i = 0; i < reportedFormats.size(); ++i)
    info.encodings[i] = MeasureEncoding(root, reportedFormats[i]);
  return info;
}

double BitsPerNode(const EncodedSize& size, int nodes) {
  return nodes == 0 ? 0.0 : static_cast<double>(size.dataBits) / nodes;
}

void WriteInfoJson(const cf::Function& f, const FunctionInfo& info, nlohmann::ordered_json& into) {
  WriteRectangleJson(info.rectangle, into["rectangle"]);
  into["quantum"] = info.quantum;
  nlohmann::ordered_json& valueRange = MakeArray(into["value_range"]);
  valueRange.push_back(info.valueRange.lower);
  valueRange.push_back(info.valueRange.upper);
  WriteCompiledJson(f, into);
  WriteNodesJson(info.tree, into["nodes"]);
  WriteDepthJson(info.tree, into["depth"]);
  nlohmann::ordered_json& encodings = MakeObject(into["encodings"]);
  for (std::size_t i = 0; i < reportedFormats.size(); ++i) {
    nlohmann::ordered_json& encoding = MakeObject(encodings[FormatName(reportedFormats[i])]);
    encoding["data_bits"] = info.encodings[i].dataBits;
    encoding["file_bytes"] = info.encodings[i].fileBytes;
    encoding["bits_per_node"] = BitsPerNode(info.encodings[i], info.tree.totalNodes);
  }
}

JsonDocument FunctionInfoJson(const cf::Function& f) {
  const FunctionInfo info = DescribeFunction(f.root());
  JsonDocument report;
  WriteInfoJson(f, info, *report);
  return report;
}

void WriteRectangleJson(const cf::Rect& r, nlohmann::ordered_json& into) {
  MakeObject(into);
  into["xmin"] = r.xmin;
  into["xmax"] = r.xmax;
  into["ymin"] = r.ymin;
  into["ymax"] = r.ymax;
}
