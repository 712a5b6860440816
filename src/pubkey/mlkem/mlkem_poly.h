// Polynomial arithmetic of ML-KEM over Z_3329[X]/(X^256 + 1): Barrett reduction, the NTT and
// its inverse, base-case products, compression, byte encodings and the two samplers.
//
// Every coefficient is kept in [0, 3329). Nothing here branches on or indexes by a coefficient,
// except SampleNTT's rejection of public matrix candidates.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr uint32_t kMLKEMQ = 3329;

// One polynomial: 256 coefficients in a fixed 1024-byte block.
struct MLKEMPoly {
  uint32_t c[256];
};

// x mod 3329 for x below 2^24, without a branch.
uint32_t MLKEMReduce(uint32_t x);

void MLKEMPolyAdd(MLKEMPoly& a, const MLKEMPoly& b);  // a += b
void MLKEMPolySub(MLKEMPoly& a, const MLKEMPoly& b);  // a -= b
void MLKEMNTT(MLKEMPoly& f);
void MLKEMInvNTT(MLKEMPoly& f);
// out = sum of a[j] * b[j] for j below count (at most 4), in the NTT domain: the products
// are summed unreduced and reduced once.
void MLKEMInnerProduct(MLKEMPoly& out, const MLKEMPoly* const* a, const MLKEMPoly* b,
                       int32_t count);

void MLKEMCompress(MLKEMPoly& f, int32_t d);
void MLKEMDecompress(MLKEMPoly& f, int32_t d);

// 32 d bytes of d-bit values, least significant bit first.
void MLKEMByteEncode(const MLKEMPoly& f, int32_t d, uint8_t* out);
void MLKEMByteDecode(const uint8_t* in, int32_t d, MLKEMPoly& f);
// 384 bytes of 12-bit values; false when one of them is 3329 or more (f is filled anyway).
bool MLKEMByteDecode12(const uint8_t* in, MLKEMPoly& f);
// Bit i of the 32-byte message gives 1665 or 0.
void MLKEMDecodeMessage(const uint8_t* m, MLKEMPoly& f);
// Each coefficient rounded to one bit.
void MLKEMEncodeMessage(const MLKEMPoly& f, uint8_t* m);

// Uniform sampling in the NTT domain from SHAKE128(rho || i || j).
void MLKEMSampleNTT(const uint8_t* rho, uint8_t i, uint8_t j, MLKEMPoly& f);
// MLKEMSampleNTT for count (1 to 4) index pairs at once, into out[0 .. count - 1], with four
// SHAKE128 sponges side by side.
void MLKEMSampleNTTTimes4(const uint8_t* rho, const uint8_t (*indices)[2], int32_t count,
                          MLKEMPoly* const* out);
// The centred binomial distribution of eta from PRF(seed, n) = SHAKE256(seed || n).
void MLKEMSampleCBD(const uint8_t* seed, uint8_t n, int32_t eta, MLKEMPoly& f);

}  // namespace tavrel
