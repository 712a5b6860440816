// One value of a JSON tree, and the pool its document takes nodes from.
//
// A node is owned by its parent (the root by its document); children form a singly linked list
// (of node numbers in a 64-bit build, see JSONNodeLink) whose last link leads back to the
// parent. Short texts sit in the node itself.
// An object or an array has no value text, and a string, number or literal has no children:
// a container keeps its first and last child links inside its (empty) value text.
// Nodes live in slabs of their document's pool, so building a large tree costs one heap block
// per slab rather than one per value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/text/byte_string.h"
#include "docs/json/json_block_cache.h"
#include "docs/json/json_slab_table.h"
#include "docs/json/json_types.h"

namespace tavrel {

// A text of a node, always followed by a zero byte. A text of up to kInlineBytes bytes is kept
// inside the JSONText itself (most names and values of a tree are that short), so it costs no
// room beside the node; a longer one points at bytes kept by the node's document.
// Twelve bytes: the inline bytes, then one byte that tells the two forms apart. Inline, it holds
// kInlineBytes less the length, so a text of kInlineBytes bytes ends with it as its zero byte.
// Pointing, the bytes start with the pointer and end with a word of the length with its top
// bit set (the last byte on a little-endian machine, as every target of this library is).
class alignas(4) JSONText {
 public:
  static constexpr int32_t kInlineBytes = 11;

  constexpr JSONText() : bytes_{} { bytes_[kInlineBytes] = kInlineBytes; }
  // Inline texts live in the node, so the pointer is valid while the node holds the text.
  const char* CStr() const { return IsInline() ? bytes_ : Pointer(); }
  int32_t Length() const {
    return IsInline() ? kInlineBytes - bytes_[kInlineBytes]
                      : static_cast<int32_t>(LengthWord() & ~kPointingBit);
  }
  // Only inline texts are empty: an empty text is never stored outside.
  bool IsEmpty() const { return bytes_[kInlineBytes] == kInlineBytes; }
  void Clear() {
    bytes_[0] = 0;
    bytes_[kInlineBytes] = kInlineBytes;
  }
  // Copies the bytes in: 0 < length <= kInlineBytes.
  [[gnu::always_inline]] void SetInline(const char* data, int32_t length) {
    // Two overlapping moves cover every length from 4 to 8 and from 8 to 11.
    if (length >= 8) {
      std::memcpy(bytes_, data, 8);
      std::memcpy(bytes_ + length - 8, data + length - 8, 8);
    } else if (length >= 4) {
      std::memcpy(bytes_, data, 4);
      std::memcpy(bytes_ + length - 4, data + length - 4, 4);
    } else {
      bytes_[0] = data[0];
      bytes_[length / 2] = data[length / 2];
      bytes_[length - 1] = data[length - 1];
    }
    bytes_[length] = 0;
    bytes_[kInlineBytes] = static_cast<char>(kInlineBytes - length);
  }
  // Points at bytes that outlive the node and end with a zero byte: length > kInlineBytes.
  void Point(const char* data, int32_t length) {
    std::memcpy(bytes_, &data, sizeof data);
    const uint32_t word = static_cast<uint32_t>(length) | kPointingBit;
    std::memcpy(bytes_ + 8, &word, sizeof word);
  }
  // Either, by the length (bytes longer than kInlineBytes must outlive the node).
  void Set(const char* data, int32_t length) {
    if (length <= 0) {
      Clear();
    } else if (length <= kInlineBytes) {
      SetInline(data, length);
    } else {
      Point(data, length);
    }
  }

