#pragma once

// A mosaic's index given as --in FILE: the mosaic as a host function, each point answered by its tile.

#include <string>

#include "FunctionSource.h"

// True when the file at path is a regular file that begins as a mosaic index (a pipe, a FIFO or "-"
// never is: their data is read once).
bool IsMosaicIndex(const std::string& path);

// The mosaic whose index is at path, its tiles' terms continued outside them as a stored function's
// are. Throws DataError for an index or a tile no reader accepts.
SourcedFunction OpenMosaic(const std::string& path);
