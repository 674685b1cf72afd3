#pragma once

#include "CommandLine.h"

// compactfn surface --from FILE.step|.iges|.brep [--face N] -o S [--tol T]
// compactfn surface --x EXPR --y EXPR --z EXPR [--rect ...] -o S [--tol T]
// approximates a parametric surface to a bound on the 3-D distance (cf::Surface) and writes it as
// a surface file; a CAD face is evaluated through Open CASCADE over its parameter rectangle. Reports
// the distance check, nodes, bytes and the time per point against the source's own evaluation.
CommandAction AddSurfaceCommand(CLI::App& application);
