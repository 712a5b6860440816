#include "components/amazonses/portable/pair_views.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"

namespace tavrel {
namespace {

// Walks the packed items of a StringList: three big-endian length bytes, the bytes, a zero.
class PackedItems {
 public:
  explicit PackedItems(const StringList& list)
      : data_(reinterpret_cast<const uint8_t*>(list.Buffer().CStr())),
        end_(list.Buffer().Length()) {}
  bool Next(const char*& text, int32_t& length) {
    if (offset_ + StringList::kItemOverhead > end_) return false;
    length = (data_[offset_] << 16) | (data_[offset_ + 1] << 8) | data_[offset_ + 2];
    text = reinterpret_cast<const char*>(data_ + offset_ + 3);
    offset_ += length + StringList::kItemOverhead;
    return true;
  }

 private:
  const uint8_t* data_;
  int32_t end_;
  int32_t offset_ = 0;
};

}  // namespace

int CompareBytes(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  const int32_t n = std::min(aLength, bLength);
  if (n > 0) {
    if (int c = std::memcmp(a, b, static_cast<std::size_t>(n))) return c;
  }
  return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

PairViews::~PairViews() {
  plat::HeapFree(items_);
}

int PairViews::Load(const StringList& names, const StringList& values) {
  count_ = 0;
  plat::HeapFree(items_);
  items_ = nullptr;
  const int32_t n = std::min(names.Count(), values.Count());
  if (n <= 0) return 0;
  items_ = static_cast<PairView*>(plat::HeapAlloc(sizeof(PairView) * static_cast<std::size_t>(n)));
  if (!items_) return kResultOutOfMemory;
  PackedItems nameItems(names), valueItems(values);
  for (int32_t i = 0; i < n; ++i) {
    PairView view{};
    if (!nameItems.Next(view.name, view.nameLength) ||
        !valueItems.Next(view.value, view.valueLength))
      break;
    view.index = i;
    items_[i] = view;
    count_ = i + 1;
  }
  return 0;
}

void PairViews::SortByNameKeepingOrder() {
  std::sort(Items(), Items() + count_, [](const PairView& a, const PairView& b) {
    int c = CompareBytes(a.name, a.nameLength, b.name, b.nameLength);
    return c != 0 ? c < 0 : a.index < b.index;
  });
}

void PairViews::SortByNameThenValue() {
  std::sort(Items(), Items() + count_, [](const PairView& a, const PairView& b) {
    int c = CompareBytes(a.name, a.nameLength, b.name, b.nameLength);
    if (c == 0) c = CompareBytes(a.value, a.valueLength, b.value, b.valueLength);
    return c != 0 ? c < 0 : a.index < b.index;
  });
}

}  // namespace tavrel
