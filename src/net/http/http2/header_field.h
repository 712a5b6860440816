// One header field of the HTTP/2 path (name, then value) and the owning list of them.
#pragma once

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"

namespace tavrel {

struct HeaderField {
  HeaderField() = default;
  HeaderField(const HeaderField&) = default;
  HeaderField& operator=(const HeaderField&) = default;
  ~HeaderField() = default;

  // The HPACK size of the field: name length + value length + 32.
  int32_t Size() const { return Name.Length() + Value.Length() + 32; }

  TextString Name;
  TextString Value;
};

using HeaderFieldList = PtrArray<HeaderField, Deletion::kDelete>;

// Appends a field to a list; 0 or 200.
int AppendHeaderField(HeaderFieldList& list, const char* name, int32_t nameLength,
                      const char* value, int32_t valueLength);

}  // namespace tavrel
