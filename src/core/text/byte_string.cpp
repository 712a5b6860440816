#include "core/text/byte_string.h"

#include <new>

namespace tavrel {

const char kEmptyText[1] = {0};

TextString* TextString::Clone() const {
  TextString* copy = new (std::nothrow) TextString();
  if (copy && copy->AssignString(*this) != 0) {
    delete copy;
    return nullptr;
  }
  return copy;
}

}  // namespace tavrel
