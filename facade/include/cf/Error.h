#pragma once

// The failures of the library, cf::errc in the category cf::category(): the stored forms and the
// files report them from the streams layer below the facade, so that every front end reports one
// failure with one code and one text.
#include "CompactError.h"
