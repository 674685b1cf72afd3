// compactfn: the command-line tool. Each subcommand lives in its own file and is registered here.
#include <unistd.h>

#include <iostream>

#include "ApproxCommand.h"
#include "CommandLine.h"
#include "ConvertCommand.h"
#include "DumpCommand.h"
#include "EvalCommand.h"
#include "InfoCommand.h"
#include "InspectCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandStreams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) != 0};
  return RunCommandLine(arguments,
                        {AddApproxCommand, AddEvalCommand, AddInfoCommand, AddConvertCommand, AddInspectCommand,
                         AddDumpCommand},
                        streams);
}
