// One value of a JSON tree, and the pool its document takes nodes from.
//
// A node is owned by its parent (the root by its document); children form a doubly linked list.
// Nodes live in slabs of their document's pool, so building a large tree costs one heap block
// per slab rather than one per value.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "docs/json/json_types.h"

namespace tavrel {

class JSONNode {
 public:
  JSONNode* parent = nullptr;
  JSONNode* previousSibling = nullptr;
  JSONNode* nextSibling = nullptr;
  JSONNode* firstChild = nullptr;
  JSONNode* lastChild = nullptr;
  // Value after string processing; empty for objects and arrays.
  ByteString30 value;
  // Member name after string processing; empty for array items.
  ByteString30 name;
  // "[n]" when the node was last selected by position.
  ShortString indexText;
  int32_t startOffset = 0;
  int32_t endOffset = 0;
  int32_t valueStartOffset = 0;
  int32_t childCount = 0;
  JSONValueType type = kJSONObject;
  bool edited = false;

  // The name, or the index text when the name is empty.
  const char* GetName() const { return name.IsEmpty() ? indexText.CStr() : name.CStr(); }

  // The child at a zero-based index; null when out of range.
  JSONNode* GetChild(int32_t index) const;
  // The first child whose name matches (see NameMatches); null when none does.
  JSONNode* FindChild(const char* stepName) const;
  // An empty step name and "*" match every node; otherwise the node's own name must equal the
  // step name without regard to ASCII letter case.
  bool NameMatches(const char* stepName) const;

  // Child list edits; they keep the child count.
  void AppendChild(JSONNode* child);
  void InsertChildAfter(JSONNode* child, JSONNode* after);  // after == null: first
  void UnlinkChild(JSONNode* child);
};

// Slab allocator of nodes with a free list. Release gives a node (and its whole subtree) back.
class JSONNodePool {
 public:
  JSONNodePool() = default;
  JSONNodePool(const JSONNodePool&) = delete;
  JSONNodePool& operator=(const JSONNodePool&) = delete;
  ~JSONNodePool() { ReleaseAll(); }

  // A fresh node, or null when the heap is exhausted.
  JSONNode* Allocate();
  // Destroys the node and every node below it; the caller unlinks it first.
  void ReleaseSubtree(JSONNode* node);
  // Destroys every node still alive and returns the slabs to the heap.
  void ReleaseAll();

 private:
  struct Slot;
  struct Slab;
  void Destroy(JSONNode* node);

  Slab* slabs_ = nullptr;
  Slot* freeList_ = nullptr;
  int32_t usedInSlab_ = 0;
};

// Walks a subtree in document order without recursion: the node after `node` below `top`.
JSONNode* NextInSubtree(const JSONNode* node, const JSONNode* top);

}  // namespace tavrel
