// libFuzzer target of the HPACK decoder: the input is a sequence of header blocks, each
// preceded by a length byte, decoded one after the other against one table (so the dynamic
// table carries from block to block). Every decoded list is encoded again and decoded by a
// fresh pair of tables to the same list.
//   build/native/fuzz/hpack_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/http/http2/hpack_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  HPACKTable table;
  HPACKTable encoder;
  HPACKTable decoder;
  size_t at = 0;
  while (at < size) {
    const size_t length = data[at++];
    const size_t end = at + length < size ? at + length : size;
    StringList fields;
    TextString error;
    int result = HPACKDecodeHeaderBlock(data, static_cast<int32_t>(at), static_cast<int32_t>(end),
                                        table, 4096, fields, error);
    if (table.DynamicSize > table.MaxSize || table.Count() > 62 + 4096 / 32) std::abort();
    at = end;
    if (result != 0) {
      if (error.IsEmpty()) std::abort();
      break;
    }
    HeaderFieldList list;
    for (int32_t i = 0; i + 1 < fields.Count(); i += 2) {
      AppendHeaderField(list, fields.Item(i), fields.ItemLength(i), fields.Item(i + 1),
                        fields.ItemLength(i + 1));
    }
    ByteString block;
    if (HPACKEncodeHeaderBlock(true, list, encoder, "", block) != 0) std::abort();
    StringList back;
    if (HPACKDecodeHeaderBlock(block.Bytes(), 0, block.Length(), decoder, 4096, back, error) != 0)
      std::abort();
    if (!back.Buffer().Equals(fields.Buffer())) std::abort();
  }
  return 0;
}
