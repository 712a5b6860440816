// Header blocks: a header list encoded against the encoder's table, and a received block
// decoded against the decoder's table.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "net/http/http2/hpack_table.h"

namespace tavrel {

// The most one decoded block may hold, counting name + value + 32 per field.
constexpr int32_t kHPACKMaxDecodedList = 64 * 1024;

// Names whose literals go never-indexed (0001) whatever the settings say: credentials.
bool HPACKIsSensitiveHeader(const ByteString& name);

// One field to encode, read where it lies (nothing is copied before it is coded).
struct HeaderFieldRef {
  const char* Name;
  int32_t NameLength;
  const char* Value;
  int32_t ValueLength;
};

// Encodes the list: indexed fields, literals with incremental indexing (added to the table,
// which is then evicted to its MaxSize), and literals without indexing for the comma-separated
// names in withoutIndexing (any case). A pending table size change opens the block. 0 or 200.
int HPACKEncodeHeaderBlock(bool huffman, const HeaderFieldList& headerList, HPACKTable& table,
                           const char* withoutIndexing, ByteString& out);
// The same for count fields given by reference.
int HPACKEncodeHeaderFields(bool huffman, const HeaderFieldRef* fields, int32_t count,
                            HPACKTable& table, const char* withoutIndexing, ByteString& out);

// Told of each dynamic table size update the decoder applies.
class HPACKSizeUpdateListener {
 public:
  virtual void OnTableSizeUpdate(int32_t size) = 0;

 protected:
  ~HPACKSizeUpdateListener() = default;
};

// Decodes data[start, end) against the table and appends each field to out as two items, name
// then value. allowedTableSize is the limit this side advertised: a size update above it, or
// one after the first field, is refused. Returns 0, 200, or 9 (COMPRESSION_ERROR) with the
// reason in error; on failure out may hold the fields decoded before the fault.
int HPACKDecodeHeaderBlock(const uint8_t* data, int32_t start, int32_t end, HPACKTable& table,
                           int32_t allowedTableSize, StringList& out, TextString& error,
                           HPACKSizeUpdateListener* listener = nullptr);

}  // namespace tavrel
