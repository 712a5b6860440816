// ConfigSetting: one parsed configuration text. "name=value" sets a value, "name[i]=value" or
// "name(i)=value" an element of an indexed value, and a bare "name" queries it. Each class of
// an engine's chain compares the name with NameIs, handles the keys it knows and hands the
// rest to its base class.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class ConfigSetting {
 public:
  // Fills the setting from text. A backslash is an ordinary byte unless escapes is on, when it
  // takes the next byte literally. Returns 0, or 200 when the heap is exhausted.
  int Parse(const char* text, bool escapes = false);

  // Case-insensitive comparison of the name with a key.
  bool NameIs(const char* key) const;

  // "TRUE"/"yes" give 1, "FALSE"/"no" 0, "0x.." is hexadecimal, anything else decimal; the
  // number ends at the first byte that is not a digit.
  int32_t ValueAsInt() const;
  // As ValueAsInt without the four words.
  uint32_t ValueAsUInt() const;
  int64_t ValueAsInt64() const;
  // "TRUE", "yes" (any case) or exactly "1".
  bool ValueIsTrue() const;

  TextString Name;
  TextString Value;
  TextString IndexText;
  int32_t Index = -1;
  int32_t IsQuery = 0;
};

}  // namespace tavrel
