// One value of a JSON tree, and the pool its document takes nodes from.
//
// A node is owned by its parent (the root by its document); children form a doubly linked list
// (of node numbers in a 64-bit build, see JSONNodeLink).
// Nodes live in slabs of their document's pool, so building a large tree costs one heap block
// per slab rather than one per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/text/byte_string.h"
#include "docs/json/json_block_cache.h"
#include "docs/json/json_slab_table.h"
#include "docs/json/json_types.h"

namespace tavrel {

// A text of a node: bytes kept by the node's document (or a literal), always followed by a
// zero byte. Nodes hold their texts by reference, so a tree costs two small blocks per value
// at most: the node in its slab and the text in the document's text store.
// Packed to four bytes: three texts sit in every node of a tree, and without the padding after
// the length a node of a 64-bit build is 16 bytes smaller.
#pragma pack(push, 4)
class JSONText {
 public:
  const char* CStr() const { return data_; }
  int32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  void Clear() { Set(kEmptyText, 0); }
  // Points at bytes that outlive the node and end with a zero byte.
  void Set(const char* data, int32_t length) {
    data_ = data;
    length_ = length;
  }
  bool Equals(const char* data, int32_t length) const;

 private:
  const char* data_ = kEmptyText;
  int32_t length_ = 0;
};
#pragma pack(pop)

// Room for the position name of an array item ("[" up to ten digits "]").
struct JSONIndexText {
  char text[24];
};

class JSONNode;

// A link from one node to another. A 64-bit build links by node numbers (json_slab_table.h),
// half the size of a pointer; a 32-bit build links by pointers, which are as small already and
// need no look-up.
#ifdef TAVREL_JSON_NUMBERED_NODES
using JSONNodeLink = uint32_t;
#else
using JSONNodeLink = JSONNode*;
#endif

class JSONNode {
 public:
  // Value after string processing; empty for objects and arrays.
  JSONText value;
  // Member name after string processing; empty for array items.
  JSONText name;
  int32_t startOffset = 0;
  int32_t endOffset = 0;
  int32_t valueStartOffset = 0;
  int32_t childCount = 0;

  // The neighbours of the node; null where there is none.
  JSONNode* Parent() const { return Resolve(parent_); }
  JSONNode* PreviousSibling() const { return Resolve(previous_); }
  JSONNode* NextSibling() const { return Resolve(next_); }
  JSONNode* FirstChild() const { return Resolve(first_); }
  JSONNode* LastChild() const { return Resolve(last_); }

 private:
  JSONNodeLink parent_{};
  JSONNodeLink previous_{};
  JSONNodeLink next_{};
  JSONNodeLink first_{};
  JSONNodeLink last_{};
#ifdef TAVREL_JSON_NUMBERED_NODES
  // The node's own number; set by the pool, kept while the node is free.
  uint32_t self_ = 0;
#endif
  // Set as a child is appended; an edit in the middle of the list marks the positions of the
  // children stale, and the next Position() numbers them again. (Declared here so that the
  // flags below share one word with the type.)
  mutable int32_t position_ = 0;

 public:
  JSONValueType type : 8 = kJSONObject;
  // Bit-fields as wide as the type's, so that every layout (Windows' too) packs the flags into one
  // word with it.
  uint32_t edited : 1 = 0;

 private:
  mutable uint32_t childPositionsStale_ : 1 = 0;

 public:

  // The zero-based position among the parent's children (0 for the root).
  int32_t Position() const;
  // The name; a node without one that has a parent (an array item) is named by its position,
  // "[n]" counted from 1 in XPath notation and from 0 in JSONPath notation, written to room.
  const char* GetName(bool jsonPath, JSONIndexText& room) const;

  // The child at a zero-based index; null when out of range.
  JSONNode* GetChild(int32_t index) const;
  // The first child whose name matches (see NameMatches); null when none does.
  JSONNode* FindChild(const char* stepName) const;
  // An empty step name and "*" match every node; otherwise the node's own name must equal the
  // step name without regard to ASCII letter case.
  bool NameMatches(const char* stepName) const;

  // Child list edits; they keep the child count. A tree takes one append per value.
  void AppendChild(JSONNode* child) {
    const JSONNodeLink link = LinkOf(child);
    child->parent_ = LinkOf(this);
    child->position_ = childCount;
    child->next_ = {};
    child->previous_ = last_;
    if (JSONNode* last = LastChild()) {
      last->next_ = link;
    } else {
      first_ = link;
    }
    last_ = link;
    ++childCount;
  }
  void InsertChildAfter(JSONNode* child, JSONNode* after);  // after == null: first
  void UnlinkChild(JSONNode* child);

 private:
  friend class JSONNodePool;
  void NumberChildren() const;
  static JSONNode* Resolve(JSONNodeLink link);
  static JSONNodeLink LinkOf(const JSONNode* node);
};

// Slab allocator of nodes with a free list. Release gives a node (and its whole subtree) back.
class JSONNodePool {
 public:
  JSONNodePool() = default;
  JSONNodePool(const JSONNodePool&) = delete;
  JSONNodePool& operator=(const JSONNodePool&) = delete;
  ~JSONNodePool() { ReleaseAll(); }

