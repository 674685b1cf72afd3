#pragma once

#include "CommandLine.h"

// compactfn contour FILE --level L -o OUT: the level line f = L of a stored function, written as
// GeoJSON (OUT ending in .geojson or .json) or CSV (.csv).
CommandAction AddContourCommand(CLI::App& application);
