#pragma once

#include "CommandLine.h"

// compactfn info FILE [--json]: what a stored function holds and what each format makes of it.
CommandAction AddInfoCommand(CLI::App& application);
