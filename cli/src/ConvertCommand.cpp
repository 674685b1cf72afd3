/*
 * Loads a stored function and saves it again in the format asked for, then reports both formats
 * and sizes on stdout. The parser fills the members through the options, and Run reads them
 * afterwards.
 */
#include "ConvertCommand.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

#include "StoredFunction.h"
#include "Subcommand.h"

namespace {

class ConvertCommand {
 public:
  explicit ConvertCommand(CLI::App& command) {
    command.add_option("in", in_, "a stored compact function, in either format")->required();
    command.add_option("out", out_, "the file to write")->required();
    AddFormatOption(command, "--to", format_, "the format of OUT: bits or compact")->required();
  }

  int Run(const CommandStreams& io) const {
    const StoredFunction stored = LoadStoredFunction(in_);
    const std::size_t written = SaveStoredFunction(stored.function, out_, format_);
    // The report must not follow the function's bytes into the same stream.
    if (out_ == standardStream) return 0;  // stdout carries the function itself
    io.out << in_ << " (" << FormatName(stored.format) << ", " << stored.fileBytes << " bytes) -> " << out_ << " ("
           << FormatName(format_) << ", " << written << " bytes)\n";
    return 0;
  }

 private:
  std::string in_;
  std::string out_;
  // Only a starting value: --to is required, so parsing replaces it.
  Format format_ = Format::bits;
};

}  // namespace

CommandAction AddConvertCommand(CLI::App& application) {
  return AddSubcommand<ConvertCommand>(application, "convert",
                                       "Rewrite a stored function in the bits or compact format");
}
