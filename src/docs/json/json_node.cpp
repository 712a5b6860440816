#include "docs/json/json_node.h"

#include <new>

#include "core/text/text_utils.h"
#include "platform/heap.h"

namespace tavrel {

JSONNode* JSONNode::GetChild(int32_t index) const {
  if (index < 0 || index >= childCount) return nullptr;
  JSONNode* child = firstChild;
  while (child && index-- > 0) child = child->nextSibling;
  return child;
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

void JSONNode::AppendChild(JSONNode* child) {
  child->parent = this;
  child->nextSibling = nullptr;
  child->previousSibling = lastChild;
  if (lastChild) {
    lastChild->nextSibling = child;
  } else {
    firstChild = child;
  }
  lastChild = child;
  ++childCount;
}

void JSONNode::InsertChildAfter(JSONNode* child, JSONNode* after) {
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

// ---------------------------------------------------------------- pool

struct JSONNodePool::Slot {
  union {
    JSONNode node;
    Slot* nextFree;
  };
  bool alive;
  Slot() : nextFree(nullptr), alive(false) {}
  ~Slot() {}
};

struct JSONNodePool::Slab {
  static constexpr int32_t kSlots = 256;
  Slab* next;
  Slot slots[kSlots];
};

JSONNode* JSONNodePool::Allocate() {
  Slot* slot = freeList_;
  if (slot) {
    freeList_ = slot->nextFree;
  } else {
    if (!slabs_ || usedInSlab_ == Slab::kSlots) {
      void* block = plat::HeapAlloc(sizeof(Slab));
      if (!block) return nullptr;
      Slab* slab = static_cast<Slab*>(block);
      slab->next = slabs_;
      for (Slot& s : slab->slots) s.alive = false;
      slabs_ = slab;
      usedInSlab_ = 0;
    }
    slot = &slabs_->slots[usedInSlab_++];
  }
  new (&slot->node) JSONNode();
  slot->alive = true;
  return &slot->node;
}

void JSONNodePool::Destroy(JSONNode* node) {
  Slot* slot = reinterpret_cast<Slot*>(node);
  node->~JSONNode();
  slot->alive = false;
  slot->nextFree = freeList_;
  freeList_ = slot;
}

void JSONNodePool::ReleaseSubtree(JSONNode* node) {
  if (!node) return;
  // Post-order without recursion: descend to a leaf, free it, climb.
  JSONNode* top = node;
  JSONNode* current = node;
  for (;;) {
    while (current->firstChild) current = current->firstChild;
    if (current == top) {
      Destroy(current);
      return;
    }
    JSONNode* parent = current->parent;
    parent->firstChild = current->nextSibling;
    Destroy(current);
    current = parent->firstChild ? parent->firstChild : parent;
    if (!parent->firstChild) parent->lastChild = nullptr;
  }
}

void JSONNodePool::ReleaseAll() {
  while (slabs_) {
    Slab* slab = slabs_;
    for (Slot& s : slab->slots) {
      if (s.alive) s.node.~JSONNode();
    }
    slabs_ = slab->next;
    plat::HeapFree(slab);
  }
  freeList_ = nullptr;
  usedInSlab_ = 0;
}

}  // namespace tavrel
