/*
 * Turns the numeric codes of this library's errors into readable text through a standard error
 * category, and joins that text with an optional detail into one line.
 */
#define CF_ERRC_TEXTS
#include "CompactError.h"

#include <iterator>

#include "LUMCompactFunctionImp.h"

namespace cf {
namespace {

static_assert(LUMCompactFunctionImp::kLargestTreeLevels == 65, "the texts of tree_too_deep and unstorable say 65");

// Indexed by code value, so the order of CF_ERRC_LIST matters and success must stay at 0.
constexpr const char* texts[] = {"success",
#define CF_ERRC_TEXT(name, text) text,
                                 CF_ERRC_LIST(CF_ERRC_TEXT)
#undef CF_ERRC_TEXT
};

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "cf"; }
  std::string message(int code) const override {
    if (code < 0 || code >= static_cast<int>(std::size(texts))) return "unknown compact function failure";
    return texts[code];
  }
};

}  // namespace

const std::error_category& category() noexcept {
  // Error categories compare by address, so there must be a single instance.
  static const Category instance;
  return instance;
}

std::string failure_message(const std::error_code& code, const std::string& detail) {
  return detail.empty() ? code.message() : code.message() + " (" + detail + ")";
}

}  // namespace cf
