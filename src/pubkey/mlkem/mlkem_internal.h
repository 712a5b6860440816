// The FIPS 203 internals of ML-KEM: key generation from a 64-byte seed d || z, encapsulation
// with a given 32-byte message and decapsulation with implicit rejection. The service functions
// of mlkem.h draw the random inputs and pick the set by key length.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "pubkey/mlkem/mlkem_params.h"
#include "pubkey/mlkem/mlkem_poly.h"

namespace tavrel {

// The state of one ML-KEM operation; it lives on the caller's stack. The destructor wipes the
// secret parts.
class MLKEMContext {
 public:
  explicit MLKEMContext(const MLKEMParams& parameters);
  ~MLKEMContext();
  MLKEMContext(const MLKEMContext&) = delete;
  MLKEMContext& operator=(const MLKEMContext&) = delete;

  // Reads t and rho from an encapsulation key of the context's size and builds A and h;
  // 1606 when a coefficient of t is 3329 or more.
  int LoadEncapsulationKey(const uint8_t* ek);
  // A from rho.
  void BuildMatrix();
  // K-PKE encryption of m with the randomness r into ctSize bytes at out.
  void Encrypt(const uint8_t* m, const uint8_t* r, uint8_t* out);
  // K-PKE decryption of a ciphertext of ctSize bytes with s into 32 bytes at m.
  void Decrypt(const uint8_t* ciphertext, uint8_t* m);

  MLKEMParams params;
  MLKEMPoly s[kMLKEMMaxK];
  MLKEMPoly t[kMLKEMMaxK];
  uint8_t rho[32];
  uint8_t h[32];
  uint8_t z[32];
  MLKEMPoly A[kMLKEMMaxK * kMLKEMMaxK];  // row by row; (i, j) from rho || i || j
  ByteString ek;
  ByteString dk;
};

// 1602 unless seed holds 64 bytes.
int MLKEMKeyGen(const MLKEMParams& parameters, const uint8_t* seed, int32_t seedLength,
                ByteString& dk, ByteString& ek);
// 1603 for an ek of the wrong size, 1602 for an m other than 32 bytes, 1606 for an ek
// coefficient out of range.
int MLKEMEncaps(const MLKEMParams& parameters, const uint8_t* ek, int32_t ekLength,
                const uint8_t* m, int32_t mLength, ByteString& ciphertext, ByteString& secret);
// 1604 for a dk of the wrong size, 1605 for a ciphertext of the wrong size, 1607 when the
// secret vector is out of range or the stored hash is not that of the embedded ek, 1606 for
// an embedded ek out of range. A wrong ciphertext of the right size yields the implicit
// rejection secret with 0.
int MLKEMDecaps(const MLKEMParams& parameters, const uint8_t* dk, int32_t dkLength,
                const uint8_t* ciphertext, int32_t ciphertextLength, ByteString& secret);

}  // namespace tavrel
