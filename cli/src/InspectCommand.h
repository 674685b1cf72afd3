#pragma once

#include "CommandLine.h"

// compactfn inspect FILE: the annotated listing of a compact file.
CommandAction AddInspectCommand(CLI::App& application);
