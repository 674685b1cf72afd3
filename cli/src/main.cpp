// compactfn: the command-line tool. Each subcommand lives in its own file and is listed in Commands.
#include <unistd.h>

#include <iostream>

#include "CommandLine.h"
#include "Commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandStreams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) != 0};
  return RunCommandLine(arguments, CompactfnCommands(), streams);
}
