#pragma once

#include "CommandLine.h"

// compactfn export SURFACE -o FILE.step|.stp|.iges|.igs|.stl|.obj|.ply [--chordal T]: a surface
// file as CAD geometry (one C1 bicubic B-spline face, the compact surface within rounding) or as a
// triangle mesh whose chordal error stays within T (default: the surface's tolerance).
CommandAction AddExportCommand(CLI::App& application);
