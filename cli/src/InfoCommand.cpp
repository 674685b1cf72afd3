/*
 * Loads a stored function and prints what it holds, as aligned text or as one JSON object. Run
 * gathers the figures once through DescribeFunction, and both forms draw on that same info, so
 * they cannot disagree about it. Nothing is written until the file is loaded and described.
 */
#include "InfoCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
#include <string>

#include "CompiledReport.h"
#include "FormatNames.h"
#include "InfoReport.h"
#include "LUMCompactFunctionImp.h"
#include "Report.h"
#include "StoredFunction.h"
#include "Subcommand.h"

namespace {

class InfoCommand {
 public:
  explicit InfoCommand(CLI::App& command) {
    command.add_option("file", path_, "a stored compact function, in either format")->required();
    command.add_flag("--json", json_, "print the report as one JSON object");
  }

  int Run(const CommandStreams& io) const {
    const StoredFunction stored = LoadStoredFunction(path_);
    // A reference into stored, which therefore has to live as long as root is used.
    const LUMCompactFunctionImp& root = stored.function.root();
    const FunctionInfo info = DescribeFunction(root);
    const std::size_t fileBytes = stored.fileBytes;

    if (json_) {
      JsonDocument report;
      (*report)["schema"] = kJsonSchema;
      (*report)["file"] = path_;
      (*report)["format"] = FormatName(stored.format);
      (*report)["file_bytes"] = fileBytes;
      // Adds its keys to the object that already holds the four above; the keys keep the order in
      // which they are inserted.
      WriteInfoJson(stored.function, info, *report);
      io.out << JsonText(*report, 2) << "\n";
      return 0;
    }
    io.out << "file           " << path_ << " (" << FormatName(stored.format) << ", " << fileBytes << " bytes)\n";
    io.out << "rectangle      " << RectangleText(info.rectangle) << "\n";
    io.out << "quantum        " << ShortNumber(info.quantum) << "\n";
    io.out << "value range    [" << ExactNumber(info.valueRange.lower) << ", " << ExactNumber(info.valueRange.upper)
           << "] (guaranteed over the rectangle)\n";
    PrintCompiledLines(stored.function, io.out);
    PrintTreeLines(info.tree, io.out);
    // info.encodings runs parallel to reportedFormats: entry i of one belongs to entry i of the
    // other.
    for (std::size_t i = 0; i < reportedFormats.size(); ++i) {
      const std::string name = FormatName(reportedFormats[i]);
      const EncodedSize& size = info.encodings[i];
      // Pads the name to 7 characters, the length of "compact", so "bits" gets 3 spaces. The
      // comparison comes first because 7 - size is unsigned and would wrap to a huge count for a
      // longer name.
      io.out << name << std::string(name.size() < 7 ? 7 - name.size() : 0, ' ') << " format " << size.dataBits
             << " bits of data, " << size.fileBytes << " bytes as a file, "
             << FixedNumber(BitsPerNode(size, info.tree.totalNodes), 2) << " bits per node\n";
    }
    return 0;
  }

 private:
  std::string path_;
  bool json_ = false;
};

}  // namespace

CommandAction AddInfoCommand(CLI::App& application) {
  return AddSubcommand<InfoCommand>(
      application, "info", "Describe a stored function: rectangle, quantum, nodes, depth and its size in both formats");
}
