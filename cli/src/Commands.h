#pragma once

#include <vector>

#include "CommandLine.h"

// Every subcommand of compactfn, in the order the usage lists them.
const std::vector<CommandRegistrar>& CompactfnCommands();
