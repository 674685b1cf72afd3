/*
 * Takes the tool from raw arguments to an exit status. Registrars add their subcommands to a CLI11
 * application and hand back actions; once the parser has run, the action of the named subcommand
 * is called with the caller's streams. Parse errors become messages next to the parser, while what
 * an action throws is sorted into messages and statuses one level up. The process entry supplies
 * the standard streams and a last handler for lack of memory.
 */
#include "CommandLine.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <iostream>
#include <locale>
#include <new>
#include <ostream>

#include "Commands.h"
#include "ExpressionError.h"
#include "UsageError.h"

namespace {

constexpr char outOfMemory[] = "compactfn: out of memory\n";

// Writes the line without allocating, for when nothing else can be done.
void ReportOutOfMemory() {
  // The terminating zero is left out of the count. The bytes go straight to the descriptor, past
  // any stream buffer.
  const ssize_t written = write(STDERR_FILENO, outOfMemory, sizeof outOfMemory - 1);
  static_cast<void>(written);
}

bool IsCommandName(const CLI::App& application, const std::string& name) {
  // The empty filter lists all the subcommands; without an argument CLI11 would list just those
  // already parsed.
  for (const CLI::App* command : application.get_subcommands({})) {
    if (command->check_name(name)) return true;
  }
  return false;
}

int UsageFailure(const CLI::App& application, const std::string& message, const CommandStreams& streams) {
  if (!message.empty()) streams.err << "compactfn: " << message << "\n";
  streams.err << application.help() << std::flush;
  return kExitUsageError;
}

// The longest message shown: the parser of the command line, for one, repeats whole arguments.
constexpr std::size_t longestMessage = 400;

int Failure(const char* prefix, const std::exception& error, int status, const CommandStreams& streams) {
  // Cut before the loop, so a huge argument is neither scanned nor printed whole.
  std::string message = cf::Excerpt(error.what(), longestMessage);
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';  // one line, whatever the input held
  }
  streams.err << "compactfn: " << prefix << message << std::endl;
  return status;
}

int ParseAndRun(const std::vector<std::string>& arguments, const std::vector<CommandRegistrar>& commands,
                const CommandStreams& streams) {
  CLI::App application("Approximates functions of x and y by compact functions", "compactfn");
  application.require_subcommand(1);
  application.set_version_flag("--version", "compactfn " COMPACTFN_VERSION);
  std::vector<std::pair<const CLI::App*, CommandAction>> actions;
  for (CommandRegistrar add : commands) {
    CommandAction action = add(application);
    // Takes the subcommand added last as the registrar's own, so a registrar must add exactly one.
    actions.emplace_back(application.get_subcommands({}).back(), std::move(action));
  }
  if (arguments.empty()) return UsageFailure(application, "", streams);
  const std::string& first = arguments.front();
  // Looks at position 0 only: "--version" goes on to the parser, while a misspelt command gets the
  // usage here instead of a bare parse error.
  if (first.rfind("-", 0) != 0 && !IsCommandName(application, first)) {
    return UsageFailure(application, "unknown command \"" + cf::Excerpt(first) + "\"", streams);
  }
  try {
    // The parser takes its arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    application.parse(reversed);
    for (const auto& [command, action] : actions) {
      if (command->parsed()) return action(streams);
    }
    return UsageFailure(application, "", streams);
  } catch (const CLI::CallForHelp& help) {
    // CLI11 signals help and version by throwing types derived from ParseError, so these handlers
    // must stand before that one.
    return application.exit(help, streams.out, streams.err);
  } catch (const CLI::CallForAllHelp& help) {
    return application.exit(help, streams.out, streams.err);
  } catch (const CLI::CallForVersion& version) {
    return application.exit(version, streams.out, streams.err);
  } catch (const CLI::ParseError& error) {
    return Failure("", error, kExitUsageError, streams);
  }
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const std::vector<CommandRegistrar>& commands,
                   const CommandStreams& streams) {
  try {
    streams.out.imbue(std::locale::classic());
    streams.err.imbue(std::locale::classic());
    // The handler for lack of memory writes a fixed text, since Failure builds strings. The one
    // for std::exception must stay last, or it would hide the others.
    return ParseAndRun(arguments, commands, streams);
  } catch (const std::bad_alloc&) {
    streams.err << outOfMemory << std::flush;
    return kExitDataError;
  } catch (const UsageError& error) {
    return Failure("", error, kExitUsageError, streams);
  } catch (const cf::ExpressionError& error) {
    return Failure("", error, kExitUsageError, streams);
  } catch (const DataError& error) {
    return Failure("", error, kExitDataError, streams);
  } catch (const std::exception& error) {
    return Failure("error: ", error, kExitDataError, streams);
  }
}

int RunCompactfnProcess(int argc, char** argv) {
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandStreams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) != 0};
    // Reached by the handler below when the argument or command list cannot be built, or when a
    // handler inside RunCommandLine itself runs out of memory.
    return RunCommandLine(arguments, CompactfnCommands(), streams);
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    return kExitDataError;
  }
}
