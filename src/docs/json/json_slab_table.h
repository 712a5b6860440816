// The process-wide table of JSON node slabs, by number. A 64-bit build links the nodes of a
// tree by 32-bit numbers (the slab's number and the node's slot in it) instead of pointers,
// and finds a node through this table: every document's slabs are in it while they hold nodes.
#pragma once

#include <cstddef>
#include <cstdint>

// Nodes are numbered where pointers are 64 bits wide.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define TAVREL_JSON_NUMBERED_NODES 1
#endif

namespace tavrel::json_slabs {

// A node number: the slab number above the slot bits, the slot below. Slab numbers start at 1,
// so no node has the number 0, which stands for no node. The table is one flat array (of
// untouched pages but for the slabs in use), so that finding a node is a single look-up; its
// numbers cover 64 GB of nodes.
constexpr int kSlotBits = 10;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kSlabs = 1u << 20;

// The address of the first node of each slab in use, by slab number.
extern char* g_slabs[kSlabs];

// A number for the slab whose nodes start at `nodes` (its slab number shifted over the slot
// bits); 0 when every number is taken.
uint32_t Register(char* nodes);
// Gives the number back once its slab holds no nodes any longer.
void Unregister(uint32_t number);

// The address of the numbered node, for nodes of `nodeSize` bytes; null for number 0.
inline char* Address(uint32_t number, size_t nodeSize) {
  return g_slabs[number >> kSlotBits] + (number & kSlotMask) * nodeSize;
}

}  // namespace tavrel::json_slabs
