#pragma once

#include "CommandLine.h"

// compactfn approx [source options] [--rect XMIN,XMAX,YMIN,YMAX] [--tol T] [--check N] [--json]
//                  [-o FILE [--format bits|compact]] [--plot PICTURE]
CommandAction AddApproxCommand(CLI::App& application);
