#include "InfoCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CompactEnclosure.h"
#include "CompiledReport.h"
#include "LUMCompactFunctionImp.h"
#include "Report.h"
#include "StoredFunction.h"
#include "Subcommand.h"

namespace {

constexpr Format formats[] = {Format::bits, Format::compact};

using EncodedSizes = EncodedSize[std::size(formats)];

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

double BitsPerNode(const EncodedSize& size, int nodes) {
  return nodes == 0 ? 0.0 : static_cast<double>(size.dataBits) / nodes;
}

void MeasureEncodings(const LUMCompactFunctionImp& root, EncodedSizes& sizes) {
  for (std::size_t i = 0; i < std::size(formats); ++i) sizes[i] = MeasureEncoding(root, formats[i]);
}

void WriteInfoJson(const LUMCompactFunctionImp& root, const TreeSummary& tree, const EncodedSizes& sizes,
                   nlohmann::ordered_json& into) {
  cf::Rect rectangle;
  double quantum;
  root.GetXYMinMaxQuantum(rectangle.xmin, rectangle.xmax, rectangle.ymin, rectangle.ymax, quantum);
  WriteRectangleJson(rectangle, into["rectangle"]);
  into["quantum"] = quantum;
  const cf::Interval range = ValueRange(root, rectangle);
  nlohmann::ordered_json& valueRange = MakeArray(into["value_range"]);
  valueRange.push_back(range.lower);
  valueRange.push_back(range.upper);
  WriteCompiledJson(root, into);
  WriteNodesJson(tree, into["nodes"]);
  WriteDepthJson(tree, into["depth"]);
  nlohmann::ordered_json& encodings = MakeObject(into["encodings"]);
  for (std::size_t i = 0; i < std::size(formats); ++i) {
    nlohmann::ordered_json& encoding = MakeObject(encodings[FormatName(formats[i])]);
    encoding["data_bits"] = sizes[i].dataBits;
    encoding["file_bytes"] = sizes[i].fileBytes;
    encoding["bits_per_node"] = BitsPerNode(sizes[i], tree.totalNodes);
  }
}

class InfoCommand {
 public:
  explicit InfoCommand(CLI::App& command) {
    command.add_option("file", _Path, "a stored compact function, in either format")->required();
    command.add_flag("--json", _Json, "print the report as one JSON object");
  }

  int Run(const CommandStreams& io) const {
    const StoredFunction stored = LoadStoredFunction(_Path);
    const LUMCompactFunctionImp& root = *stored.function->GetImp();
    cf::Rect rectangle;
    double quantum;
    root.GetXYMinMaxQuantum(rectangle.xmin, rectangle.xmax, rectangle.ymin, rectangle.ymax, quantum);
    const TreeSummary tree = SummariseTree(root);
    const std::size_t fileBytes = stored.fileBytes;
    EncodedSizes sizes;
    MeasureEncodings(root, sizes);

    if (_Json) {
      JsonDocument report;
      (*report)["schema"] = kJsonSchema;
      (*report)["file"] = _Path;
      (*report)["format"] = FormatName(stored.format);
      (*report)["file_bytes"] = fileBytes;
      WriteInfoJson(root, tree, sizes, *report);
      io.out << JsonText(*report, 2) << "\n";
      return 0;
    }
    io.out << "file           " << _Path << " (" << FormatName(stored.format) << ", " << fileBytes << " bytes)\n";
    io.out << "rectangle      " << RectangleText(rectangle) << "\n";
    io.out << "quantum        " << ShortNumber(quantum) << "\n";
    const cf::Interval range = ValueRange(root, rectangle);
    io.out << "value range    [" << ExactNumber(range.lower) << ", " << ExactNumber(range.upper)
           << "] (guaranteed over the rectangle)\n";
    PrintCompiledLines(root, io.out);
    PrintTreeLines(tree, io.out);
    for (std::size_t i = 0; i < std::size(formats); ++i) {
      const std::string name = FormatName(formats[i]);
      io.out << name << std::string(name.size() < 7 ? 7 - name.size() : 0, ' ') << " format " << sizes[i].dataBits
             << " bits of data, " << sizes[i].fileBytes << " bytes as a file, "
             << FixedNumber(BitsPerNode(sizes[i], tree.totalNodes), 2) << " bits per node\n";
    }
    return 0;
  }

 private:
  std::string _Path;
  bool _Json = false;
};

}  // namespace

JsonDocument FunctionInfoJson(const LUMCompactFunctionImp& root) {
  const TreeSummary tree = SummariseTree(root);
  EncodedSizes sizes;
  MeasureEncodings(root, sizes);
  JsonDocument report;
  WriteInfoJson(root, tree, sizes, *report);
  return report;
}

CommandAction AddInfoCommand(CLI::App& application) {
  return AddSubcommand<InfoCommand>(
      application, "info", "Describe a stored function: rectangle, quantum, nodes, depth and its size in both formats");
}
