// The MIME decoder on arbitrary message bytes: every combination of the decoding flags, then
// every part's decoded data, from memory and from a host-like stream.
#include <cstddef>
#include <cstdint>

#include "core/data_stream.h"
#include "docs/mime/mime_codec.h"

// Each input is decoded twice with the same flags, by a fresh codec each time: first from Message,
// then through InputStream. The flags come from the first byte, which also stays part of the
// message. For example, 0x05 sets SpaceAroundBoundary and RequireVersionHeader only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int32_t length = static_cast<int32_t>(size);
  const uint8_t flags = size > 0 ? data[0] : 0;
  for (int source = 0; source < 2; ++source) {
    tavrel::MIMECodec codec;
    codec.CodePage = 65001;
    codec.SpaceAroundBoundary = flags & 1;
    codec.AllowMissingBoundary = (flags >> 1) & 1;
    codec.RequireVersionHeader = (flags >> 2) & 1;
    codec.IgnoreInvalidQPEncoding = (flags >> 3) & 1;
    codec.SanitizeFilename = (flags >> 4) & 1;
    codec.DecodeMessageHeaders = (flags >> 5) & 1;
    // Declared outside the branch because the codec keeps a pointer to it while the parts are read
    // below.
    tavrel::MemoryDataStream stream(data, length);
    int result;
    if (source == 0) {
      codec.Message.Assign(data, length);
      result = codec.DoAction(0);
    } else {
      codec.InputStream = &stream;
      result = codec.DoAction(6);
    }
    // Moves on instead of returning, so a failure from memory still lets the stream pass run.
    if (result != 0) continue;
    for (int32_t i = 0; i < codec.PartCount(); ++i) {
      const char* bytes = nullptr;
      int32_t n = 0;
      codec.GetPartDecodedData(i, &bytes, &n);
      tavrel::ByteString raw;
      codec.GetPartRawData(i, raw);
    }
    codec.GetMessageHeaderCount();
    // Index 0 is asked for even when the count is zero.
    codec.GetMessageHeaderValue(0);
  }
  return 0;
}
