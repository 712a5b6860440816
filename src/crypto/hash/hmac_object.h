// HMACObject: HMAC (RFC 2104) over a HashObject, the library's own MACEngine. One embedded
// HashObject computes the inner and then the outer hash; its digest is the MAC.
//
// Result codes: those of HashObject (200 out of memory, 2001 unknown hash id).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/hash/hash_engine.h"
#include "crypto/hash/hash_object.h"

namespace tavrel {

// The B of RFC 2104 for a hash id: 128 for the SHA-512 family, the rate for SHA-3, else 64.
int32_t HMACBlockSize(int32_t hashId);

class HMACObject : public MACEngine {
 public:
  static constexpr int32_t kMaxBlock = 144;  // the SHA3-224 rate

  HMACObject();
  ~HMACObject() override;

  const uint8_t* MAC() const override { return inner.digest.Bytes(); }
  int32_t MACLength() const override { return inner.digest.Length(); }
  int Init(int32_t newHashId, const void* keyBytes, int32_t keyLength) override;
  int Update(const void* data, int32_t length, int32_t final) override;
  int Reset() override;

  // Feeds data, first the keyed inner pad when a new MAC begins.
  int Update(const void* data, uint32_t length);
  // Finishes the MAC into inner.digest; the next Update begins a new MAC with the same key.
  int Final();
  // Init with the stored hash id and key, Update, Final, and the MAC into out.
  int ComputeMAC(const void* data, uint32_t length, ByteString& out);

  int32_t hashId = 0;
  TextString key;
  HashObject inner;
  int32_t keyPending = 1;
  uint8_t outerPad[kMaxBlock] = {};

 private:
  int StartMAC();
};

// Appends maskLength bytes of MGF1 (RFC 8017 B.2.1) over the named hash to out. 1113 for a null
// seed or a negative mask length; 2001 for an unknown hash name; nothing is appended then.
constexpr int kResultBadMGF1Argument = 1113;
int MGF1(const void* seed, int32_t seedLength, const char* hashName, int32_t maskLength,
         ByteString& out);

}  // namespace tavrel
