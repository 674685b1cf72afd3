#pragma once

#include "Report.h"

#include <string>

#include "CommandLine.h"

class LUMCompactFunctionImp;

// compactfn plot -o FILE [--kind nodes|error|value|surface] [--size WxH[UNIT]] [--dpi D] [--font-size P]
//                [--aspect equal|auto] [--title T] [--xlabel X] [--ylabel Y] [--grid N] [--what W]
//                [--view AZIMUTH,ELEVATION] [--nodes] [source options] [FX FY FZ | --x EXPR --y EXPR --z EXPR]:
// a picture of a compact function's tree, its error against f, its values, or a surface.
CommandAction AddPlotCommand(CLI::App& application);

// Throws UsageError unless path names a picture format (.png, .svg or .pdf).
void CheckPicturePath(const std::string& path);

// Writes the nodes picture of root on the default page, titled by `what` (an expression or a file),
// the tolerance (NaN when not known) and the root's quantum and node count; returns what was written.
SavedFile PlotNodes(const std::string& path, const LUMCompactFunctionImp& root, const std::string& what,
                    double tolerance);
