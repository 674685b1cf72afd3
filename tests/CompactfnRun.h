#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"

// What a run of compactfn gave: its exit status and what it wrote on stdout and stderr.
struct CompactfnOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs compactfn with the arguments in process, with every subcommand, the input on stdin and
// stderr not a terminal.
inline CompactfnOutcome RunCompactfn(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunCommandLine(arguments, CompactfnCommands(), {in, out, err, false});
  return {status, out.str(), err.str()};
}
