#pragma once

#include <nlohmann/json.hpp>

#include "CommandLine.h"

class LUMCompactFunctionImp;

// compactfn info FILE [--json]: what a stored function holds and what each format makes of it.
CommandAction AddInfoCommand(CLI::App& application);

// What `info --json` reports of the function itself, without the keys of its file: {"rectangle",
// "quantum", "nodes", "depth", "encodings"}. Throws UsageError when a format cannot encode it.
nlohmann::ordered_json FunctionInfoJson(const LUMCompactFunctionImp& root);
