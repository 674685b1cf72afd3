#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "ExpressionError.h"
#include "UsageError.h"

int RunCommandLine(const std::vector<std::string>& arguments, const std::vector<CommandRegistrar>& commands,
                   const CommandStreams& streams) {
  CLI::App application("Approximates functions of x and y by compact functions", "compactfn");
  application.require_subcommand(1);
  std::vector<std::pair<const CLI::App*, CommandAction>> actions;
  for (CommandRegistrar add : commands) {
    CommandAction action = add(application);
    actions.emplace_back(application.get_subcommands({}).back(), std::move(action));
  }
  try {
    // The parser takes its arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    application.parse(reversed);
    for (const auto& [command, action] : actions) {
      if (command->parsed()) return action(streams);
    }
    return 0;
  } catch (const CLI::CallForHelp& help) {
    return application.exit(help, streams.out, streams.err);
  } catch (const CLI::CallForAllHelp& help) {
    return application.exit(help, streams.out, streams.err);
  } catch (const CLI::ParseError& error) {
    streams.err << "compactfn: " << error.what() << std::endl;
    return 2;
  } catch (const UsageError& error) {
    streams.err << "compactfn: " << error.what() << std::endl;
    return 2;
  } catch (const cf::ExpressionError& error) {
    streams.err << "compactfn: " << error.what() << std::endl;
    return 2;
  } catch (const std::exception& error) {
    streams.err << "compactfn: error: " << error.what() << std::endl;
    return 1;
  }
}
