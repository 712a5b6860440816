// ShortStringList: a PtrList of heap ShortTextString items, for short lists of short texts.
// Readers never fail: a bad index or an empty slot gives the static empty text.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_list.h"

namespace tavrel {

class ShortStringList : public PtrList<ShortTextString, Deletion::kDestroyThenFree> {
 public:
  ShortStringList() = default;

  // The new empty item, or null when it cannot be added.
  ShortTextString* AddNew() { return AddCell(); }

  // Add an item holding the text (null: empty); 200 when it cannot be added.
  int AppendCStr(const char* text);
  int AppendBytes(const void* data, int32_t length);

  // Replaces the items by copies of other's, in order.
  int AssignList(const ShortStringList& other);

  const char* ItemText(int32_t i) const;
  const char* ItemTextAndLength(int32_t i, int32_t* length) const;
  // The item's length; -1 for a bad index or an empty slot.
  int32_t ItemLength(int32_t i) const;

  // The index of the first item equal to text (lstrcmpA); -1 when none.
  int32_t Find(const char* text) const;
};

}  // namespace tavrel
