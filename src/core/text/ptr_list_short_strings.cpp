#include "core/text/ptr_list_short_strings.h"

#include <cstring>

#include "platform/text.h"

namespace tavrel {

int ShortStringList::AppendCStr(const char* text) {
  return AppendBytes(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

int ShortStringList::AppendBytes(const void* data, int32_t length) {
  ShortTextString* item = AddNew();
  if (!item) return kResultOutOfMemory;
  if (item->Assign(data, data ? length : 0) != 0) {
    RemoveAt(Count() - 1);
    return kResultOutOfMemory;
  }
  return 0;
}

int ShortStringList::AssignList(const ShortStringList& other) {
  if (&other == this) return 0;
  DeleteAll();
  for (int32_t i = 0, n = other.Count(); i < n; ++i) {
    int32_t length = 0;
    const char* text = other.ItemTextAndLength(i, &length);
    int result = AppendBytes(text, length);
    if (result != 0) return result;
  }
  return 0;
}

const char* ShortStringList::ItemText(int32_t i) const {
  const ShortTextString* item = GetAt(i);
  return item ? item->Data() : kEmptyText;
}

const char* ShortStringList::ItemTextAndLength(int32_t i, int32_t* length) const {
  const ShortTextString* item = GetAt(i);
  if (length) *length = item ? item->Length() : 0;
  return item ? item->Data() : kEmptyText;
}

int32_t ShortStringList::ItemLength(int32_t i) const {
  const ShortTextString* item = GetAt(i);
  return item ? item->Length() : -1;
}

int32_t ShortStringList::Find(const char* text) const {
  for (int32_t i = 0, n = Count(); i < n; ++i) {
    if (plat::lstrcmpA(ItemText(i), text) == 0) return i;
  }
  return -1;
}

}  // namespace tavrel
