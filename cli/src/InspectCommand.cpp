/*
 * Registers the inspect subcommand, which reads one stored file whole, checks that it is in the
 * compact format and prints the library's listing of it. The bytes are read once and serve both
 * the format check and the listing.
 */
#include "InspectCommand.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "LUMCompactFile.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "UsageError.h"

namespace {

class InspectCommand {
 public:
  explicit InspectCommand(CLI::App& command) { command.add_option("file", path_, "a compact file")->required(); }

  int Run(const CommandStreams& io) const {
    const std::vector<unsigned char> bytes = ReadStoredBytes(path_);
    if (DetectStoredFormat(path_, bytes) != Format::compact) {
      throw DataError(path_ + ": a bit file has no listing; list its compact form: compactfn convert " + path_ +
                      " OUT --to compact && compactfn inspect OUT");
    }
    std::string listing, error;
    // The listing is built whole in a string first, so a file refused here leaves nothing on the
    // output stream.
    if (!LUMCompactFile::List(bytes.data(), bytes.size(), nullptr, listing, error)) {
      throw DataError(path_ + ": " + error);
    }
    io.out << listing;
    return 0;
  }

 private:
  std::string path_;
};

}  // namespace

CommandAction AddInspectCommand(CLI::App& application) {
  return AddSubcommand<InspectCommand>(
      application, "inspect",
      "List a compact file item by item: offsets, labels, kinds and values under the writer's comments");
}
