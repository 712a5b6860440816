#include "crypto/hash/keccak_f1600.h"

#include "crypto/hash/hash_bytes.h"
#include "platform/cpu_features.h"

namespace tavrel {
namespace {

using hashbytes::Rotl64;

const uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// One round per loop pass, every lane in a local of its own (aXY is lane X + 5Y). Always
// inlined, so that each entry point compiles it for its own instruction set.
__attribute__((always_inline)) inline void Permute(uint64_t lanes[25]) {
  uint64_t a00 = lanes[0];
  uint64_t a10 = lanes[1];
  uint64_t a20 = lanes[2];
  uint64_t a30 = lanes[3];
  uint64_t a40 = lanes[4];
  uint64_t a01 = lanes[5];
  uint64_t a11 = lanes[6];
  uint64_t a21 = lanes[7];
  uint64_t a31 = lanes[8];
  uint64_t a41 = lanes[9];
  uint64_t a02 = lanes[10];
  uint64_t a12 = lanes[11];
  uint64_t a22 = lanes[12];
  uint64_t a32 = lanes[13];
  uint64_t a42 = lanes[14];
  uint64_t a03 = lanes[15];
  uint64_t a13 = lanes[16];
  uint64_t a23 = lanes[17];
  uint64_t a33 = lanes[18];
  uint64_t a43 = lanes[19];
  uint64_t a04 = lanes[20];
  uint64_t a14 = lanes[21];
  uint64_t a24 = lanes[22];
  uint64_t a34 = lanes[23];
  uint64_t a44 = lanes[24];
  for (int round = 0; round < 24; ++round) {
    // theta
    const uint64_t c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
    const uint64_t c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
    const uint64_t c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
    const uint64_t c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
    const uint64_t c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
    const uint64_t d0 = c4 ^ Rotl64(c1, 1);
    const uint64_t d1 = c0 ^ Rotl64(c2, 1);
    const uint64_t d2 = c1 ^ Rotl64(c3, 1);
    const uint64_t d3 = c2 ^ Rotl64(c4, 1);
    const uint64_t d4 = c3 ^ Rotl64(c0, 1);
    // rho and pi
    const uint64_t b00 = a00 ^ d0;
    const uint64_t b13 = Rotl64(a01 ^ d0, 36);
    const uint64_t b21 = Rotl64(a02 ^ d0, 3);
    const uint64_t b34 = Rotl64(a03 ^ d0, 41);
    const uint64_t b42 = Rotl64(a04 ^ d0, 18);
    const uint64_t b02 = Rotl64(a10 ^ d1, 1);
    const uint64_t b10 = Rotl64(a11 ^ d1, 44);
    const uint64_t b23 = Rotl64(a12 ^ d1, 10);
    const uint64_t b31 = Rotl64(a13 ^ d1, 45);
    const uint64_t b44 = Rotl64(a14 ^ d1, 2);
    const uint64_t b04 = Rotl64(a20 ^ d2, 62);
    const uint64_t b12 = Rotl64(a21 ^ d2, 6);
    const uint64_t b20 = Rotl64(a22 ^ d2, 43);
    const uint64_t b33 = Rotl64(a23 ^ d2, 15);
    const uint64_t b41 = Rotl64(a24 ^ d2, 61);
    const uint64_t b01 = Rotl64(a30 ^ d3, 28);
    const uint64_t b14 = Rotl64(a31 ^ d3, 55);
    const uint64_t b22 = Rotl64(a32 ^ d3, 25);
    const uint64_t b30 = Rotl64(a33 ^ d3, 21);
    const uint64_t b43 = Rotl64(a34 ^ d3, 56);
    const uint64_t b03 = Rotl64(a40 ^ d4, 27);
    const uint64_t b11 = Rotl64(a41 ^ d4, 20);
    const uint64_t b24 = Rotl64(a42 ^ d4, 39);
    const uint64_t b32 = Rotl64(a43 ^ d4, 8);
    const uint64_t b40 = Rotl64(a44 ^ d4, 14);
    // chi
    a00 = b00 ^ (~b10 & b20);
    a10 = b10 ^ (~b20 & b30);
    a20 = b20 ^ (~b30 & b40);
    a30 = b30 ^ (~b40 & b00);
    a40 = b40 ^ (~b00 & b10);
    a01 = b01 ^ (~b11 & b21);
    a11 = b11 ^ (~b21 & b31);
    a21 = b21 ^ (~b31 & b41);
    a31 = b31 ^ (~b41 & b01);
    a41 = b41 ^ (~b01 & b11);
    a02 = b02 ^ (~b12 & b22);
    a12 = b12 ^ (~b22 & b32);
    a22 = b22 ^ (~b32 & b42);
    a32 = b32 ^ (~b42 & b02);
    a42 = b42 ^ (~b02 & b12);
    a03 = b03 ^ (~b13 & b23);
    a13 = b13 ^ (~b23 & b33);
    a23 = b23 ^ (~b33 & b43);
    a33 = b33 ^ (~b43 & b03);
    a43 = b43 ^ (~b03 & b13);
    a04 = b04 ^ (~b14 & b24);
    a14 = b14 ^ (~b24 & b34);
    a24 = b24 ^ (~b34 & b44);
    a34 = b34 ^ (~b44 & b04);
    a44 = b44 ^ (~b04 & b14);
    a00 ^= kRoundConstants[round];
  }
  lanes[0] = a00;
  lanes[1] = a10;
  lanes[2] = a20;
  lanes[3] = a30;
  lanes[4] = a40;
  lanes[5] = a01;
  lanes[6] = a11;
  lanes[7] = a21;
  lanes[8] = a31;
  lanes[9] = a41;
  lanes[10] = a02;
  lanes[11] = a12;
  lanes[12] = a22;
  lanes[13] = a32;
  lanes[14] = a42;
  lanes[15] = a03;
  lanes[16] = a13;
  lanes[17] = a23;
  lanes[18] = a33;
  lanes[19] = a43;
  lanes[20] = a04;
  lanes[21] = a14;
  lanes[22] = a24;
  lanes[23] = a34;
  lanes[24] = a44;
}

#if defined(__i386__) || defined(__x86_64__)
// andn takes chi's complement and rorx the rotations without a copy: one instruction each less.
__attribute__((target("bmi,bmi2"))) void PermuteBmi(uint64_t lanes[25]) {
  Permute(lanes);
}
#endif

}  // namespace

void KeccakF1600(uint64_t lanes[25]) {
#if defined(__i386__) || defined(__x86_64__)
  if (ActiveCpuFeatures().bmi2) return PermuteBmi(lanes);
#endif
  Permute(lanes);
}

}  // namespace tavrel
