#pragma once

// Symbols of the host platform library are visible to every module that links it.
#define LUM_HOST_EXPORT __attribute__((visibility("default")))

// Truth values of the platform.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
