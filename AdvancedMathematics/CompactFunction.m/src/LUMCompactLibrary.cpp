// The module's exported marks. On this platform a shared library has no per-thread attach
// notifications to turn off, so there is no entry point to write.
#include "LUMCompactFunctionExport.h"

int LUMKEPLibrary = 1;

int LUMCompactFunctionModule() { return 1; }
