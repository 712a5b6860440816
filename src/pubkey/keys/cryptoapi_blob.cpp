// The CryptoAPI private-key blobs of RSA ("RSA2") and DSA ("DSS4") keys: little-endian fields
// and numbers, each number zero-padded at its most significant end to its field.
#include "pubkey/keys/key_holder.h"

namespace tavrel {

namespace {

constexpr int kResultBlobPartTooLong = 9998;

int AppendUInt32LE(uint32_t v, ByteString& out) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  return out.Append(b, 4);
}

// The number little-endian in exactly width bytes; a number with more significant bytes than
// that is refused.
int AppendNumberLE(const ByteString& part, int32_t width, ByteString& out) {
  int32_t start = 0;
  while (start < part.Length() && part.Bytes()[start] == 0) ++start;
  const int32_t length = part.Length() - start;
  if (length > width) return kResultBlobPartTooLong;
  ByteString field;
  if (int e = field.SetLength(width)) return e;
  for (int32_t i = 0; i < length; ++i) field.Bytes()[i] = part.Bytes()[part.Length() - 1 - i];
  return out.AppendString(field);
}

int32_t BlobBitLength(const ByteString& part) {
  return (8 * part.Length() + 8) / 64 * 64;
}

// 8 x length, less 8 when the part starts with one zero byte.
int32_t DSSBitLength(const ByteString& part) {
  const bool leadingZero = !part.IsEmpty() && part.Bytes()[0] == 0;
  return 8 * part.Length() - (leadingZero ? 8 : 0);
}

int AppendRSABlob(const RSAKeyParts& source, ByteString& out) {
  RSAKeyParts parts;
  if (int e = parts.Copy(source)) return e;
  if (int e = parts.ComputeCRT()) return e;
  int32_t start = 0;
  while (start < parts.e.Length() && parts.e.Bytes()[start] == 0) ++start;
  if (parts.e.Length() - start > 4) return kResultBlobPartTooLong;
  uint32_t exponent = 0;
  for (int32_t i = start; i < parts.e.Length(); ++i) exponent = exponent << 8 | parts.e.Bytes()[i];
  const int32_t bits = BlobBitLength(parts.n);
  ByteString blob;
  const uint8_t header[8] = {0x07, 0x02, 0, 0, 0x00, 0xA4, 0, 0};
  if (int e = blob.Append(header, 8)) return e;
  if (int e = blob.Append("RSA2", 4)) return e;
  if (int e = AppendUInt32LE(static_cast<uint32_t>(bits), blob)) return e;
  if (int e = AppendUInt32LE(exponent, blob)) return e;
  if (int e = AppendNumberLE(parts.n, bits / 8, blob)) return e;
  for (const ByteString* s : {&parts.p, &parts.q, &parts.dp, &parts.dq, &parts.qi})
    if (int e = AppendNumberLE(*s, bits / 16, blob)) return e;
  if (int e = AppendNumberLE(parts.d, bits / 8, blob)) return e;
  return out.AppendString(blob);
}

int AppendDSSBlob(const DSAKeyParts& parts, ByteString& out) {
  const int32_t bitsP = DSSBitLength(parts.p), bitsQ = DSSBitLength(parts.q),
                bitsX = DSSBitLength(parts.x);
  const int32_t gyWidth = BlobBitLength(parts.p) / 8;
  ByteString blob;
  const uint8_t header[8] = {0x07, 0x03, 0, 0, 0x00, 0x22, 0, 0};
  if (int e = blob.Append(header, 8)) return e;
  if (int e = blob.Append("DSS4", 4)) return e;
  for (int32_t v : {bitsP, bitsQ, 0, bitsX})
    if (int e = AppendUInt32LE(static_cast<uint32_t>(v), blob)) return e;
  if (int e = AppendUInt32LE(0xFFFFFFFFu, blob)) return e;
  const uint8_t seed[20] = {};
  if (int e = blob.Append(seed, 20)) return e;
  if (int e = AppendNumberLE(parts.p, bitsP / 8, blob)) return e;
  if (int e = AppendNumberLE(parts.q, bitsQ / 8, blob)) return e;
  if (int e = AppendNumberLE(parts.g, gyWidth, blob)) return e;
  if (int e = AppendNumberLE(parts.y, gyWidth, blob)) return e;
  if (int e = AppendNumberLE(parts.x, bitsX / 8, blob)) return e;
  return out.AppendString(blob);
}

}  // namespace

int KeyHolder::ToCryptoAPIBlob(ByteString& out) const {
  if (keyType == kKeyRSA) return AppendRSABlob(rsaParts, out);
  if (keyType == kKeyDSA) return AppendDSSBlob(dsaParts, out);
  return 0;
}

}  // namespace tavrel
