// The header table of one HPACK direction: element 0 an empty placeholder (so indexes follow
// RFC 7541 numbering), 1 to 61 the static table, from 62 the dynamic table, newest first.
//
// The static entries are one process-wide array, built once, that every table reads. The
// dynamic entries live in a ring of slots: an insertion writes the slot after the newest, an
// eviction only moves the oldest mark, so neither moves the other entries, and a slot keeps its
// strings' storage for the next entry written there. Look-ups go through hash chains (one by
// name, one by name and value) instead of scanning the entries; the chains are built on the
// first look-up, so a decoder's table, which is never searched, hashes nothing.
#pragma once

#include <cstdint>

#include "net/http/http2/header_field.h"

namespace tavrel {

constexpr int32_t kHPACKStaticEntries = 61;
constexpr int32_t kHPACKFirstDynamic = 62;
constexpr int32_t kHPACKDefaultTableSize = 4096;

class HPACKTable {
 public:
  HPACKTable();
  ~HPACKTable();
  HPACKTable(const HPACKTable&) = delete;
  HPACKTable& operator=(const HPACKTable&) = delete;

  // Back to the placeholder and the static entries, dynamic size 0, limit 4096.
  int InitStaticTable();
  // Inserts a copy at index 62 and counts its size (the sources may be entries of this table).
  // 0 or 200.
  int AddDynamic(const char* name, int32_t nameLength, const char* value, int32_t valueLength);

  // Two steps of AddDynamic for a field decoded in place: the free slot the next entry goes to
  // (null when the heap is exhausted; it may move the entries, so it comes before any entry is
  // read), then, with its name and value written, its insertion at index 62.
  HeaderField* PrepareDynamic();
  void CommitDynamic();

  // The smallest index from 1 holding both (byte-exact), or -1.
  int32_t FindEntry(const ByteString& name, const ByteString& value) const;
  // The smallest index from 1 holding the name, or -1.
  int32_t FindName(const ByteString& name) const;
  // Both at once: the smallest index holding both (or -1), and in *nameIndex the smallest
  // holding the name (or -1).
  int32_t FindEntryAndName(const ByteString& name, const ByteString& value,
                           int32_t* nameIndex) const {
    return FindEntryAndName(name.Data(), name.Length(), value.Data(), value.Length(), nameIndex);
  }
  int32_t FindEntryAndName(const char* name, int32_t nameLength, const char* value,
                           int32_t valueLength, int32_t* nameIndex) const;
  // Removes the oldest dynamic entries while the dynamic size is above the maximum. Returns 0.
  int EvictTo(int32_t maximum);

  // Encoder side: a new limit (the peer's table size setting, at most 4096), announced by the
  // next block.
  void SetMaxSize(int32_t size);

  // The entry at an index below Count(), or null.
  const HeaderField* Entry(int32_t index) const;
  int32_t Count() const { return kHPACKFirstDynamic + static_cast<int32_t>(newest_ - oldest_); }

  int32_t DynamicSize = 0;
  // The size limit of the dynamic part (the decoder's or the encoder's, by direction).
  int32_t MaxSize = kHPACKDefaultTableSize;
  // Encoder side: the limit went down since the last block, which must then open with size
  // updates: the smallest limit reached (so the peer evicts as this side did), then MaxSize.
  bool SizeUpdatePending = false;
  int32_t SmallestPendingSize = kHPACKDefaultTableSize;

 private:
  // Each dynamic entry has a sequence number, counted from 1 by insertion; it sits in slot
  // (number & (capacity - 1)). The live numbers are oldest_ + 1 to newest_, so an entry's index
  // is 62 + newest_ - number. A chain link is the number of the next older entry in the same
  // bucket; a link at or below oldest_ (0 included) ends the chain.
  struct Slot {
    HeaderField field;
    uint32_t nameHash = 0;
    uint32_t fieldHash = 0;
    uint64_t nextName = 0;
    uint64_t nextField = 0;
  };
  static constexpr uint32_t kBuckets = 128;

  const Slot& SlotOf(uint64_t number) const { return slots_[number & (capacity_ - 1)]; }
  // Doubles the ring; false when the heap is exhausted.
  bool Grow();
  // Hashes the slot of the number and puts it at the head of its chains.
  void Link(uint64_t number) const;
  // Builds the chains when the first look-up comes.
  void EnsureChains() const;
  int32_t FindDynamicName(const char* name, int32_t nameLength, uint32_t nameHash) const;
  int32_t FindDynamicEntry(const char* name, int32_t nameLength, const char* value,
                           int32_t valueLength, uint32_t fieldHash) const;

  // The chains are a cache of the entries, filled in by the const look-ups.
  mutable Slot* slots_ = nullptr;
  uint32_t capacity_ = 0;  // a power of two, always above the number of live entries
  uint64_t oldest_ = 0;    // the number of the newest evicted entry
  uint64_t newest_ = 0;
  mutable bool chained_ = false;
  mutable uint64_t nameHeads_[kBuckets] = {};
  mutable uint64_t fieldHeads_[kBuckets] = {};
};

}  // namespace tavrel
