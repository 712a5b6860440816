// The names of the open elements while a document is read without building a tree, each with
// its one-based position among its siblings (array items have the empty name).
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/byte_string.h"

namespace tavrel {

class JSONNameStack {
 public:
  struct Entry {
    ByteString30 name;
    int32_t position = 0;  // one-based among the siblings pushed under the same parent
    int32_t children = 0;  // siblings pushed under this entry so far
  };

  // Returns 0 or 200.
  int Push(const char* name, int32_t length);
  void Pop() {
    if (!entries_.empty()) entries_.pop_back();
  }
  void Clear() {
    entries_.clear();
    rootChildren_ = 0;
  }
  bool IsEmpty() const { return entries_.empty(); }
  int32_t Depth() const { return static_cast<int32_t>(entries_.size()); }
  const Entry& Top() const { return entries_.back(); }
  const Entry& At(int32_t i) const { return entries_[static_cast<size_t>(i)]; }

 private:
  std::vector<Entry> entries_;
  int32_t rootChildren_ = 0;
};

}  // namespace tavrel
