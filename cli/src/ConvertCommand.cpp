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
    command.add_option("in", _In, "a stored compact function, in either format")->required();
    command.add_option("out", _Out, "the file to write")->required();
    AddFormatOption(command, "--to", _Format, "the format of OUT: bits or compact")->required();
  }

  int Run(const CommandStreams& io) const {
    const StoredFunction stored = LoadStoredFunction(_In);
    const std::size_t written = SaveStoredFunction(stored.function, _Out, _Format);
    if (_Out == standardStream) return 0;  // stdout carries the function itself
    io.out << _In << " (" << FormatName(stored.format) << ", " << stored.fileBytes << " bytes) -> " << _Out << " ("
           << FormatName(_Format) << ", " << written << " bytes)\n";
    return 0;
  }

 private:
  std::string _In;
  std::string _Out;
  Format _Format = Format::bits;
};

}  // namespace

CommandAction AddConvertCommand(CLI::App& application) {
  return AddSubcommand<ConvertCommand>(application, "convert",
                                       "Rewrite a stored function in the bits or compact format");
}