  // A fresh node, or null when the heap is exhausted. Taking one from the free list or the
  // current slab stays inline: a tree takes one per value.
  JSONNode* Allocate() {
    JSONNode* node = freeList_;
#ifdef TAVREL_JSON_NUMBERED_NODES
    uint32_t self;
    if (node) {
      freeList_ = node->NextSibling();
      self = node->self_;
    } else if (slabs_ && usedInSlab_ < kSlabNodes) {
      self = slabs_->number | static_cast<uint32_t>(usedInSlab_);
      node = SlabNode(usedInSlab_++);
    } else {
      node = AllocateInNewSlab();
      if (!node) return nullptr;
      self = slabs_->number;
    }
    node = new (node) JSONNode();
    node->self_ = self;
    return node;
#else
    if (node) {
      freeList_ = node->NextSibling();
    } else {
      node = slabs_ && usedInSlab_ < kSlabNodes ? SlabNode(usedInSlab_++) : AllocateInNewSlab();
      if (!node) return nullptr;
    }
    return new (node) JSONNode();
#endif
  }
  // Gives back the node and every node below it; the caller unlinks it first.
  void ReleaseSubtree(JSONNode* node);
  // Gives every slab back to the heap.
  void ReleaseAll();
  // Bytes of heap the slabs hold now.
  size_t HeldBytes() const;

 private:
  struct Slab {
    Slab* next;
    uint32_t number;  // the number of its first node (0 in a 32-bit build)
  };
  static constexpr size_t kSlabHeader = 16;
  // The nodes follow the slab header, as many as fit in a cache block.
  static constexpr int32_t kSlabNodes =
      static_cast<int32_t>((json_blocks::kBlockBytes - kSlabHeader) / sizeof(JSONNode));
#ifdef TAVREL_JSON_NUMBERED_NODES
  static_assert(kSlabNodes <= static_cast<int32_t>(json_slabs::kSlotMask) + 1,
                "every slot of a slab has a node number");
#endif
  JSONNode* SlabNode(int32_t i) const {
    return reinterpret_cast<JSONNode*>(reinterpret_cast<char*>(slabs_) + kSlabHeader) + i;
  }
  // The first node of a new slab; null when the heap is exhausted.
  JSONNode* AllocateInNewSlab();
  Slab* slabs_ = nullptr;
  JSONNode* freeList_ = nullptr;  // linked through the next sibling
  int32_t usedInSlab_ = 0;
};

// The bytes of the node texts of one document, in large blocks given back all at once.
class JSONTextStore {
 public:
  JSONTextStore() = default;
  JSONTextStore(const JSONTextStore&) = delete;
  JSONTextStore& operator=(const JSONTextStore&) = delete;
  ~JSONTextStore() { ReleaseAll(); }

  // Room for n bytes and a terminator; null when the heap is exhausted. Commit must follow
  // before the next Reserve.
  char* Reserve(int32_t n) {
    if (n < 0) n = 0;
    // Most texts are short and fit in the current block: that case stays inline.
    Block* block = blocks_;
    if (block && block->size - block->used >= n + 1) return block->Data() + block->used;
    return ReserveBlock(n);
  }
  // The reserved room holds a text of `used` bytes: terminates it and keeps only that much.
  void Commit(char* room, int32_t used) {
    room[used] = 0;
    Block* block = blocks_;
    if (block && room >= block->Data() && room <= block->Data() + block->size) {
      block->used = static_cast<int32_t>(room - block->Data()) + used + 1;
    } else if (block && block->next) {
      block->next->used = used + 1;  // the block of its own made by ReserveBlock
    }
  }
  // The free room of the current block, for a writer that stores many short texts one after
  // another through pointers of its own (each text followed by a zero byte): it takes the room,
  // writes from its start, and gives back where it stopped before any other call.
  char* RoomStart() const { return blocks_ ? blocks_->Data() + blocks_->used : nullptr; }
  char* RoomEnd() const { return blocks_ ? blocks_->Data() + blocks_->size : nullptr; }
  void RoomUsedUpTo(const char* next) {
    if (blocks_ && next) blocks_->used = static_cast<int32_t>(next - blocks_->Data());
  }
  // Copies the bytes into the store and points the text at them. 0 or 200.
  int Store(JSONText& text, const char* data, int32_t length);
  void ReleaseAll();
  // Bytes of heap the blocks hold now.
  size_t HeldBytes() const;

 private:
  struct Block {
    Block* next;
    int32_t size;
    int32_t used;
    char* Data() { return reinterpret_cast<char*>(this + 1); }
    // Texts up to this size share cache blocks; longer ones get a heap block of their own.
    static constexpr int32_t kSize = static_cast<int32_t>(json_blocks::kBlockBytes - 16);
  };
  // Reserve when the current block has no room: a new block.
  char* ReserveBlock(int32_t n);
  Block* blocks_ = nullptr;
};

static_assert(std::is_trivially_destructible_v<JSONNode>, "nodes are released without a walk");
static_assert(sizeof(void*) != 8 || sizeof(JSONNode) == 72, "a node of a 64-bit build");
static_assert(sizeof(void*) != 4 || sizeof(JSONNode) == 60, "a node of a 32-bit build");

inline JSONNode* JSONNode::Resolve(JSONNodeLink link) {
#ifdef TAVREL_JSON_NUMBERED_NODES
  // Number 0 falls on slab 0, which is never handed out and whose entry stays null.
  return reinterpret_cast<JSONNode*>(json_slabs::Address(link, sizeof(JSONNode)));
#else
  return link;
#endif
}

inline JSONNodeLink JSONNode::LinkOf(const JSONNode* node) {
#ifdef TAVREL_JSON_NUMBERED_NODES
  return node ? node->self_ : 0;
#else
  return const_cast<JSONNode*>(node);
#endif
}

// Walks a subtree in document order without recursion: the node after `node` below `top`.
// Inline: readers walk whole trees with it, one step per value.
inline JSONNode* NextInSubtree(const JSONNode* node, const JSONNode* top) {
  if (JSONNode* first = node->FirstChild()) return first;
  while (node && node != top) {
    if (JSONNode* next = node->NextSibling()) return next;
    node = node->Parent();
  }
  return nullptr;
}

}  // namespace tavrel
