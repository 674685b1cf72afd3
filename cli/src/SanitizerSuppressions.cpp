// Leaks of system libraries that the leak checker of sanitized builds is told to ignore: the
// arbitrary-precision number library allocates a few bytes when it is loaded and never frees them,
// the symbolic library loses an object when it rejects a division by zero while parsing, and the font
// library keeps its configuration, which pictures load for their text, until the process ends, and
// the CAD kernel's libraries (libTK*) keep the work sessions and memory pools of their file readers
// and writers for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libcln.so\nleak:libginac.so\nleak:libfontconfig.so\nleak:libTK\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
