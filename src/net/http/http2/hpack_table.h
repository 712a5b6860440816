// The header table of one HPACK direction: element 0 an empty placeholder (so indexes follow
// RFC 7541 numbering), 1 to 61 the static table, from 62 the dynamic table, newest first.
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
  int AppendEntry(const char* name, const char* value);
  // Inserts a copy at index 62 and counts its size.
  int AddDynamic(const char* name, int32_t nameLength, const char* value, int32_t valueLength);

  // The smallest index from 1 holding both (byte-exact), or -1.
  int32_t FindEntry(const ByteString& name, const ByteString& value) const;
  // The smallest index from 1 holding the name, or -1.
  int32_t FindName(const ByteString& name) const;
  // One scan for both: the smallest index holding both (or -1), and in *nameIndex the smallest
  // holding the name (or -1).
  int32_t FindEntryAndName(const ByteString& name, const ByteString& value,
                           int32_t* nameIndex) const;
  // Removes the oldest dynamic entries while the dynamic size is above the maximum. Returns 0.
  int EvictTo(int32_t maximum);

  // Encoder side: a new limit (the peer's table size setting, at most 4096), announced by the
  // next block.
  void SetMaxSize(int32_t size);

  const HeaderField* Entry(int32_t index) const { return Entries.GetAt(index); }
  int32_t Count() const { return Entries.Count(); }

  HeaderFieldList Entries;
  int32_t DynamicSize = 0;
  // The size limit of the dynamic part (the decoder's or the encoder's, by direction).
  int32_t MaxSize = kHPACKDefaultTableSize;
  // Encoder side: the limit went down since the last block, which must then open with size
  // updates: the smallest limit reached (so the peer evicts as this side did), then MaxSize.
  bool SizeUpdatePending = false;
  int32_t SmallestPendingSize = kHPACKDefaultTableSize;

 private:
  // Hashes of every entry's name (high half) and value (low half), in the order of Entries:
  // the look-ups walk this contiguous array and read an entry's bytes only where its hashes
  // match. It follows Entries through the members here; when Entries was changed another way
  // the look-ups scan the entries.
  int HashInsert(int32_t at, const char* name, int32_t nameLength, const char* value,
                 int32_t valueLength);
  bool HashesInStep() const { return hashCount_ == Entries.Count(); }

  uint64_t* hashes_ = nullptr;
  int32_t hashCount_ = 0;
  int32_t hashCapacity_ = 0;
};

}  // namespace tavrel
