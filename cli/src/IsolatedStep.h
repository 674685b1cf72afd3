#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs a step whose linked libraries do not survive a failed allocation inside them (the symbolic
// library while it prints numbers, fontconfig while it reads its configuration or matches a font) in
// a child process, so that such a failure ends the child and not the command; what the libraries
// write to stderr there is dropped. Returns the bytes the step gave. What the step threw comes back as the same kind of exception with its message:
// std::bad_alloc, cf::ExpressionError, UsageError, DataError, else DataError. A child ended by a
// signal (also the alarm that ends a child still running after 300 s, stuck in a library that
// retries an allocation for ever), or a child that could not be started, gives DataError "out of
// memory (what ...)", since a failed allocation is the one cause these steps have.
std::vector<unsigned char> RunIsolated(const char* what, const std::function<std::vector<unsigned char>()>& step);
