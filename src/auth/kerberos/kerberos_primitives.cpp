#include "auth/kerberos/kerberos_primitives.h"

#include <cstring>
#include <numeric>

#include "crypto/cipher/cipher_result.h"
#include "crypto/crypto_provider.h"
#include "crypto/kdf_keyed_ops.h"
#include "platform/heap.h"
#include "platform/text.h"

namespace tavrel {

const char kKerberosIntegrityText[] = "Integrity check error.";
const char kKerberosUnsupportedTypeText[] = "Unsupported encryption type.";

namespace {

struct TypeEntry {
  int32_t number;
  const char* name;
  int32_t keyBytes;
};

constexpr TypeEntry kTypes[] = {
    {kEtypeDesCbcMd5, "des-cbc-md5", 8},
    {kEtypeRc4Hmac, "rc4-hmac", 16},
    {kEtypeAes128Sha1, "aes128-cts-hmac-sha1-96", 16},
    {kEtypeAes256Sha1, "aes256-cts-hmac-sha1-96", 32},
    {kEtypeAes128Sha256, "aes128-cts-hmac-sha256-128", 16},
    {kEtypeAes256Sha384, "aes256-cts-hmac-sha384-192", 32},
};

const TypeEntry* FindEntry(int32_t type) {
  for (const auto& entry : kTypes)
    if (entry.number == type) return &entry;
  return nullptr;
}

constexpr int kResultBadArgument = 202;

}  // namespace

const char* EncryptionTypeName(int32_t type) {
  const TypeEntry* entry = FindEntry(type);
  return entry ? entry->name : "Unknown";
}

int32_t EncryptionTypeFromName(const char* name) {
  if (!name) return -1;
  for (const auto& entry : kTypes)
    if (plat::lstrcmpiA(name, entry.name) == 0) return entry.number;
  return -1;
}

int32_t EncryptionTypeKeyLength(int32_t type) {
  const TypeEntry* entry = FindEntry(type);
  return entry ? entry->keyBytes : -1;
}

bool IsSupportedEncryptionType(int32_t type) {
  return FindEntry(type) != nullptr;
}

int NFold(int32_t bits, const ByteString& input, ByteString& out) {
  out.Clear();
  const int32_t inBytes = input.Length();
  if (bits <= 0 || bits % 8 || inBytes == 0) return kResultBadArgument;
  const int32_t outBytes = bits / 8;
  const int32_t inBits = inBytes * 8;
  const int32_t total = std::lcm(inBytes, outBytes);  // bytes of the repeated string
  if (int rc = out.SetLength(outBytes)) return rc;
  uint8_t* sum = out.Bytes();
  std::memset(sum, 0, static_cast<size_t>(outBytes));
  const uint8_t* in = input.Bytes();
  // Bit b (0 = most significant of byte 0) of the repetition r is bit (b - 13 r) mod k of the
  // input. The pieces are added from the least significant byte up, carrying as they go; the
  // carry out of a piece's top byte flows into the bottom byte of the next: the end-around carry
  // of one's-complement addition.
  uint32_t carry = 0;
  for (int32_t i = total - 1; i >= 0; --i) {
    const int32_t repetition = i / inBytes;
    const int32_t shift = static_cast<int32_t>((13LL * repetition) % inBits);
    uint32_t byte = 0;
    for (int32_t bit = 0; bit < 8; ++bit) {
      const int32_t position = (i % inBytes) * 8 + bit;
      const int32_t source = ((position - shift) % inBits + inBits) % inBits;
      const uint32_t value = in[source / 8] >> (7 - source % 8) & 1;
      byte |= value << (7 - bit);
    }
    const int32_t at = i % outBytes;
    carry += sum[at] + byte;
    sum[at] = static_cast<uint8_t>(carry);
    carry >>= 8;
  }
  // The carry out of the top of the last piece goes around to the bottom.
  while (carry) {
    for (int32_t k = outBytes - 1; carry && k >= 0; --k) {
      carry += sum[k];
      sum[k] = static_cast<uint8_t>(carry);
      carry >>= 8;
    }
  }
  return 0;
}

int KerberosCRC32(const ByteString& data, ByteString& out) {
  static const auto kTable = [] {
    struct Table {
      uint32_t entries[256];
    } table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table.entries[n] = c;
    }
    return table;
  }();
  uint32_t crc = 0;
  const uint8_t* p = data.Bytes();
  for (int32_t i = 0; i < data.Length(); ++i)
    crc = kTable.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return UInt32ToBytes(crc, false, out);
}

int KerberosDeriveRandom(const ByteString& key, const ByteString& constant, int32_t bits,
                         ByteString& out) {
  out.Clear();
  if (bits <= 0 || bits % 8) return kResultBadArgument;
  WipingString block;
  int rc = constant.Length() == 16 ? block.AssignString(constant) : NFold(128, constant, block);
  if (rc) return rc;
  const ByteString noIV;
  WipingString next;
  while (out.Length() < bits / 8) {
    if ((rc = AESCrypt(block, key, noIV, kModeECB, true, next))) break;
    const int32_t want = bits / 8 - out.Length();
    if ((rc = out.Append(next.Bytes(), want < 16 ? want : 16))) break;
    if ((rc = block.AssignString(next))) break;
  }
  if (rc) out.Clear();
  return rc;
}

int KDFHMACSHA2(const char* hmacName, const ByteString& key, const ByteString& label, int32_t bits,
                ByteString& out) {
  out.Clear();
  if (bits <= 0 || bits % 8) return kResultBadArgument;
  ByteString input, length;
  int rc = UInt32ToBytes(1, true, input);
  if (!rc) rc = input.AppendString(label);
  if (!rc) rc = input.AppendByte(0);
  if (!rc) rc = UInt32ToBytes(static_cast<uint32_t>(bits), true, length);
  if (!rc) rc = input.AppendString(length);
  WipingString mac;
  if (!rc) rc = HMACByName(hmacName, key, input, mac);
  if (!rc && mac.Length() < bits / 8) rc = kResultBadArgument;
  if (!rc) rc = out.Assign(mac.Bytes(), bits / 8);
  return rc;
}

int HMACByName(const char* hmacName, const ByteString& key, const ByteString& data,
               ByteString& out) {
  const int32_t id = HMACIdFromName(hmacName);
  if (id < 0) {
    out.Clear();
    return kResultBadArgument;
  }
  return ComputeHMACOnStrings(id, key, data, out);
}

int TruncatedHMAC(int32_t type, const ByteString& data, const ByteString& key, ByteString& out) {
  out.Clear();
  if (!IsAESEncryptionType(type)) return kResultKerberosUnsupportedType;
  WipingString mac;
  if (int rc = HMACByName(EncryptionTypeHMACName(type), key, data, mac)) return rc;
  return out.Assign(mac.Bytes(), EncryptionTypeChecksumSize(type));
}

int UInt32ToBytes(uint32_t value, bool bigEndian, ByteString& out) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[bigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  return out.Assign(bytes, 4);
}

bool KerberosBytesEqual(const uint8_t* a, const uint8_t* b, int32_t length) {
  uint8_t diff = 0;
  for (int32_t i = 0; i < length; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tavrel
