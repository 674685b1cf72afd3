#pragma once

#include "CommandLine.h"

// compactfn convert IN OUT --to bits|compact: rewrites a stored function in the other format.
CommandAction AddConvertCommand(CLI::App& application);
