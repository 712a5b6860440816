// Key blobs of the CNG interface read into key records.
#include <cstring>

#include "crypto/crypto_provider_results.h"
#include "pubkey/keys/key_completion.h"
#include "pubkey/keys/key_holder.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {
namespace {

constexpr int32_t kRSAHeaderBytes = 24;

// The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 would
// not fit a signed int.
uint32_t ReadUInt32LE(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int ImportRSABlob(const uint8_t* blob, int32_t length, KeyHolder& holder) {
  if (length < kRSAHeaderBytes) return kProviderNotImplemented;
  // bit length at 4, then the byte counts of e, n, p and q.
  const uint64_t sizes[4] = {ReadUInt32LE(blob + 8), ReadUInt32LE(blob + 12),
                             ReadUInt32LE(blob + 16), ReadUInt32LE(blob + 20)};
  // Summed in 64 bits so that four sizes near 2^32 cannot wrap past the check. Once end is within
  // length, each size also fits the int32_t casts below.
  uint64_t end = kRSAHeaderBytes;
  for (uint64_t size : sizes) end += size;
  if (end > static_cast<uint64_t>(length)) return kProviderNotImplemented;
  RSAKeyParts parts;
  ByteString* targets[4] = {&parts.e, &parts.n, &parts.p, &parts.q};
  // The parts lie back to back: sizes 3, 256, 128 and 128 put e at 24, n at 27, p at 283 and q at
  // 411, ending at 539. A part of size 0 stays empty.
  int32_t offset = kRSAHeaderBytes;
  for (int i = 0; i < 4; ++i) {
    const int32_t size = static_cast<int32_t>(sizes[i]);
    if (size > 0) {
      if (int e = targets[i]->Assign(blob + offset, size)) return e;
    }
    offset += size;
  }
  // Padding and completion work on the local parts, so a blob that fails there leaves the holder
  // unchanged.
  if (int e = parts.PadToModulusLength()) return e;
  if (int e = CompleteRSAKey(parts, 1)) return e;
  if (int e = holder.rsaParts.Copy(parts)) return e;
  holder.keyType = kKeyRSA;
  return 0;
}

}  // namespace

int KeyHolder::ImportCNGBlob(const uint8_t* blob, int32_t length) {
  // Three bytes are enough for either prefix comparison; the RSA reader checks for its full header
  // itself.
  if (!blob || length < 3) return kProviderNotImplemented;
  if (std::memcmp(blob, "RSA", 3) == 0) return ImportRSABlob(blob, length, *this);
  if (std::memcmp(blob, "EC", 2) == 0) {
    ByteString bytes;
    if (int e = bytes.Assign(blob, length)) return e;
    if (int e = ecParts.FromCNGBlob(bytes)) return e;
    keyType = kKeyEC;
    return 0;
  }
  return kProviderNotImplemented;
}

}  // namespace tavrel
