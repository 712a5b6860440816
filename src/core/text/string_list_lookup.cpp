// The StringList readers that compare or parse item texts.
#include "core/text/string_list.h"

#include "core/text/text_utils.h"
#include "platform/text.h"

namespace tavrel {

int32_t StringList::Find(const char* text, int32_t start) const {
  if (start < 0) start = 0;
  int32_t offset = 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (i >= start && plat::lstrcmpA(buffer_.Data() + offset + 3, text) == 0) return i;
    offset += LengthAt(offset) + kItemOverhead;
  }
  return -1;
}

int32_t StringList::ItemInt(int32_t i) const {
  return StrToInt(Item(i));
}

}  // namespace tavrel
