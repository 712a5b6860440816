/*
 * Implements ML-KEM on top of the polynomial and Keccak helpers. An MLKEMContext carries one
 * operation's key parts: key generation or LoadEncapsulationKey fills rho, t, h and the matrix,
 * and Encrypt and Decrypt work on them. BuildMatrix needs rho, Encrypt needs the matrix and t, and
 * Decrypt needs s. Decapsulation decrypts, encrypts the result again and compares the ciphertexts
 * to choose which secret to return.
 */
#include "pubkey/mlkem/mlkem_internal.h"

#include <cstring>

#include "crypto/hash/keccak_sponge.h"
#include "platform/heap.h"
#include "pubkey/edwards/ct_declassify.h"

namespace tavrel {
namespace {

// The K-PKE secret key is the first 384 k bytes of dk; ek, h and z follow.
int32_t EncodedVectorBytes(const MLKEMParams& p) {
  // A polynomial has 256 coefficients of 12 bits, which is 384 bytes; k = 3 gives 1152.
  return 384 * p.k;
}

void EncodeVector(const MLKEMPoly* v, int32_t k, uint8_t* out) {
  for (int32_t i = 0; i < k; ++i) MLKEMByteEncode(v[i], 12, out + 384 * i);
}

// K' when equal is all ones, else K-bar, chosen with masks.
void SelectSecret(uint8_t mask, const uint8_t* whenEqual, const uint8_t* otherwise, uint8_t* out) {
  // The mask must be 0x00 or 0xFF, or the output would mix bits of both secrets. Both inputs are
  // read in full whichever is chosen, so the choice does not show in branches or memory accesses.
  for (int i = 0; i < 32; ++i) {
    out[i] = static_cast<uint8_t>((whenEqual[i] & mask) | (otherwise[i] & ~mask));
  }
}

// All ones when the two buffers are equal, by the OR of every byte's difference.
uint8_t EqualMask(const uint8_t* a, const uint8_t* b, int32_t length) {
  uint32_t difference = 0;
  for (int32_t i = 0; i < length; ++i) difference |= static_cast<uint32_t>(a[i] ^ b[i]);
  // A difference of 0 minus 1 wraps to 0xFFFFFFFF, whose next byte up is 0xFF. The other possible
  // values, 1 to 255, become 0 to 254, and the shift leaves 0.
  return static_cast<uint8_t>(((difference - 1) >> 8) & 0xFF);
}

}  // namespace

MLKEMContext::MLKEMContext(const MLKEMParams& parameters) : params(parameters) {
  // The matrix is not cleared here: BuildMatrix writes its first k * k entries before they are
  // read.
  std::memset(s, 0, sizeof s);
  std::memset(t, 0, sizeof t);
  std::memset(rho, 0, sizeof rho);
  std::memset(h, 0, sizeof h);
  std::memset(z, 0, sizeof z);
}

MLKEMContext::~MLKEMContext() {
  // s, z and dk are the secret parts and are overwritten; ek is public and just cleared. This runs
  // on each return path of the functions below, so they need no wipe of the context themselves.
  plat::WipeBytes(s, sizeof s);
  plat::WipeBytes(z, sizeof z);
  if (!dk.IsEmpty()) plat::WipeBytes(dk.Bytes(), static_cast<std::size_t>(dk.Length()));
  ek.Clear();
  dk.Clear();
}

void MLKEMContext::BuildMatrix() {
  // The entries four at a time, in row order.
  const int32_t k = params.k;
  uint8_t indices[4][2];
  MLKEMPoly* out[4];
  int32_t pending = 0;
  for (int32_t e = 0; e < k * k; ++e) {
    // Entry e lies in row e / k and column e % k: with k = 3, entry 5 is row 1, column 2.
    indices[pending][0] = static_cast<uint8_t>(e / k);
    indices[pending][1] = static_cast<uint8_t>(e % k);
    out[pending++] = &A[e];
    // A batch goes out when it is full or the entries end. With k = 2 there is one batch of four,
    // with k = 4 there are four, and with k = 3 the nine entries leave a single one for the plain
    // sampler.
    if (pending == 4 || e == k * k - 1) {
      if (pending == 1) {
        MLKEMSampleNTT(rho, indices[0][0], indices[0][1], *out[0]);
      } else {
        MLKEMSampleNTTTimes4(rho, indices, pending, out);
      }
      pending = 0;
    }
  }
}

// The caller must have checked that key has params.ekSize bytes. Each polynomial is decoded even
// after one is out of range, and the hash covers the key bytes exactly as received.
int MLKEMContext::LoadEncapsulationKey(const uint8_t* key) {
  bool inRange = true;
  for (int32_t i = 0; i < params.k; ++i) inRange &= MLKEMByteDecode12(key + 384 * i, t[i]);
  if (!inRange) return kResultMLKEMKeyOutOfRange;
  std::memcpy(rho, key + EncodedVectorBytes(params), 32);
  BuildMatrix();
  return SHA3_256(h, 32, key, 0, params.ekSize);
}

// Has no randomness of its own: the same m and r give the same ciphertext, which MLKEMDecaps
// relies on when it encrypts again.
void MLKEMContext::Encrypt(const uint8_t* m, const uint8_t* r, uint8_t* out) {
  const int32_t k = params.k;
  MLKEMPoly y[kMLKEMMaxK];
  // Each noise polynomial needs its own counter value, or two would be equal. With k = 3, y takes
  // 0 to 2, the e1 values 3 to 5 and the last noise 6.
  uint8_t n = 0;
  for (int32_t i = 0; i < k; ++i) {
    MLKEMSampleCBD(r, n++, params.eta1, y[i]);
    MLKEMNTT(y[i]);
  }
  const int32_t uBytes = 32 * params.du;
  for (int32_t i = 0; i < k; ++i) {
    const MLKEMPoly* row[kMLKEMMaxK];
    // Rows are used here and columns in MLKEMKeyGen, so one side works with the transpose of the
    // other. Changing one of them alone would make decryption fail.
    for (int32_t j = 0; j < k; ++j) row[j] = &A[i * k + j];
    MLKEMPoly u;
    MLKEMInnerProduct(u, row, y, k);
    MLKEMInvNTT(u);
    MLKEMPoly e1;
    MLKEMSampleCBD(r, n++, params.eta2, e1);
    MLKEMPolyAdd(u, e1);
    MLKEMCompress(u, params.du);
    // Each part takes 256 coefficients of du bits, or 32 * du bytes. With k = 3, du = 10 and dv =
    // 4 the ciphertext is 3 * 320 + 128 = 1088 bytes, v coming last.
    MLKEMByteEncode(u, params.du, out + uBytes * i);
  }
  const MLKEMPoly* keyPolys[kMLKEMMaxK];
  for (int32_t i = 0; i < k; ++i) keyPolys[i] = &t[i];
  MLKEMPoly v;
  MLKEMInnerProduct(v, keyPolys, y, k);
  MLKEMInvNTT(v);
  MLKEMPoly noise;
  MLKEMSampleCBD(r, n, params.eta2, noise);
  MLKEMPolyAdd(v, noise);
  // From here noise holds the message as a polynomial, a second reason to wipe it below.
  MLKEMDecodeMessage(m, noise);
  MLKEMPolyAdd(v, noise);
  MLKEMCompress(v, params.dv);
  MLKEMByteEncode(v, params.dv, out + uBytes * k);
  plat::WipeBytes(y, sizeof y);
  plat::WipeBytes(&v, sizeof v);
  plat::WipeBytes(&noise, sizeof noise);
}

// Reports no failure: any ciphertext of the right size yields some 32 bytes in m, and it is up to
// the caller to find out whether they are genuine.
void MLKEMContext::Decrypt(const uint8_t* ciphertext, uint8_t* m) {
  const int32_t k = params.k;
  const int32_t uBytes = 32 * params.du;
  MLKEMPoly u[kMLKEMMaxK];
  const MLKEMPoly* secret[kMLKEMMaxK];
  for (int32_t i = 0; i < k; ++i) {
    MLKEMByteDecode(ciphertext + uBytes * i, params.du, u[i]);
    MLKEMDecompress(u[i], params.du);
    // s is kept in NTT form, so u must be transformed before the two can be multiplied.
    MLKEMNTT(u[i]);
    secret[i] = &s[i];
  }
  MLKEMPoly product;
  MLKEMInnerProduct(product, secret, u, k);
  MLKEMInvNTT(product);
  MLKEMPoly w;
  MLKEMByteDecode(ciphertext + uBytes * k, params.dv, w);
  MLKEMDecompress(w, params.dv);
  // Subtracting the product leaves the message plus small noise, which MLKEMEncodeMessage rounds
  // away to bits.
  MLKEMPolySub(w, product);
  MLKEMEncodeMessage(w, m);
  plat::WipeBytes(&product, sizeof product);
  plat::WipeBytes(&w, sizeof w);
}

int MLKEMKeyGen(const MLKEMParams& parameters, const uint8_t* seed, int32_t seedLength,
                ByteString& dk, ByteString& ek) {
  if (!seed || seedLength != 64) return kResultMLKEMBadSeed;
  MLKEMContext context(parameters);
  const int32_t k = parameters.k;
  uint8_t input[33];
  std::memcpy(input, seed, 32);
  // Hashing k along with the seed makes one seed give unrelated keys for different parameter sets.
  input[32] = static_cast<uint8_t>(k);
  uint8_t rhoSigma[64];
  int result = SHA3_512(rhoSigma, 64, input, 0, 33);
  plat::WipeBytes(input, sizeof input);
  if (result) return result;
  std::memcpy(context.rho, rhoSigma, 32);
  std::memcpy(context.z, seed + 32, 32);
  const uint8_t* sigma = rhoSigma + 32;
  uint8_t n = 0;
  for (int32_t i = 0; i < k; ++i) {
    MLKEMSampleCBD(sigma, n++, parameters.eta1, context.s[i]);
    MLKEMNTT(context.s[i]);
  }
  context.BuildMatrix();
  for (int32_t i = 0; i < k; ++i) {
    const MLKEMPoly* column[kMLKEMMaxK];
    for (int32_t j = 0; j < k; ++j) column[j] = &context.A[j * k + i];
    MLKEMPoly e;
    MLKEMSampleCBD(sigma, n++, parameters.eta1, e);
    // t stays in NTT form, so the noise is transformed before it is added; Encrypt adds its noise
    // after the inverse transform instead.
    MLKEMNTT(e);
    MLKEMInnerProduct(context.t[i], column, context.s, k);
    MLKEMPolyAdd(context.t[i], e);
    plat::WipeBytes(&e, sizeof e);
  }
  // Wiped only now because sigma points into this buffer and the loops above still read it.
  plat::WipeBytes(rhoSigma, sizeof rhoSigma);

  const int32_t vectorBytes = EncodedVectorBytes(parameters);
  if ((result = context.ek.SetLength(parameters.ekSize)) != 0) return result;
  EncodeVector(context.t, k, context.ek.Bytes());
  std::memcpy(context.ek.Bytes() + vectorBytes, context.rho, 32);
  if ((result = SHA3_256(context.h, 32, context.ek.Bytes(), 0, parameters.ekSize)) != 0) {
    return result;
  }
  if ((result = context.dk.SetLength(parameters.dkSize)) != 0) return result;
  // The layout is s, ek, the hash of ek, then z; for k = 3 that is 1152 + 1184 + 32 + 32 = 2400
  // bytes. MLKEMDecaps finds the parts by the same offsets.
  uint8_t* out = context.dk.Bytes();
  EncodeVector(context.s, k, out);
  std::memcpy(out + vectorBytes, context.ek.Bytes(), parameters.ekSize);
  std::memcpy(out + vectorBytes + parameters.ekSize, context.h, 32);
  std::memcpy(out + vectorBytes + parameters.ekSize + 32, context.z, 32);
  if ((result = dk.Assign(context.dk.Bytes(), context.dk.Length())) != 0) return result;
  return ek.Assign(context.ek.Bytes(), context.ek.Length());
}

int MLKEMEncaps(const MLKEMParams& parameters, const uint8_t* ek, int32_t ekLength,
                const uint8_t* m, int32_t mLength, ByteString& ciphertext, ByteString& secret) {
  if (!ek || ekLength != parameters.ekSize) return kResultMLKEMBadEncapsulationKey;
  if (!m || mLength != 32) return kResultMLKEMBadSeed;
  MLKEMContext context(parameters);
  int result = context.LoadEncapsulationKey(ek);
  if (result) return result;
  uint8_t input[64];
  std::memcpy(input, m, 32);
  // Mixing in the key's hash ties the secret to this key. The first half of the digest becomes the
  // shared secret and the second half the randomness for Encrypt.
  std::memcpy(input + 32, context.h, 32);
  uint8_t kr[64];
  if ((result = SHA3_512(kr, 64, input, 0, 64)) != 0) return result;
  ByteString out;
  if ((result = out.SetLength(parameters.ctSize)) != 0) return result;
  context.Encrypt(m, kr + 32, out.Bytes());
  result = ciphertext.Assign(out.Bytes(), out.Length());
  if (!result) result = secret.Assign(kr, 32);
  plat::WipeBytes(input, sizeof input);
  plat::WipeBytes(kr, sizeof kr);
  return result;
}

int MLKEMDecaps(const MLKEMParams& parameters, const uint8_t* dk, int32_t dkLength,
                const uint8_t* ciphertext, int32_t ciphertextLength, ByteString& secret) {
  if (!dk || dkLength != parameters.dkSize) return kResultMLKEMBadDecapsulationKey;
  if (!ciphertext || ciphertextLength != parameters.ctSize) return kResultMLKEMBadCiphertext;
  MLKEMContext context(parameters);
  const int32_t k = parameters.k;
  const int32_t vectorBytes = EncodedVectorBytes(parameters);
  bool inRange = true;
  for (int32_t i = 0; i < k; ++i) inRange &= MLKEMByteDecode12(dk + 384 * i, context.s[i]);
  // Whether the key is well formed is no secret of the key.
  TAVREL_DECLASSIFY(&inRange, sizeof inRange);
  if (!inRange) return kResultMLKEMSecretOutOfRange;
  const uint8_t* embeddedKey = dk + vectorBytes;
  // Rebuilds t, rho, the matrix and h from the ek stored inside dk, since encrypting again needs
  // the public key.
  int result = context.LoadEncapsulationKey(embeddedKey);
  if (result) return result;
  // A key whose stored hash is not that of its own ek is damaged: refuse it rather than
  // decapsulate with a hash the peer never used.
  const uint8_t* storedHash = embeddedKey + parameters.ekSize;
  if (EqualMask(storedHash, context.h, 32) != 0xFF) return kResultMLKEMSecretOutOfRange;
  std::memcpy(context.z, storedHash + 32, 32);

  // The secret for a bad ciphertext comes from z and the ciphertext, so repeating that ciphertext
  // gives the same answer. It is computed before the comparison, so the work is the same for good
  // and bad input.
  uint8_t rejection[32];
  {
    KeccakSponge sponge;
    sponge.Init(136);
    sponge.Absorb(context.z, 0, 32);
    sponge.Absorb(ciphertext, 0, ciphertextLength);
    sponge.Pad(0x1F);
    sponge.Squeeze(rejection, 0, 32);
    plat::WipeBytes(&sponge, sizeof sponge);
  }
  uint8_t input[64];
  context.Decrypt(ciphertext, input);
  std::memcpy(input + 32, context.h, 32);
  uint8_t kr[64];
  if ((result = SHA3_512(kr, 64, input, 0, 64)) != 0) return result;
  ByteString reencrypted;
  if ((result = reencrypted.SetLength(parameters.ctSize)) != 0) return result;
  context.Encrypt(input, kr + 32, reencrypted.Bytes());
  uint8_t chosen[32];
  // A mismatch is not reported as an error: the call still succeeds, with the rejection secret,
  // and the two sides simply end up with different secrets.
  SelectSecret(EqualMask(ciphertext, reencrypted.Bytes(), ciphertextLength), kr, rejection, chosen);
  result = secret.Assign(chosen, 32);
  plat::WipeBytes(input, sizeof input);
  plat::WipeBytes(kr, sizeof kr);
  plat::WipeBytes(rejection, sizeof rejection);
  plat::WipeBytes(chosen, sizeof chosen);
  return result;
}

}  // namespace tavrel
