#pragma once

#include "CompactExport.h"

extern "C" {
// The module's library marker, with the value 1.
LUM_COMPACT_EXPORT extern int LUMKEPLibrary;
// Marks the module as a library of the platform; returns 1.
LUM_COMPACT_EXPORT int LUMCompactFunctionModule();
}
