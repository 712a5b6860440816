/*
 * Walks and edits the child lists of a JSON tree, and manages the memory its nodes and long texts
 * sit in. The last child's link names the parent, so every edit keeps the end mark and the
 * container's first and last links in step. Nodes come from chained slabs and return through a
 * free list, while text blocks are given back only all together. A subtree must be unlinked before
 * its release, which leaves the parent's links alone.
 */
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
  if (index < 0) return nullptr;
  JSONNode* child = FirstChild();
  while (child && index-- > 0) child = child->NextSibling();
  return child;
}

// A scalar counts 0: FirstChild reads links only out of objects and arrays.
int32_t JSONNode::ChildCount() const {
  int32_t count = 0;
  for (const JSONNode* child = FirstChild(); child; child = child->NextSibling()) ++count;
  return count;
}

int32_t JSONNode::Position() const {
  const JSONNode* parent = Parent();
  if (!parent) return 0;
  int32_t position = 0;
  for (const JSONNode* child = parent->FirstChild(); child && child != this;
       child = child->NextSibling()) {
    ++position;
  }
  return position;
}

JSONNode* JSONNode::PreviousSibling() const {
  const JSONNode* parent = Parent();
  if (!parent) return nullptr;
  JSONNode* previous = nullptr;
  for (JSONNode* child = parent->FirstChild(); child && child != this;
       child = child->NextSibling()) {
    previous = child;
  }
  return previous;
}

// For an array item the result points into room, so room must outlive it. The third item is "[2]"
// in JSONPath and "[3]" in XPath.
const char* JSONNode::GetName(bool jsonPath, JSONIndexText& room) const {
  if (!name.IsEmpty() || !Parent()) return name.CStr();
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
  // Whole names are compared, so an array item, whose name is empty, matches only an empty step
  // and "*".
  return StrNICmp(name.CStr(), stepName, INT32_MAX) == 0;
}

JSONNode* JSONNode::FindChild(const char* stepName) const {
  for (JSONNode* child = FirstChild(); child; child = child->NextSibling()) {
    if (child->NameMatches(stepName)) return child;
  }
  return nullptr;
}

void JSONNode::InsertChildAfter(JSONNode* child, JSONNode* after) {
  if (after == LastChild()) {
    AppendChild(child);  // after the last child, or into an empty list
    return;
  }
  // Here the list has children and the new one does not go last, so the container's last link
  // stays as it is.
  const JSONNodeLink link = LinkOf(child);
  child->endsList_ = 0;  // a sibling follows it
  if (!after) {
    child->next_ = FirstLink();
    SetFirstLink(link);
  } else {
    child->next_ = after->next_;
    after->next_ = link;
  }
}

void JSONNode::UnlinkChild(JSONNode* child) {
  JSONNode* previous = nullptr;
  for (JSONNode* c = FirstChild(); c && c != child; c = c->NextSibling()) previous = c;
  if (previous) {
    // The previous node takes over both fields together: if the child was last, they are the
    // parent link and the end mark.
    previous->next_ = child->next_;
    previous->endsList_ = child->endsList_;
  } else {
    // An only child's next link names the parent and must not become the first link.
    SetFirstLink(child->endsList_ ? JSONNodeLink{} : child->next_);
  }
  // For an only child previous is null, which empties the last link too.
  if (child->endsList_) SetLastLink(LinkOf(previous));
  child->next_ = {};
  child->endsList_ = 1;
}

// ---------------------------------------------------------------- pool

JSONNode* JSONNodePool::AllocateInNewSlab() {
  Slab* slab = static_cast<Slab*>(json_blocks::Acquire());
  if (!slab) return nullptr;
  slab->number = 0;
#ifdef TAVREL_JSON_NUMBERED_NODES
  slab->number = json_slabs::Register(reinterpret_cast<char*>(slab));
  if (!slab->number) {
    json_blocks::Release(slab);
    return nullptr;
  }
#endif
  slab->next = slabs_;
  slabs_ = slab;
  // Node 0 goes to the caller at once; Allocate hands out the rest from 1 up.
  usedInSlab_ = 1;
  return SlabNode(0);
}

void JSONNodePool::ReleaseSubtree(JSONNode* node) {
  if (!node) return;
  // In document order without recursion: each node goes to the free list once the step past
  // it is known; the free list link leaves the links the walk climbs by untouched.
  for (JSONNode* current = node; current;) {
    JSONNode* next = NextInSubtree(current, node);
    current->SetFreeLink(JSONNode::LinkOf(freeList_));
    freeList_ = current;
    current = next;
  }
}

void JSONNodePool::ReleaseAll() {
  // Short texts sit in their nodes, and may be secrets as well: with ZeroMemory on the slabs
  // are wiped like the text blocks.
  const bool wipe = IsZeroMemoryEnabled();
  while (slabs_) {
    Slab* slab = slabs_;
    slabs_ = slab->next;
    if (wipe) {
      // The wipe starts past the header, whose number is still needed to unregister a numbered
      // slab.
      plat::WipeBytes(reinterpret_cast<char*>(slab) + kSlabHeader,
                      static_cast<size_t>(kSlabNodes) * sizeof(JSONNode));
    }
#ifdef TAVREL_JSON_NUMBERED_NODES
    json_slabs::Unregister(slab->number);
#endif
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
  // The extra byte is for the terminator: n of kSize - 1 still fits a shared block, n of kSize
  // gets its own.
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
    // Commit looks for such a room in the block right behind the current one, so it has to go
    // exactly there.
    blocks_->next = block;
  } else {
    block->next = blocks_;
    blocks_ = block;
  }
  return block->Data();
}

int JSONTextStore::Store(JSONText& text, const char* data, int32_t length) {
  // 11 bytes stay inline, 12 go to the store; when no room is found the text keeps its old
  // content.
  if (length <= JSONText::kInlineBytes) {
    text.Set(data, length);
    return 0;
  }
  char* room = Reserve(length);
  if (!room) return 200;
  std::memcpy(room, data, static_cast<size_t>(length));
  Commit(room, length);
  text.Point(room, length);
  return 0;
}

void JSONTextStore::ReleaseAll() {
  // Texts may be tokens and secrets: with ZeroMemory on they are wiped like byte strings are.
  const bool wipe = IsZeroMemoryEnabled();
  while (blocks_) {
    Block* block = blocks_;
    blocks_ = block->next;
    if (wipe) plat::WipeBytes(block->Data(), static_cast<size_t>(block->used));
    // This size test must match the one in ReserveBlock, since it tells which allocator the block
    // came from.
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
