#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Where a command reads and writes. Progress lines go to err only when it is a terminal.
struct CommandStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal;
};

// Runs a parsed command; returns the exit status. May throw UsageError.
using CommandAction = std::function<int(const CommandStreams&)>;

// Adds one subcommand with its options to the application and returns what runs it.
using CommandRegistrar = CommandAction (*)(CLI::App& application);

// Parses the arguments (without the program name) against the registered subcommands and runs the
// one named. Bad input gives one line "compactfn: ..." on err and a non-zero status; --help prints
// the usage on out.
int RunCommandLine(const std::vector<std::string>& arguments, const std::vector<CommandRegistrar>& commands,
                   const CommandStreams& streams);
