#pragma once

#include "CommandLine.h"
#include "Json.h"

class LUMCompactFunctionImp;

// compactfn info FILE [--json]: what a stored function holds and what each format makes of it.
CommandAction AddInfoCommand(CLI::App& application);

// What `info --json` reports of the function itself, without the keys of its file: {"rectangle",
// "quantum", "nodes", "depth", "encodings"}, held so that a lack of memory never ends in the library's
// destructors. Throws DataError when a format cannot encode it.
JsonDocument FunctionInfoJson(const LUMCompactFunctionImp& root);
