#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "CommandLine.h"

// Adds the subcommand `name` to the application and returns what runs it. Command registers its
// options in its constructor, which is given the subcommand, and runs in Run(const CommandStreams&);
// the one instance lives as long as the returned action.
template <class Command>
CommandAction AddSubcommand(CLI::App& application, const std::string& name, const std::string& description) {
  auto state = std::make_shared<Command>(*application.add_subcommand(name, description));
  return [state](const CommandStreams& io) { return state->Run(io); };
}
