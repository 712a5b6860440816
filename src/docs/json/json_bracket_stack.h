// The kinds of a JSON reader's open containers, innermost last. Nesting is bounded, so the
// stack is a fixed array: pushing never allocates and never fails once the bound is checked.
#pragma once

#include <cstdint>

#include "docs/json/json_types.h"

namespace tavrel {

class JSONBracketStack {
 public:
  static constexpr uint8_t kObject = 2;
  static constexpr uint8_t kArray = 3;

  void Clear() { depth_ = 0; }
  bool IsEmpty() const { return depth_ == 0; }
  int32_t Depth() const { return depth_; }
  // The bound is reached: a further container is refused.
  bool IsFull() const { return depth_ >= kJSONMaxDepth; }
  // Callers check IsFull first.
  void Push(uint8_t kind) { kinds_[depth_++] = kind; }
  void Pop() {
    if (depth_ > 0) --depth_;
  }
  // The innermost kind; 0 when none is open.
  uint8_t Top() const { return depth_ > 0 ? kinds_[depth_ - 1] : 0; }

 private:
  uint8_t kinds_[kJSONMaxDepth];
  int32_t depth_ = 0;
};

}  // namespace tavrel
