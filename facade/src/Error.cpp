/*
 * Turns the library's numeric failure codes into readable messages through the standard
 * error_category mechanism. A constant table holds one text per entry, and a lookup uses the code
 * itself as the index, so the table's order is part of its correctness. Checks at compile time
 * hold that order and the table's length, which leaves the lookup with only a range test. A single
 * category object, handed out by reference, ties an std::error_code to these texts.
 */
#include "cf/Error.h"

#include <iterator>

#include "LUMCompactFunctionImp.h"

namespace cf {
namespace {

// The limit is spelled out inside string literals, which cannot take in the constant, so changing
// it stops the build until both texts are edited.
static_assert(LUMCompactFunctionImp::kLargestTreeLevels == 65, "the texts of tree_too_deep and unstorable say 65");

struct Text {
  errc code;
  const char* text;
};

// The text of each code, in the order of the codes.
constexpr Text texts[] = {
    {errc::success, "success"},
    {errc::bad_rectangle,
      "the rectangle is not usable: a bound or a width is not finite, or a width or height is "
      "not above 1e-20"},
    {errc::bad_tolerance,
      "the tolerance is not usable: it must be finite and above 0, with its half above 0 and "
      "2^31 times its half finite"},
    {errc::out_of_memory, "out of memory"},
    {errc::unknown_format,
      "not a compact function: the data begins with neither \"CFBS\" (bit format) nor "
      "\"LUMMSTRM\" (compact format)"},
    {errc::unsupported_version, "the data is of a format version or mode this library does not know"},
    {errc::bad_container,
      "the bit container's size does not match its header, or its padding bits are set"},
    {errc::truncated, "the data ends inside the function"},
    {errc::trailing_data, "data goes on after the end of the function"},
    {errc::bad_domain, "the stored rectangle or quantum does not make a usable domain"},
    {errc::tree_too_deep,
      "a stored tree is more than 65 levels deep (the node of a root slot being level 1)"},
    {errc::corrupt_data, "the data holds a record that this library never writes"},
    {errc::needs_previous,
      "the compact data takes its rectangle or quantum from a previous function, which a lone "
      "function cannot supply"},
    {errc::unstorable,
      "the function cannot be stored: a coefficient is not finite or holds 2^31 quanta or "
      "more, or a tree is more than 65 levels deep (the node of a root slot being level 1)"},
    {errc::invalid_function, "the function is not valid: its rectangle, quantum or tree is unusable"},
    {errc::not_regular_file,
      "the file to write exists and is not a regular file: a folder, a device, a FIFO or a "
      "socket"},
    {errc::non_finite_sample,
      "the function or one of its sampled derivatives is not finite at a point of the rectangle"},
    {errc::coefficient_too_large,
      "the approximation needs a coefficient of 2^31 quanta or more, which no stored form "
      "holds: the tolerance is too small for the size of the function"},
};

// Position i must hold the code of value i, so success has to be 0. Swapping the entries at 1 and
// 2 would put code 2 at i = 1 and give false.
constexpr bool InCodeOrder() {
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    if (static_cast<std::size_t>(texts[i].code) != i) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "one text for each code, in the order of the codes");
// The order check alone would still pass if entries were dropped from the end; the size pins down
// where the table stops.
static_assert(std::size(texts) == static_cast<std::size_t>(errc::coefficient_too_large) + 1,
              "a text for the last code");

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "cf"; }
  std::string message(int code) const override {
    // An std::error_code can carry any int with this category, so the index is tested first: with
    // 18 entries, 0 to 17 find a text, while -1 and 18 get the general one.
    if (code < 0 || code >= static_cast<int>(std::size(texts))) return "unknown compact function failure";
    return texts[code].text;
  }
};

}  // namespace

const std::error_category& category() noexcept {
  // Error categories compare equal by address, so all callers must get this same object; the
  // language makes its first construction safe across threads.
  static const Category instance;
  return instance;
}

}  // namespace cf
