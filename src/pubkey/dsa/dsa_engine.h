// DSAEngine: the library's own DSA. It loads a key held as DSAKeyParts, signs and verifies
// hashes (raw r || s, or DER through an installed encoder) and generates domain parameters and
// keys by a prime search or by the FIPS 186-2 construction.
//
// The hash enters as its leftmost bits up to the bit length of q; raw signatures split at q's
// byte length. The nonce power g^k and its inverse k^(q-2) mod q run in constant time.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/keys/key_parts.h"
#include "pubkey/rsa/key_engine_base.h"

namespace tavrel {

// The engine behind every key that signs with sign, verify, generate and set-key operations.
class SignatureEngine : public KeyEngineBase {
 public:
  SignatureEngine() : KeyEngineBase(1) {}
};

// 30 len 02 rlen r 02 slen s with every length in one byte and the parts filling the signature.
bool IsShortDERSignature(const uint8_t* signature, int32_t length);

class DSAEngine : public SignatureEngine {
 public:
  ~DSAEngine() override;

  virtual int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out);
  virtual int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                     int32_t signatureLength, bool& valid);
  virtual int Generate(bool wantPrivate, DSAKeyParts& out, int32_t method);
  virtual int SetKey(const DSAKeyParts& parts);

  int GenerateByPrimeSearch();
  int GenerateFIPS186();

  const DSAKeyParts& Key() const { return key_; }
  int ClearKey();

  int32_t signatureFormat = 0;

 private:
  // The leftmost bits of the hash, as many as q has.
  int HashNumber(const uint8_t* hash, int32_t hashLength, BigInteger& z) const;
  int GenerateKeyPair(int32_t n);
  int StoreGenerated(const BigInteger& p, const BigInteger& q, const BigInteger& g);

  DSAKeyParts key_;
  BigInteger p_, q_, g_, y_, x_;

  // The constant-time check marks the private key of a loaded key as secret.
  friend struct DSAEngineSecrets;
};

}  // namespace tavrel
