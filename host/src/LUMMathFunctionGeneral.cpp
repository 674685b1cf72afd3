/*
 * Gives a general function's defaults: it answers to its own class name alone and supports no
 * evaluation option.
 */
#include "LUMMathFunctionGeneral.h"

#include <cstring>

LUMMathFunctionGeneral::~LUMMathFunctionGeneral() = default;

const char* LUMMathFunctionGeneral::IsA() const { return "LUMMathFunctionGeneral"; }

unsigned char LUMMathFunctionGeneral::IsAKindOf(const char* name) const {
  return std::strcmp(name, "LUMMathFunctionGeneral") == 0 ? TRUE : FALSE;
}

unsigned char LUMMathFunctionGeneral::IsOption(long /*option*/) const { return FALSE; }
