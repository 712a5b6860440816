// The parameter slots of a method as the components read them: only the slots the host's count
// covers; a missing or null text reads as the empty text, a missing integer as 0.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

inline const char* TextParam(void* params[], int32_t count, int32_t i) {
  return i < count && params[i] ? static_cast<const char*>(params[i]) : kEmptyText;
}

inline int32_t IntParam(void* params[], int32_t count, int32_t i) {
  return i < count ? static_cast<int32_t>(reinterpret_cast<intptr_t>(params[i])) : 0;
}

}  // namespace tavrel
