// Leaks of the symbolic libraries that the leak checker of sanitized builds is told to ignore: the
// arbitrary-precision number library allocates a few bytes when it is loaded and never frees them,
// and the symbolic library loses an object when it rejects a division by zero while parsing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcln.so\nleak:libginac.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
