#pragma once

// The module is built with hidden symbols; only what carries this mark is exported.
#define LUM_COMPACT_EXPORT __attribute__((visibility("default")))

extern "C" {
// The module's library marker, with the value 1.
LUM_COMPACT_EXPORT extern int LUMKEPLibrary;
// Marks the module as a library of the platform; returns 1.
LUM_COMPACT_EXPORT int LUMCompactFunctionModule();
}
