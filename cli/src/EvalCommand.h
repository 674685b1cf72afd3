#pragma once

#include "CommandLine.h"

// compactfn eval [source options | --in FILE] [--what LIST] [--json] [X Y]; without X Y, points "x y"
// from stdin.
CommandAction AddEvalCommand(CLI::App& application);
