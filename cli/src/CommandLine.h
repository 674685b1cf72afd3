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

// Exit statuses of every command.
constexpr int kExitSuccess = 0;
// Bad data or I/O: a file that cannot be read, written or decoded, a refused function or point, a
// limit of the approximation reached, a lack of memory.
constexpr int kExitDataError = 1;
// Bad use of the command line (UsageError, a bad expression, an unknown command or option).
constexpr int kExitUsageError = 2;
// approx: the function was built (and written), but its error measured on the check grid exceeds
// the tolerance.
constexpr int kExitAboveTolerance = 3;
// eval: every point was printed, but an output printed is not finite (NaN or infinite); a warning
// line names the first.
constexpr int kExitNotFinite = 3;

// Runs a parsed command; returns the exit status. May throw UsageError or DataError.
using CommandAction = std::function<int(const CommandStreams&)>;

// Adds one subcommand with its options to the application and returns what runs it.
using CommandRegistrar = CommandAction (*)(CLI::App& application);

// Parses the arguments (without the program name) against the registered subcommands and runs the
// one named. Bad input gives one line "compactfn: ..." on err and the status of its kind; no command
// or an unknown one prints the usage on err as well; --help prints the usage on out, --version the
// version. Numbers go out in the classic locale whatever the streams had.
int RunCommandLine(const std::vector<std::string>& arguments, const std::vector<CommandRegistrar>& commands,
                   const CommandStreams& streams);

// The whole program: RunCommandLine on the process's arguments and standard streams, with every
// command of the tool. A lack of memory anywhere, even before a command runs, gives
// "compactfn: out of memory" and kExitDataError.
int RunCompactfnProcess(int argc, char** argv);