 private:
  static constexpr uint32_t kPointingBit = 0x80000000u;
  bool IsInline() const { return (static_cast<uint8_t>(bytes_[kInlineBytes]) & 0x80) == 0; }
  const char* Pointer() const {
    const char* data;
    std::memcpy(&data, bytes_, sizeof data);
    return data;
  }
  uint32_t LengthWord() const {
    uint32_t word;
    std::memcpy(&word, bytes_ + 8, sizeof word);
    return word;
  }
  // The bytes of an empty text past its zero byte and before its form byte, where a container
  // node keeps two links (JSONNode::FirstLink, LastLink).
  friend class JSONNode;
  static constexpr int32_t kSpareAt = 1;
  static constexpr int32_t kSpareBytes = kInlineBytes - 1;
  // An empty text whose spare bytes are zero: a container without children.
  void ClearAll() {
    std::memset(bytes_, 0, sizeof bytes_);
    bytes_[kInlineBytes] = kInlineBytes;
  }
  char bytes_[kInlineBytes + 1];
};
static_assert(sizeof(JSONText) == 12, "a node text");
static_assert(std::endian::native == std::endian::little, "the form byte ends the length word");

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

// Inputs a tree indexes by offsets stay below this many bytes: an offset fits in 28 bits and
// shares its word with a few bits of the node's state.
constexpr int32_t kJSONMaxTreeInput = (1 << 28) - 1;

class JSONNode {
 public:
  // Value after string processing; empty for objects and arrays (whose child links it holds:
  // only the document's own code sets it).
  JSONText value;
  // Member name after string processing; empty for array items.
  JSONText name;
  // Where the node's text starts in the input (its name, for a member), where its value does,
  // and where it ends. All words of bit-fields of four-byte types, so that every layout
  // (Windows' too) packs each run into one word.
  uint32_t startOffset : 28 = 0;
  uint32_t edited : 1 = 0;

 private:
  // Set on the last child of a list (and on a node in no list): its next link names the
  // parent instead of a sibling, so a node needs no parent link of its own.
  uint32_t endsList_ : 1 = 1;

 public:
  uint32_t valueStartOffset : 28 = 0;
  uint32_t endOffset : 28 = 0;
  JSONValueType type : 4 = kJSONObject;

  // The neighbours of the node; null where there is none. The parent is found at the end of
  // the node's sibling list: at once for the last child, the one a tree walk climbs from.
  JSONNode* Parent() const {
    const JSONNode* node = this;
    while (!node->endsList_) node = Resolve(node->next_);
    return Resolve(node->next_);
  }
  // Found along the parent's child list.
  JSONNode* PreviousSibling() const;
  JSONNode* NextSibling() const { return endsList_ ? nullptr : Resolve(next_); }
  JSONNode* FirstChild() const { return Resolve(FirstLink()); }
  JSONNode* LastChild() const { return Resolve(LastLink()); }

 private:
  JSONNodeLink next_{};

 public:
  // Counted along the child list: a node keeps neither, and the readers that ask for them
  // (paths, item names) walk the list at that point anyway.
  int32_t ChildCount() const;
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

  bool IsContainer() const { return type == kJSONObject || type == kJSONArray; }
  // Makes the node an object or array without children and without a value text (the bytes
  // of a text it held would otherwise read as child links).
  void BecomeContainer(JSONValueType containerType) {
    value.ClearAll();
    type = containerType;
  }

  // Child list edits, on an object or array. A tree takes one append per value.
  void AppendChild(JSONNode* child) {
    const JSONNodeLink link = LinkOf(child);
    child->next_ = LinkOf(this);
    child->endsList_ = 1;
    if (JSONNode* last = LastChild()) {
      last->next_ = link;
      last->endsList_ = 0;
    } else {
      SetFirstLink(link);
    }
    SetLastLink(link);
  }
  void InsertChildAfter(JSONNode* child, JSONNode* after);  // after == null: first
  void UnlinkChild(JSONNode* child);

