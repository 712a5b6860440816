// Reads the items of a StringList in order, one step each, where indexed reads would walk the
// packed buffer from its start for every item.
#pragma once

#include <cstdint>

#include "core/text/string_list.h"

namespace tavrel {

class ListItems {
 public:
  explicit ListItems(const StringList& list)
      : p_(list.Buffer().Bytes()), end_(p_ + list.Buffer().Length()) {}
  // The next item's text and length; false after the last.
  bool Next(const char*& text, int32_t& length) {
    if (end_ - p_ < StringList::kItemOverhead) return false;
    length = (int32_t{p_[0]} << 16) | (int32_t{p_[1]} << 8) | int32_t{p_[2]};
    text = reinterpret_cast<const char*>(p_ + 3);
    p_ += length + StringList::kItemOverhead;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace tavrel
