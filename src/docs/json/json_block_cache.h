// Blocks of one size for the node slabs and text stores of JSON documents. Blocks given back
// are kept, up to a bound, for the next document, so that reading one service answer after
// another reuses warm memory instead of returning it to the system and faulting it in again.
#pragma once

#include <cstddef>

#include "docs/json/json_slab_table.h"

namespace tavrel::json_blocks {

constexpr std::size_t kBlockBytes = 64 * 1024 - 64;
#ifdef TAVREL_JSON_NUMBERED_NODES
// Where nodes are numbered, every block is aligned as a node slab must be.
static_assert(kBlockBytes <= json_slabs::kSlabAlignment, "a block fits its alignment");
#endif
// At most this many idle blocks are kept for the whole process (16 MB).
constexpr int kMaxIdleBlocks = 256;

// A block of kBlockBytes (aligned to json_slabs::kSlabAlignment where nodes are numbered), or
// null when the heap is exhausted.
void* Acquire();
// Keeps the block for reuse, or frees it when enough are kept already.
void Release(void* block);
// How many blocks are kept idle now.
int IdleBlocks();

}  // namespace tavrel::json_blocks
