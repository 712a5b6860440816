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
// so no node has the number 0, which stands for no node.
constexpr int kSlotBits = 10;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr int kRowBits = 12;
constexpr uint32_t kRowSlabs = 1u << kRowBits;
constexpr uint32_t kRows = 1u << (32 - kSlotBits - kRowBits);

// Rows of slab addresses (the first node of each slab); a row is made when its first number is
// handed out and is kept for the process.
extern char** g_rows[kRows];

// A number for the slab whose nodes start at `nodes`; 0 when every number is taken or the heap
// is exhausted.
uint32_t Register(char* nodes);
// Gives the number back once its slab holds no nodes any longer.
void Unregister(uint32_t slab);

// The address of slot `slot` of the numbered slab, for nodes of `nodeSize` bytes.
inline char* Address(uint32_t number, size_t nodeSize) {
  const uint32_t slab = number >> kSlotBits;
  return g_rows[slab >> kRowBits][slab & (kRowSlabs - 1)] + (number & kSlotMask) * nodeSize;
}

}  // namespace tavrel::json_slabs
