#include "crypto/hash/keccak_f1600.h"

#include <cstring>

#include "platform/cpu_features.h"

namespace tavrel {
namespace {

const uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// A rotation written for both lane types: one 64-bit lane, or the same lane of four states in a
// vector (compilers turn the scalar form into a rotate instruction).
#define TAVREL_KECCAK_ROTL(x, n) (((x) << (n)) | ((x) >> (64 - (n))))

// One round per loop pass, every lane in a local of its own (aXY is lane X + 5Y), on lanes of
// type T: uint64_t, or four states side by side. Always inlined, so that each entry point
// compiles it for its own instruction set.
template <class T>
__attribute__((always_inline)) inline void Permute(T* lanes) {
  T a00 = lanes[0];
  T a10 = lanes[1];
  T a20 = lanes[2];
  T a30 = lanes[3];
  T a40 = lanes[4];
  T a01 = lanes[5];
  T a11 = lanes[6];
  T a21 = lanes[7];
  T a31 = lanes[8];
  T a41 = lanes[9];
  T a02 = lanes[10];
  T a12 = lanes[11];
  T a22 = lanes[12];
  T a32 = lanes[13];
  T a42 = lanes[14];
  T a03 = lanes[15];
  T a13 = lanes[16];
  T a23 = lanes[17];
  T a33 = lanes[18];
  T a43 = lanes[19];
  T a04 = lanes[20];
  T a14 = lanes[21];
  T a24 = lanes[22];
  T a34 = lanes[23];
  T a44 = lanes[24];
  for (int round = 0; round < 24; ++round) {
    // theta
    const T c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
    const T c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
    const T c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
    const T c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
    const T c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
    const T d0 = c4 ^ TAVREL_KECCAK_ROTL(c1, 1);
    const T d1 = c0 ^ TAVREL_KECCAK_ROTL(c2, 1);
    const T d2 = c1 ^ TAVREL_KECCAK_ROTL(c3, 1);
    const T d3 = c2 ^ TAVREL_KECCAK_ROTL(c4, 1);
    const T d4 = c3 ^ TAVREL_KECCAK_ROTL(c0, 1);
    // rho and pi
    const T b00 = a00 ^ d0;
    const T b13 = TAVREL_KECCAK_ROTL(a01 ^ d0, 36);
    const T b21 = TAVREL_KECCAK_ROTL(a02 ^ d0, 3);
    const T b34 = TAVREL_KECCAK_ROTL(a03 ^ d0, 41);
    const T b42 = TAVREL_KECCAK_ROTL(a04 ^ d0, 18);
    const T b02 = TAVREL_KECCAK_ROTL(a10 ^ d1, 1);
    const T b10 = TAVREL_KECCAK_ROTL(a11 ^ d1, 44);
    const T b23 = TAVREL_KECCAK_ROTL(a12 ^ d1, 10);
    const T b31 = TAVREL_KECCAK_ROTL(a13 ^ d1, 45);
    const T b44 = TAVREL_KECCAK_ROTL(a14 ^ d1, 2);
    const T b04 = TAVREL_KECCAK_ROTL(a20 ^ d2, 62);
    const T b12 = TAVREL_KECCAK_ROTL(a21 ^ d2, 6);
    const T b20 = TAVREL_KECCAK_ROTL(a22 ^ d2, 43);
    const T b33 = TAVREL_KECCAK_ROTL(a23 ^ d2, 15);
    const T b41 = TAVREL_KECCAK_ROTL(a24 ^ d2, 61);
    const T b01 = TAVREL_KECCAK_ROTL(a30 ^ d3, 28);
    const T b14 = TAVREL_KECCAK_ROTL(a31 ^ d3, 55);
    const T b22 = TAVREL_KECCAK_ROTL(a32 ^ d3, 25);
    const T b30 = TAVREL_KECCAK_ROTL(a33 ^ d3, 21);
    const T b43 = TAVREL_KECCAK_ROTL(a34 ^ d3, 56);
    const T b03 = TAVREL_KECCAK_ROTL(a40 ^ d4, 27);
    const T b11 = TAVREL_KECCAK_ROTL(a41 ^ d4, 20);
    const T b24 = TAVREL_KECCAK_ROTL(a42 ^ d4, 39);
    const T b32 = TAVREL_KECCAK_ROTL(a43 ^ d4, 8);
    const T b40 = TAVREL_KECCAK_ROTL(a44 ^ d4, 14);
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

namespace {

// Four states, lane by lane: one state at a time.
void PermuteTimes4Scalar(uint64_t lanes[25][4]) {
  for (int s = 0; s < 4; ++s) {
    uint64_t one[25];
    for (int i = 0; i < 25; ++i) one[i] = lanes[i][s];
    KeccakF1600(one);
    for (int i = 0; i < 25; ++i) lanes[i][s] = one[i];
  }
}

#if defined(__i386__) || defined(__x86_64__)
// The four states in the four 64-bit parts of AVX2 registers.
typedef uint64_t Lanes4 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void PermuteTimes4Avx2(uint64_t lanes[25][4]) {
  Lanes4 v[25];
  std::memcpy(v, lanes, sizeof v);
  Permute(v);
  std::memcpy(lanes, v, sizeof v);
}
#endif

}  // namespace

void KeccakF1600Times4(uint64_t lanes[25][4]) {
#if defined(__i386__) || defined(__x86_64__)
  if (ActiveCpuFeatures().avx2) return PermuteTimes4Avx2(lanes);
#endif
  PermuteTimes4Scalar(lanes);
}

}  // namespace tavrel
