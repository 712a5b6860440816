/*
 * Push numbers a name among its siblings by raising a count kept in the parent's entry, which
 * outlives popped children.
 */
#include "docs/json/json_name_stack.h"

#include <new>

namespace tavrel {

int JSONNameStack::Push(const char* name, int32_t length) {
  int32_t position = entries_.empty() ? ++rootChildren_ : ++entries_.back().children;
  try {
    entries_.emplace_back();
  } catch (const std::bad_alloc&) {
    return 200;
  }
  Entry& entry = entries_.back();
  entry.position = position;
  return entry.name.Assign(name, length);
}

}  // namespace tavrel
