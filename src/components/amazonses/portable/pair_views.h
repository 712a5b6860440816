// Name-value pairs read out of two parallel StringLists without copying their bytes, for the
// signers' sorted forms: one pass over the packed buffers, so the cost stays linear before the
// sort.
#pragma once

#include <cstdint>

#include "core/text/string_list.h"

namespace tavrel {

struct PairView {
  const char* name;
  int32_t nameLength;
  const char* value;
  int32_t valueLength;
  int32_t index;  // position in the lists
};

class PairViews {
 public:
  PairViews() = default;
  ~PairViews();
  PairViews(const PairViews&) = delete;
  PairViews& operator=(const PairViews&) = delete;

  // The pairs of names and values (the shorter list decides the count); the lists must stay
  // unchanged while the views are used.
  int Load(const StringList& names, const StringList& values);
  int32_t Count() const { return count_; }
  PairView& At(int32_t i) { return Items()[i]; }
  const PairView& At(int32_t i) const { return Items()[i]; }

  // Byte order of the names, equal names in list order: the order of signed headers.
  void SortByNameKeepingOrder();
  // Byte order of the names, then of the values: the order of a canonical query.
  void SortByNameThenValue();

 private:
  PairView* Items() { return items_; }
  const PairView* Items() const { return items_; }

  PairView* items_ = nullptr;
  int32_t count_ = 0;
};

// Byte-order comparison of two counted texts: negative, 0 or positive.
int CompareBytes(const char* a, int32_t aLength, const char* b, int32_t bLength);

}  // namespace tavrel
