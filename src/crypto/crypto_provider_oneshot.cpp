// One-call hashes, HMACs and HKDF-Expand on a provider of their own.
#include "crypto/algorithm_names.h"
#include "crypto/crypto_provider.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// The caller must have selected a hash successfully, as the engine pointer is used unchecked.
// Update with 1 completes the message, so the digest can be read straight after it.
int FinishHashInto(CryptoProvider& p, const void* data, int32_t length, ByteString& out) {
  HashEngine* e = p.Hash();
  if (int result = e->Update(data, length, 1)) return result;
  return out.Assign(e->Digest(), e->DigestLength());
}

int FinishMACInto(CryptoProvider& p, const void* data, int32_t length, ByteString& out) {
  MACEngine* e = p.MAC();
  if (int result = e->Update(data, length, 1)) return result;
  return out.Assign(e->MAC(), e->MACLength());
}

}  // namespace

int ComputeHash(int32_t id, const void* data, int32_t length, ByteString& out) {
  // Local to the call, so its destructor releases the engine on every return path, failures
  // included.
  CryptoProvider p;
  if (int result = p.SelectHash(id, 2)) return result;
  return FinishHashInto(p, data, length, out);
}

int ComputeHMAC(int32_t id, const void* key, int32_t keyLength, const void* data, int32_t length,
                ByteString& out) {
  CryptoProvider p;
  if (int result = p.SelectHMAC(id, key, keyLength, 2)) return result;
  return FinishMACInto(p, data, length, out);
}

int ComputeHashByName(const char* name, const void* data, int32_t length, ByteString& out) {
  return ComputeHash(HashIdFromName(name), data, length, out);
}

int ComputeHMACByName(const char* name, const void* key, int32_t keyLength, const void* data,
                      int32_t length, ByteString& out) {
  return ComputeHMAC(ParseHMACName(name), key, keyLength, data, length, out);
}

// Runs the same steps as ComputeHashByName but returns 0 once the hash is computed, whatever
// storing it gives.
int DigestByName(const void* data, int32_t length, const char* name, ByteString& out) {
  CryptoProvider p;
  if (int result = p.SelectHash(HashIdFromName(name), 2)) return result;
  HashEngine* e = p.Hash();
  if (int result = e->Update(data, length, 1)) return result;
  out.Assign(e->Digest(), e->DigestLength());  // a failure to store is not reported
  return 0;
}

int HashMD4OrMD5(const char* name, const ByteString& data, ByteString& out) {
  // Cleared before data is read, so out must not be the same object as data. A null name selects
  // MD5.
  out.Clear();
  const bool md4 = name && plat::lstrcmpiA(name, "MD4") == 0;
  return DigestByName(data.Bytes(), data.Length(), md4 ? "MD4" : "MD5", out);
}

int ComputeHMACOnStrings(int32_t id, const ByteString& key, const ByteString& data,
                         ByteString& out) {
  return ComputeHMAC(id, key.Bytes(), key.Length(), data.Bytes(), data.Length(), out);
}

int HKDFExpand(int32_t hmacId, const ByteString& prk, const ByteString& info, int32_t length,
               ByteString& out) {
  // prk and info are read after this, so neither may be the same object as out.
  out.Clear();
  CryptoProvider p;
  if (int result = p.SelectHMAC(hmacId, prk.Bytes(), prk.Length(), 2)) return result;
  const int32_t hashLength = CryptoAlgorithmOutputSize(hmacId);
  if (length < 0 || hashLength <= 0) return kResultHKDFTooLong;
  // Rounds up in 64 bits, so a length near the 32-bit limit cannot overflow. With a 32-byte hash,
  // 42 bytes need 2 blocks and 8160 bytes the full 255; length 0 needs none and skips the loop.
  const int64_t blocks = (int64_t{length} + hashLength - 1) / hashLength;
  if (blocks > 255) return kResultHKDFTooLong;  // the one-byte counter would repeat
  ByteString t;
  for (int64_t i = 1; i <= blocks; ++i) {
    // At this point t holds the previous block, or nothing in the first round, so the MAC input
    // becomes previous block, info, counter byte. The counter starts at 1.
    if (int result = t.AppendString(info)) return result;
    if (int result = t.AppendByte(static_cast<uint8_t>(i))) return result;
    // Restarts the MAC under the key given to SelectHMAC; without it a round would continue from
    // the finished message before it.
    if (int result = p.Reset()) return result;
    MACEngine* e = p.MAC();
    if (int result = e->Update(t.Bytes(), t.Length(), 1)) return result;
    if (int result = out.Append(e->MAC(), e->MACLength())) return result;
    // Replaces the whole input with the new block, ready for info to be appended again.
    if (int result = t.Assign(e->MAC(), e->MACLength())) return result;
  }
  // Cuts the surplus of the last block: for 42 bytes, 64 were produced.
  return out.SetLength(length);
}

}  // namespace tavrel
