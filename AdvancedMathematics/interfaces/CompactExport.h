#pragma once

// The module is built with hidden symbols; only what carries this mark is exported.
#define LUM_COMPACT_EXPORT __attribute__((visibility("default")))
