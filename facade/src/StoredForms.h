#pragma once

// The two stored forms of a root in memory, with their failures as cf codes.
#include <cstddef>
#include <memory>
#include <vector>

#include "LUMCompactFunctionImp.h"
#include "cf/Function.h"

namespace cf {

using OwnedRoot = std::unique_ptr<LUMCompactFunctionImp>;

// The whole file image of root in format.
Result<std::vector<unsigned char>> EncodeRoot(const LUMCompactFunctionImp& root, Format format);
// A valid root read from a file image of either format, told apart by its tag.
Result<OwnedRoot> DecodeRoot(const unsigned char* data, std::size_t size);

// True when the rectangle and quantum make a domain that a root accepts.
bool UsableDomain(const Rect& rect, double quantum);

}  // namespace cf
