// compactfn: the command-line tool. Each subcommand lives in its own file and is listed in Commands.
#include "CommandLine.h"

int main(int argc, char** argv) { return RunCompactfnProcess(argc, argv); }
