#pragma once

#include "CommandLine.h"

// compactfn dump FX FY FZ | dump [--x EXPR --y EXPR --z EXPR] [--rect XMIN,XMAX,YMIN,YMAX] [--tol T]:
// the level-by-level dump of the surface whose coordinates are three compact functions, stored or
// approximated from expressions in the parameters x and y (default: a patch of a torus).
CommandAction AddDumpCommand(CLI::App& application);
