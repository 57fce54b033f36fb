#pragma once
// Which build made the core library. The window library carries the stamp of
// its own build, and the program calls no window library of another build:
// the two halves share classes whose layout only one build knows.

#include "common/core/export.h"

namespace halvora {

HALVORA_EXPORT const char* CoreBuildStamp();

}  // namespace halvora
