/*
 * Reads TLS fields through a cursor that moves only after a bounds check, and writes the matching
 * layouts. The first failed read makes Need refuse later ones. A caller can therefore read several
 * fields and test Failed once.
 */
#include "tls/tls_wire.h"

namespace tavrel {

bool WireReader::Need(int32_t n) {
  // Comparing n with what remains, not adding it to the offset, avoids overflow for a large n.
  if (failed_ || n < 0 || n > Remaining()) {
    failed_ = true;
    return false;
  }
  return true;
}

uint32_t WireReader::ReadUInt(int32_t n) {
  if (n < 1 || n > 4 || !Need(n)) {
    failed_ = true;
    return 0;
  }
  uint32_t value = 0;
  for (int32_t i = 0; i < n; ++i) value = value << 8 | data_[offset_ + i];
  offset_ += n;
  return value;
}

bool WireReader::ReadBytes(int32_t n, ByteString& out) {
  if (!Need(n)) return false;
  if (out.Assign(data_ + offset_, n)) {
    failed_ = true;
    return false;
  }
  offset_ += n;
  return true;
}

bool WireReader::ReadVector(int32_t lengthBytes, ByteString& out) {
  const uint32_t n = ReadUInt(lengthBytes);
  return !failed_ && ReadBytes(static_cast<int32_t>(n), out);
}

bool WireReader::Skip(int32_t n) {
  if (!Need(n)) return false;
  offset_ += n;
  return true;
}

int AppendUInt(ByteString& out, uint32_t value, int32_t n) {
  uint8_t bytes[4];
  // Filled from the last byte backwards: 0x0304 in two bytes gives 03 04.
  for (int32_t i = n - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
  return out.Append(bytes, n);
}

int AppendVector(ByteString& out, const uint8_t* data, int32_t length, int32_t lengthBytes) {
  int rc = lengthBytes ? AppendUInt(out, static_cast<uint32_t>(length), lengthBytes) : 0;
  return rc ? rc : out.Append(data, length);
}

void PatchUInt(ByteString& out, int32_t offset, uint32_t value, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i, value >>= 8) {
    out.Bytes()[offset + i] = static_cast<uint8_t>(value);
  }
}

}  // namespace tavrel
