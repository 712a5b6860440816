// The buffers through which the exported Get and Do hand texts to the host: a property's narrow
// result with its UTF-16 form, and the UTF-16 form of a method's out-parameter.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// A zero-terminated empty UTF-16 text for the whole process.
extern const char16_t kEmptyWideText[1];

struct ResultBuffer {
  ShortString Narrow;  // the property's result in the code page (bytes or text)
  ShortString Wide;    // its UTF-16 form

  // Converts the narrow result (its stored length) to UTF-16 in Wide and returns it, with its
  // length in units through `units` when given; the shared empty text (0 units) when nothing
  // converts or Wide cannot grow.
  const char16_t* ToUTF16(uint32_t codePage, int32_t* units = nullptr);
};

// The UTF-16 form of a method's out-parameter (null counts as the empty text) with its
// terminator, in buffer, whose length becomes twice the converted units. 0, 434 when the
// conversion yields nothing, 200 when the buffer cannot grow.
int ConvertOutParamToUTF16(ByteString& buffer, const char* text, uint32_t codePage);

// The buffer's content as a UTF-16 text.
inline const char16_t* WideTextOf(const ByteString& buffer) {
  return reinterpret_cast<const char16_t*>(buffer.CStr());
}

}  // namespace tavrel
