// RSAEngine: the library's own RSA. It holds one key as unsigned big-endian parts, performs the
// raw public and private operations and carries the PKCS #1 v2.2 paddings and key generation.
//
// The private operation is blinded (c * r^e, then * r^-1) and its exponentiations run in
// constant time; its result is checked under e before anything leaves the engine. The blinding
// pair (r^e, r^-1) is drawn afresh for the first operation after a load and then every
// kBlindingRefresh operations; in between both are squared, so each call has another r
// (r^2, r^4, ...) without an inversion. An engine serves one thread at a time. When a key lacks e
// but has d, p and q, e is derived at load for blinding and the check. A key of n and d alone can
// neither be blinded nor checked: it runs unblinded. Sizes from 384 bits load for interoperability
// with old peers; below 2048 bits they are weak.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/bigint/big_integer.h"
#include "pubkey/bigint/montgomery.h"
#include "pubkey/keys/key_parts.h"
#include "pubkey/rsa/key_engine_base.h"

namespace tavrel {

// The DigestInfo prefix of a PKCS#1 v1.5 signature for a hash name (any case): SHA1 (or empty),
// MD5, MD2, SHA224 to SHA512, RIPEMD160, MD5SHA1 (the single length byte 36) and RAW (empty).
// 1106 for any other name.
int DigestInfoPrefix(const char* hashName, ByteString& prefix);

class RSAEngine : public KeyEngineBase {
 public:
  RSAEngine() : KeyEngineBase(0) {}
  ~RSAEngine() override;

  virtual int DecryptPKCS1(const uint8_t* data, int32_t length, ByteString& out);
  virtual int EncryptPKCS1(const uint8_t* data, int32_t length, ByteString& out);
  // method 0 or any other value (method 1); see rsa_keygen.cpp.
  virtual int Generate(bool wantPrivate, RSAKeyParts& out, int32_t method);
  virtual int SetKey(const RSAKeyParts& parts);
  virtual int Verify(const uint8_t* hash, int32_t hashLength, const char* hashName,
                     const uint8_t* signature, int32_t signatureLength, bool& valid, bool pss,
                     int32_t saltLength, bool strict);
  virtual int Sign(const uint8_t* hash, int32_t hashLength, const char* hashName, ByteString& out,
                   bool pss, int32_t saltLength);
  virtual int Decrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                      const uint8_t* label, int32_t labelLength, const char* hashName,
                      const char* mgfHashName);
  virtual int Encrypt(const uint8_t* data, int32_t length, ByteString& out, bool oaep,
                      const uint8_t* label, int32_t labelLength, const char* hashName,
                      const char* mgfHashName);

  // Appends input^e mod n, left-padded to key size / 8 bytes. 1110 without n or e; 1121 when
  // the input is not below n.
  int PublicOp(const uint8_t* input, int32_t length, ByteString& out);
  // Appends input^d mod n without leading zero bytes. 1111 without a private key, 1121 for an
  // input not below n, 1120 when the result fails its check.
  int PrivateOp(const uint8_t* input, int32_t length, ByteString& out);

  int SignPKCS1(const uint8_t* hash, int32_t hashLength, const ByteString& prefix, ByteString& out);
  // Always strict: the signature must equal the expected block with the prefix, or with the
  // prefix without its NULL parameters, in all k bytes. strict is kept for the callers.
  int VerifyPKCS1(const uint8_t* hash, int32_t hashLength, const ByteString& prefix,
                  const uint8_t* signature, int32_t signatureLength, bool strict, bool& valid);
  int SignPSS(const uint8_t* hash, int32_t hashLength, const char* hashName, int32_t saltLength,
              ByteString& out);
  // mgfHashName names the hash of MGF1 (RFC 8017 B.2.1); null or empty: the message hash.
  int VerifyPSS(const uint8_t* hash, int32_t hashLength, const char* hashName, int32_t saltLength,
                const uint8_t* signature, int32_t signatureLength, bool& valid,
                const char* mgfHashName = nullptr);
  int EncryptOAEP(const uint8_t* data, int32_t length, const uint8_t* label, int32_t labelLength,
                  const char* hashName, const char* mgfHashName, ByteString& out);
  int DecryptOAEP(const uint8_t* data, int32_t length, const uint8_t* label, int32_t labelLength,
                  const char* hashName, const char* mgfHashName, ByteString& out);
  // The form for a TLS server: decrypts a block that must hold replacement.Length() bytes and
  // appends either the message or, when the padding or the length is wrong, the replacement,
  // chosen with masks; 0 in both cases (codes only for a missing key or a failing operation).
  int DecryptPKCS1OrReplace(const uint8_t* data, int32_t length, const ByteString& replacement,
                            ByteString& out);

  const RSAKeyParts& Key() const { return key_; }
  // Empties the key (the key size stays).
  int ClearKey();

 private:
  // k = byte length of n.
  int32_t ModulusBytes() const { return (n_.BitLength() + 7) / 8; }
  // input^d mod n in exactly k bytes (fixed width, no leading zeros removed).
  int PrivateOpFixed(const uint8_t* input, int32_t length, ByteString& out);
  int PrivateCore(const BigInteger& c, BigInteger& m);
  // Draws a new blinding pair, or squares the current one; in n's Montgomery form.
  int NextBlinding();
  int LoadNumbers();
  int GenerateKey(int32_t method);

  RSAKeyParts key_;
  // The parts as numbers, set at load.
  BigInteger n_, e_, d_, p_, q_, dp_, dq_, qi_;
  bool hasCRT_ = false;
  // The Montgomery forms of p and q for the CRT halves, made at load.
  Montgomery montP_, montQ_;
  // qi in p's Montgomery form, made at load.
  HeapWords<MontLimb> qiMontP_;
  // n's Montgomery form (made at load when e is known), and the blinding pair r^e and r^-1 in
  // it; blindUses_ counts the operations since the pair was drawn (0: none drawn).
  static constexpr int32_t kBlindingRefresh = 32;
  Montgomery montN_;
  HeapWords<MontLimb> blind_, unblind_;
  int32_t blindUses_ = 0;

  // The constant-time check marks the private parts of a loaded key as secret.
  friend struct RSAEngineSecrets;
};

}  // namespace tavrel
