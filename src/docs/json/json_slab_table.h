// The process-wide table of JSON node slabs, by number. A 64-bit build links the nodes of a
// tree by 32-bit numbers (the slab's number and the node's place in it) instead of pointers,
// and finds a node through this table: every document's slabs are in it while they hold nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Nodes are numbered where pointers are 64 bits wide.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define TAVREL_JSON_NUMBERED_NODES 1
#endif

namespace tavrel::json_slabs {

// Slabs of a numbered build are blocks aligned to kSlabAlignment, and a slab's first four bytes
// hold its number; so a node's own number follows from its address, and nodes carry none.
constexpr std::size_t kSlabAlignment = 64 * 1024;

// A node number: the slab number above the offset bits, below them the node's offset in its
// slab in units of four bytes (nodes are a multiple of four bytes long). Slab numbers start at
// 1, so no node has the number 0, which stands for no node. The table is one flat array (of
// untouched pages but for the slabs in use), so that finding a node is a single look-up and a
// shift; its numbers cover 16 GB of slabs.
constexpr int kOffsetShift = 2;
constexpr int kOffsetBits = 14;
constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
constexpr uint32_t kSlabs = 1u << (32 - kOffsetBits);
static_assert((std::size_t{1} << (kOffsetBits + kOffsetShift)) == kSlabAlignment,
              "the offset bits cover a slab");

// The address of each slab in use, by slab number.
extern char* g_slabs[kSlabs];

// A number for the slab at `slab` (its slab number shifted over the offset bits); 0 when
// every number is taken.
uint32_t Register(char* slab);
// Gives the number back once its slab holds no nodes any longer.
void Unregister(uint32_t number);

// The address of the numbered node; null for number 0.
inline char* Address(uint32_t number) {
  return g_slabs[number >> kOffsetBits] + ((number & kOffsetMask) << kOffsetShift);
}

// The number of the node at `node`, which lies in a registered slab.
inline uint32_t NumberOf(const void* node) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(node);
  uint32_t slab;
  std::memcpy(&slab, reinterpret_cast<const void*>(at & ~(kSlabAlignment - 1)), sizeof slab);
  return slab | static_cast<uint32_t>((at & (kSlabAlignment - 1)) >> kOffsetShift);
}

}  // namespace tavrel::json_slabs
