#include "auth/ntlm/ntlm_responses.h"

#include "crypto/cipher/crypt_des.h"
#include "crypto/crypto_provider.h"
#include "platform/heap.h"

namespace tavrel {

namespace {

// Provider ids: the hashes are 23 + the hash id, HMAC-MD5 is 46.
constexpr int32_t kProviderMD4 = 32;
constexpr int32_t kProviderMD5 = 24;
constexpr int32_t kProviderSHA256 = 25;
constexpr int32_t kProviderHMACMD5 = 46;

constexpr uint8_t kLMConstant[8] = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

// One DES block under the 7 key bytes, spread into a DES key.
int DESUnder7(const uint8_t* key7, const uint8_t* data8, uint8_t* out8) {
  uint8_t key[8];
  DESKeyFrom7Bytes(key7, key);
  for (int i = 0; i < 8; ++i) out8[i] = data8[i];
  const int result = DESEncryptECB(out8, 1, key);
  plat::WipeBytes(key, sizeof(key));
  return result;
}

void AppendLE(ByteString& out, uint64_t value, int n, int& result) {
  for (int i = 0; i < n && !result; ++i) {
    result = out.AppendByte(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
  }
}

}  // namespace

int NTLMHash(const ByteString& passwordUtf16, ByteString& out) {
  return ComputeHash(kProviderMD4, passwordUtf16.Bytes(), passwordUtf16.Length(), out);
}

void DESKeyFrom7Bytes(const uint8_t* in, uint8_t* out) {
  out[0] = in[0] >> 1;
  out[1] = static_cast<uint8_t>(((in[0] & 0x01) << 6) | (in[1] >> 2));
  out[2] = static_cast<uint8_t>(((in[1] & 0x03) << 5) | (in[2] >> 3));
  out[3] = static_cast<uint8_t>(((in[2] & 0x07) << 4) | (in[3] >> 4));
  out[4] = static_cast<uint8_t>(((in[3] & 0x0F) << 3) | (in[4] >> 5));
  out[5] = static_cast<uint8_t>(((in[4] & 0x1F) << 2) | (in[5] >> 6));
  out[6] = static_cast<uint8_t>(((in[5] & 0x3F) << 1) | (in[6] >> 7));
  out[7] = in[6] & 0x7F;
  for (int i = 0; i < 8; ++i) {
    uint8_t b = static_cast<uint8_t>(out[i] << 1);
    int ones = 0;
    for (int bit = 1; bit < 8; ++bit) ones += (b >> bit) & 1;
    out[i] = static_cast<uint8_t>(b | (ones % 2 == 0 ? 1 : 0));
  }
}

int LMHash(const ByteString& password, ByteString& out) {
  uint8_t key[14] = {};
  for (int32_t i = 0; i < 14 && i < password.Length(); ++i) {
    const uint8_t c = password.Bytes()[i];
    key[i] = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
  }
  uint8_t hash[16];
  int result = DESUnder7(key, kLMConstant, hash);
  if (!result) result = DESUnder7(key + 7, kLMConstant, hash + 8);
  if (!result) result = out.Assign(hash, 16);
  plat::WipeBytes(key, sizeof(key));
  plat::WipeBytes(hash, sizeof(hash));
  return result;
}

int DESL(const uint8_t* key16, const uint8_t* data8, ByteString& out) {
  uint8_t third[7] = {key16[14], key16[15], 0, 0, 0, 0, 0};
  uint8_t response[24];
  int result = DESUnder7(key16, data8, response);
  if (!result) result = DESUnder7(key16 + 7, data8, response + 8);
  if (!result) result = DESUnder7(third, data8, response + 16);
  if (!result) result = out.Assign(response, 24);
  plat::WipeBytes(third, sizeof(third));
  return result;
}

int HMACMD5(const void* key, int32_t keyLength, const void* data, int32_t length, ByteString& out) {
  return ComputeHMAC(kProviderHMACMD5, key, keyLength, data, length, out);
}

int NTLMv2Response(const ByteString& key, const uint8_t* serverChallenge, const ByteString& bytes,
                   ByteString& out) {
  ByteString input(serverChallenge, 8);
  int result = input.AppendString(bytes);
  ByteString proof;
  if (!result) result = HMACMD5(key.Bytes(), key.Length(), input.Bytes(), input.Length(), proof);
  if (!result) result = out.AssignString(proof);
  if (!result) result = out.AppendString(bytes);
  return result;
}

int NTLMv2Key(const ByteString& ntHash, const ByteString& userUpperUtf16,
              const ByteString& domainUtf16, ByteString& out) {
  WipingString input;
  int result = input.AssignString(userUpperUtf16);
  if (!result) result = input.AppendString(domainUtf16);
  if (!result)
    result = HMACMD5(ntHash.Bytes(), ntHash.Length(), input.Bytes(), input.Length(), out);
  return result;
}

uint64_t NTLMBlobTime(uint64_t fileTime) {
  return fileTime / 10000 * 10000;
}

int NTLMv2Blob(const NtlmTargetInfo& info, uint64_t fileTime, const uint8_t* clientChallenge,
               ByteString& out) {
  ByteString blob;
  int result = blob.Append("\x01\x01\0\0\0\0\0\0", 8);
  AppendLE(blob, NTLMBlobTime(fileTime), 8, result);
  if (!result) result = blob.Append(clientChallenge, 8);
  AppendLE(blob, 0, 4, result);
  for (int32_t i = 0; i < info.ids.Count() && !result; ++i) {
    const ByteString* value = info.values.GetAt(i);
    const int32_t length = info.lengths.GetAt(i);
    AppendLE(blob, static_cast<uint32_t>(info.ids.GetAt(i)), 2, result);
    AppendLE(blob, static_cast<uint32_t>(length), 2, result);
    if (!result && value) result = blob.Append(value->Bytes(), value->Length());
  }
  AppendLE(blob, 0, 8, result);
  if (!result) result = out.TakeString(blob);
  return result;
}

int NTLMChannelBindingValue(const uint8_t* certificateDer, int32_t length, ByteString& out) {
  ByteString certificateHash;
  int result = ComputeHash(kProviderSHA256, certificateDer, length, certificateHash);
  static const char kPrefix[] = "tls-server-end-point:";
  ByteString structure;
  AppendLE(structure, 0, 16, result);
  AppendLE(structure, static_cast<uint32_t>(sizeof(kPrefix) - 1 + certificateHash.Length()), 4,
           result);
  if (!result) result = structure.Append(kPrefix, sizeof(kPrefix) - 1);
  if (!result) result = structure.AppendString(certificateHash);
  if (!result) result = ComputeHash(kProviderMD5, structure.Bytes(), structure.Length(), out);
  return result;
}

}  // namespace tavrel
