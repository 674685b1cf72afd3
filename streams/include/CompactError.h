#pragma once

#include <string>
#include <system_error>
#include <type_traits>

// Every failure of the library's own (the engine, the stored forms, the files), one code each, with the text std::error_code::message gives.
// Codes are numbered from 1 in the order listed; a new code goes at the end of the list, so that the
// numbers already given never change. Failures of the file system are not listed: they reach the
// caller as their errno in std::system_category, so that the system's own code and text are kept.
#define CF_ERRC_LIST(X)                                                                                             \
  X(bad_rectangle,                                                                                                  \
    "the rectangle is not usable: a bound or a width is not finite, or a width or height is not above 1e-20")       \
  X(bad_tolerance,                                                                                                  \
    "the tolerance is not usable: it must be finite and above 0, with its half above 0 and 2^31 times its "         \
    "half finite")                                                                                                  \
  X(out_of_memory, "out of memory")                                                                                 \
  X(unknown_format,                                                                                                 \
    "not a compact function: the data begins with neither \"CFBS\" (bit format) nor \"LUMMSTRM\" (compact format)") \
  X(unsupported_version, "the data is of a format version or mode this library does not know")                      \
  X(bad_container, "the bit container's size does not match its header, or its padding bits are set")               \
  X(truncated, "the data ends inside the function")                                                                 \
  X(trailing_data, "data goes on after the end of the function")                                                    \
  X(bad_domain, "the stored rectangle or quantum does not make a usable domain")                                    \
  X(tree_too_deep, "a stored tree is more than 65 levels deep (the node of a root slot being level 1)")             \
  X(corrupt_data, "the data holds a record that this library never writes")                                         \
  X(needs_previous,                                                                                                 \
    "the compact data takes its rectangle or quantum from a previous function, which a lone function cannot "       \
    "supply")                                                                                                       \
  X(unstorable,                                                                                                     \
    "the function cannot be stored: a coefficient is not finite or holds 2^31 quanta or more, or a tree is "        \
    "more than 65 levels deep (the node of a root slot being level 1)")                                             \
  X(invalid_function,                                                                                               \
    "the function is not valid: its rectangle, quantum or tree is unusable, or a coefficient is not finite")        \
  X(not_regular_file, "the file to write exists and is not a regular file: a folder, a device, a FIFO or a socket") \
  X(non_finite_sample, "the function or one of its sampled derivatives is not finite at a point of the rectangle")  \
  X(coefficient_too_large,                                                                                          \
    "the approximation needs a coefficient of 2^31 quanta or more, which no stored form holds: the tolerance "      \
    "is too small for the size of the function")                                                                    \
  X(bad_grid,                                                                                                       \
    "the grid is not usable: an axis has fewer than 2 samples, is not strictly monotone or not finite, or "         \
    "the values do not fill len(y) rows of len(x)")                                                                 \
  X(missing_samples, "the grid has missing samples (NaN or the no-data value)")                                     \
  X(node_limit, "the approximation examined more refinement nodes than its limit allows")                           \
  X(time_limit, "the approximation took longer than its time limit")                                                \
  X(interrupted, "the approximation was interrupted")                                                               \
  X(derivative_mismatch,                                                                                            \
    "a derivative given for the function does not match its differences: give the right one, or say to trust it")   \
  X(uncompilable,                                                                                                   \
    "the function cannot be compiled: a tree is more than 50 levels deep below a root slot, or its cells "          \
    "would number more than 2^24")                                                                                  \
  X(no_such_format, "no such format: the value is neither cf::Format::bits nor cf::Format::compact")                \
  X(not_exact_form, "not the exact form of a compact function: the data does not begin with \"CFEX\"")              \
  X(nul_in_path, "the path holds a NUL character, which no file name can")                                          \
  X(not_a_surface, "not a surface file: the data does not begin with \"CFSF\"")                                     \
  X(bad_surface,                                                                                                    \
    "not a usable surface: its three coordinates are not bit files over one rectangle, or its stated "              \
    "tolerance or check is not finite and at least 0")                                                              \
  X(not_a_mosaic, "not a mosaic index: the data does not begin with \"CFMOSAIC\"")                                  \
  X(bad_mosaic, "not a usable mosaic: its index or a tile does not make the grid of tiles it states")

namespace cf {

enum class errc {
#define CF_ERRC_ENUMERATOR(name, text) name,
  success = 0,  // an error_code of 0 is no error, so the failures start at 1
  CF_ERRC_LIST(CF_ERRC_ENUMERATOR)
#undef CF_ERRC_ENUMERATOR
};

// The category of every cf::errc; its name is "cf". The one instance lives in the CompactStreams
// library, which every other layer links, so that codes compare equal wherever they were made.
const std::error_category& category() noexcept;

inline std::error_code make_error_code(errc code) noexcept { return {static_cast<int>(code), category()}; }

// The one line for people that a failure gives: the code's text, then the detail saying where and
// why, when there is one, in parentheses ("the data ends inside the function (bit file, at bit 75 of
// 75)"). The tool, the facade and the Python module all print this line.
std::string failure_message(const std::error_code& code, const std::string& detail);

}  // namespace cf

template <>
struct std::is_error_code_enum<cf::errc> : std::true_type {};

// The list stays defined only for the source that holds the texts.
#ifndef CF_ERRC_TEXTS
#undef CF_ERRC_LIST
#endif