 private:
  friend class JSONNodePool;
  static JSONNode* Resolve(JSONNodeLink link);
  static JSONNodeLink LinkOf(const JSONNode* node);
  // The child links of a container, in the spare bytes of its empty value; none for a scalar,
  // whose value bytes are its text.
  static constexpr int32_t kFirstAt = JSONText::kSpareAt;
  static constexpr int32_t kLastAt =
      JSONText::kSpareAt + static_cast<int32_t>(sizeof(JSONNodeLink));
  static_assert(2 * sizeof(JSONNodeLink) <= JSONText::kSpareBytes, "two links in an empty text");
  JSONNodeLink LinkAt(int32_t at) const {
    JSONNodeLink link{};
    if (IsContainer()) std::memcpy(&link, value.bytes_ + at, sizeof link);
    return link;
  }
  void SetLinkAt(int32_t at, JSONNodeLink link) {
    std::memcpy(value.bytes_ + at, &link, sizeof link);
  }
  JSONNodeLink FirstLink() const { return LinkAt(kFirstAt); }
  JSONNodeLink LastLink() const { return LinkAt(kLastAt); }
  void SetFirstLink(JSONNodeLink link) { SetLinkAt(kFirstAt, link); }
  void SetLastLink(JSONNodeLink link) { SetLinkAt(kLastAt, link); }
  // A released node links the pool's free list through its name bytes, so that its own links
  // still lead a release walk on through the subtree.
  JSONNodeLink FreeLink() const {
    JSONNodeLink link;
    std::memcpy(&link, name.bytes_, sizeof link);
    return link;
  }
  void SetFreeLink(JSONNodeLink link) { std::memcpy(name.bytes_, &link, sizeof link); }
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
    if (node) {
      freeList_ = JSONNode::Resolve(node->FreeLink());
    } else {
      node = slabs_ && usedInSlab_ < kSlabNodes ? SlabNode(usedInSlab_++) : AllocateInNewSlab();
      if (!node) return nullptr;
    }
    return new (node) JSONNode();
  }
  // Gives back the node and every node below it; the caller unlinks it first.
  void ReleaseSubtree(JSONNode* node);
  // Gives every slab back to the heap.
  void ReleaseAll();
  // Bytes of heap the slabs hold now.
  size_t HeldBytes() const;

 private:
  struct Slab {
    uint32_t number;  // first (json_slabs::NumberOf reads it there); 0 in a 32-bit build
    Slab* next;
  };
  static constexpr size_t kSlabHeader = 16;
  // The nodes follow the slab header, as many as fit in a cache block.
  static constexpr int32_t kSlabNodes =
      static_cast<int32_t>((json_blocks::kBlockBytes - kSlabHeader) / sizeof(JSONNode));
#ifdef TAVREL_JSON_NUMBERED_NODES
  static_assert(sizeof(JSONNode) % (1u << json_slabs::kOffsetShift) == 0,
                "every node of a slab has a number");
#endif
  JSONNode* SlabNode(int32_t i) const {
    return reinterpret_cast<JSONNode*>(reinterpret_cast<char*>(slabs_) + kSlabHeader) + i;
  }
  // The first node of a new slab; null when the heap is exhausted.
  JSONNode* AllocateInNewSlab();
  Slab* slabs_ = nullptr;
  JSONNode* freeList_ = nullptr;  // linked through JSONNode::FreeLink
  int32_t usedInSlab_ = 0;
};

// The bytes of the node texts of one document that are too long to sit in their nodes, in
// large blocks given back all at once.
class JSONTextStore {
 public:
  JSONTextStore() = default;
  JSONTextStore(const JSONTextStore&) = delete;
  JSONTextStore& operator=(const JSONTextStore&) = delete;
  ~JSONTextStore() { ReleaseAll(); }

  // Room for n bytes and a terminator; null when the heap is exhausted. Commit keeps what was
  // written there; a room left without Commit stays free for the next Reserve.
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
  // Sets the text to a copy of the bytes: inline when they are short enough, otherwise
  // copied into the store. 0 or 200.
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
static_assert(sizeof(JSONNode) == 40, "a node, of 64-bit and 32-bit builds alike");

inline JSONNode* JSONNode::Resolve(JSONNodeLink link) {
#ifdef TAVREL_JSON_NUMBERED_NODES
  // Number 0 falls on slab 0, which is never handed out and whose entry stays null.
  return reinterpret_cast<JSONNode*>(json_slabs::Address(link));
#else
  return link;
#endif
}

inline JSONNodeLink JSONNode::LinkOf(const JSONNode* node) {
#ifdef TAVREL_JSON_NUMBERED_NODES
  return node ? json_slabs::NumberOf(node) : 0;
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
