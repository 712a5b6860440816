#include "docs/json/json_node.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "core/process_switches.h"
#include "core/text/byte_string_encode.h"
#include "core/text/text_utils.h"
#include "docs/json/json_block_cache.h"
#include "platform/heap.h"

namespace tavrel {

JSONNode* JSONNode::GetChild(int32_t index) const {
  if (index < 0 || index >= childCount) return nullptr;
  JSONNode* child = firstChild;
  while (child && index-- > 0) child = child->nextSibling;
  return child;
}

int32_t JSONNode::Position() const {
  if (parent && parent->childPositionsStale_) parent->NumberChildren();
  return position_;
}

void JSONNode::NumberChildren() const {
  int32_t position = 0;
  for (const JSONNode* child = firstChild; child; child = child->nextSibling) {
    child->position_ = position++;
  }
  childPositionsStale_ = false;
}

const char* JSONNode::GetName(bool jsonPath, JSONIndexText& room) const {
  if (!name.IsEmpty() || !parent) return name.CStr();
  room.text[0] = '[';
  const int64_t n = int64_t{Position()} + (jsonPath ? 0 : 1);
  const int digits = Int64ToText(room.text + 1, sizeof room.text - 2, n);
  room.text[1 + digits] = ']';
  room.text[2 + digits] = 0;
  return room.text;
}

bool JSONNode::NameMatches(const char* stepName) const {
  if (!stepName || !*stepName) return true;
  if (stepName[0] == '*' && stepName[1] == 0) return true;
  return StrNICmp(name.CStr(), stepName, INT32_MAX) == 0;
}

JSONNode* JSONNode::FindChild(const char* stepName) const {
  for (JSONNode* child = firstChild; child; child = child->nextSibling) {
    if (child->NameMatches(stepName)) return child;
  }
  return nullptr;
}

void JSONNode::InsertChildAfter(JSONNode* child, JSONNode* after) {
  if (after != lastChild) childPositionsStale_ = true;
  if (!after || after == lastChild) {
    if (!after) {
      child->parent = this;
      child->previousSibling = nullptr;
      child->nextSibling = firstChild;
      if (firstChild) {
        firstChild->previousSibling = child;
      } else {
        lastChild = child;
      }
      firstChild = child;
      ++childCount;
      return;
    }
    AppendChild(child);
    return;
  }
  child->parent = this;
  child->previousSibling = after;
  child->nextSibling = after->nextSibling;
  after->nextSibling->previousSibling = child;
  after->nextSibling = child;
  ++childCount;
}

void JSONNode::UnlinkChild(JSONNode* child) {
  if (child->nextSibling) childPositionsStale_ = true;
  if (child->previousSibling) {
    child->previousSibling->nextSibling = child->nextSibling;
  } else {
    firstChild = child->nextSibling;
  }
  if (child->nextSibling) {
    child->nextSibling->previousSibling = child->previousSibling;
  } else {
    lastChild = child->previousSibling;
  }
  child->parent = child->previousSibling = child->nextSibling = nullptr;
  --childCount;
}

JSONNode* NextInSubtree(const JSONNode* node, const JSONNode* top) {
  if (node->firstChild) return node->firstChild;
  while (node && node != top) {
    if (node->nextSibling) return node->nextSibling;
    node = node->parent;
  }
  return nullptr;
}

bool JSONText::Equals(const char* data, int32_t length) const {
  return length_ == length && std::memcmp(data_, data, static_cast<size_t>(length)) == 0;
}

// ---------------------------------------------------------------- pool

struct JSONNodePool::Slab {
  Slab* next;
};

JSONNode* JSONNodePool::AllocateInNewSlab() {
  Slab* slab = static_cast<Slab*>(json_blocks::Acquire());
  if (!slab) return nullptr;
  slab->next = slabs_;
  slabs_ = slab;
  usedInSlab_ = 1;
  return SlabNode(0);
}

void JSONNodePool::ReleaseSubtree(JSONNode* node) {
  if (!node) return;
  // Post-order without recursion: descend to a leaf, give it back, climb.
  JSONNode* current = node;
  for (;;) {
    while (current->firstChild) current = current->firstChild;
    JSONNode* parent = current == node ? nullptr : current->parent;
    if (parent) parent->firstChild = current->nextSibling;
    current->nextSibling = freeList_;
    freeList_ = current;
    if (!parent) return;
    current = parent->firstChild ? parent->firstChild : parent;
  }
}

void JSONNodePool::ReleaseAll() {
  while (slabs_) {
    Slab* slab = slabs_;
    slabs_ = slab->next;
    json_blocks::Release(slab);
  }
  freeList_ = nullptr;
  usedInSlab_ = 0;
}

size_t JSONNodePool::HeldBytes() const {
  size_t bytes = 0;
  for (const Slab* slab = slabs_; slab; slab = slab->next) bytes += json_blocks::kBlockBytes;
  return bytes;
}

// ---------------------------------------------------------------- text store

char* JSONTextStore::ReserveBlock(int32_t n) {
  const int32_t size = n + 1 > Block::kSize ? n + 1 : Block::kSize;
  Block* block = static_cast<Block*>(
      size > Block::kSize ? plat::HeapAlloc(sizeof(Block) + static_cast<size_t>(size))
                          : json_blocks::Acquire());
  if (!block) return nullptr;
  block->size = size;
  block->used = 0;
  if (blocks_ && size > Block::kSize) {
    // A large text gets a block of its own behind the current one, which keeps its room.
    block->next = blocks_->next;
    blocks_->next = block;
  } else {
    block->next = blocks_;
    blocks_ = block;
  }
  return block->Data();
}

int JSONTextStore::Store(JSONText& text, const char* data, int32_t length) {
  if (length <= 0) {
    text.Clear();
    return 0;
  }
  char* room = Reserve(length);
  if (!room) return 200;
  std::memcpy(room, data, static_cast<size_t>(length));
  Commit(room, length);
  text.Set(room, length);
  return 0;
}

void JSONTextStore::ReleaseAll() {
  // Texts may be tokens and secrets: with ZeroMemory on they are wiped like byte strings are.
  const bool wipe = IsZeroMemoryEnabled();
  while (blocks_) {
    Block* block = blocks_;
    blocks_ = block->next;
    if (wipe) plat::WipeBytes(block->Data(), static_cast<size_t>(block->used));
    if (block->size > Block::kSize) {
      plat::HeapFree(block);
    } else {
      json_blocks::Release(block);
    }
  }
}

size_t JSONTextStore::HeldBytes() const {
  size_t bytes = 0;
  for (const Block* block = blocks_; block; block = block->next)
    bytes += block->size > Block::kSize ? sizeof(Block) + static_cast<size_t>(block->size)
                                        : json_blocks::kBlockBytes;
  return bytes;
}

}  // namespace tavrel
