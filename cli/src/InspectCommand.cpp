/*
 * Reads a file whole, refuses it unless its first bytes mark it as compact, and prints the
 * library's listing of it. Each failure leaves as a DataError that names the path, before anything
 * reaches the output stream.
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
  explicit InspectCommand(CLI::App& command) { command.add_option("file", _Path, "a compact file")->required(); }

  int Run(const CommandStreams& io) const {
    const std::vector<unsigned char> bytes = ReadStoredBytes(_Path);
    if (DetectStoredFormat(_Path, bytes) != Format::compact) {
      throw DataError(_Path + ": a bit file has no listing; list its compact form: compactfn convert " + _Path +
                       " OUT --to compact && compactfn inspect OUT");
    }
    // The listing is built whole in memory, so a file that turns out damaged half way gives its
    // error alone and no partial listing.
    std::string listing, error;
    if (!LUMCompactFile::List(bytes.data(), bytes.size(), nullptr, listing, error)) {
      throw DataError(_Path + ": " + error);
    }
    io.out << listing;
    return 0;
  }

 private:
  std::string _Path;
};

}  // namespace

CommandAction AddInspectCommand(CLI::App& application) {
  return AddSubcommand<InspectCommand>(
      application, "inspect",
      "List a compact file item by item: offsets, labels, kinds and values under the writer's comments");
}
