#pragma once

// The facade library is built with hidden symbols; only what carries this mark is exported.
#define CF_EXPORT __attribute__((visibility("default")))
