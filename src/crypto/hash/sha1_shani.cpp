// SHA-1 block compression with the x86 SHA extensions. Compiled for those instructions per
// function, so the rest of the library keeps its baseline instruction set.
#include "crypto/hash/sha1.h"

#include "crypto/hash/shani_quads.h"

#if defined(__i386__) || defined(__x86_64__)

namespace tavrel::sha1detail {
namespace {

struct Lanes {
  __m128i abcd, e0, e1;
  __m128i msg[4];
};

// Four rounds; quad J of 20. The message schedule runs three quads ahead of the rounds.
template <int J>
struct Quad {
  SHA_NI_TARGET static void Run(Lanes& s, const uint8_t* data, __m128i byteSwap) {
    __m128i& w = s.msg[J & 3];
    if constexpr (J < 4) w = hashbytes::LoadQuadWords<J>(data, byteSwap);
    __m128i& eIn = (J & 1) ? s.e1 : s.e0;
    __m128i& eOut = (J & 1) ? s.e0 : s.e1;
    if constexpr (J == 0) {
      eIn = _mm_add_epi32(eIn, w);
    } else {
      eIn = _mm_sha1nexte_epu32(eIn, w);
    }
    eOut = s.abcd;
    if constexpr (J >= 3 && J <= 18) s.msg[(J + 1) & 3] = _mm_sha1msg2_epu32(s.msg[(J + 1) & 3], w);
    s.abcd = _mm_sha1rnds4_epu32(s.abcd, eIn, J / 5);
    if constexpr (J >= 1 && J <= 16) s.msg[(J - 1) & 3] = _mm_sha1msg1_epu32(s.msg[(J - 1) & 3], w);
    if constexpr (J >= 2 && J <= 17) s.msg[(J - 2) & 3] = _mm_xor_si128(s.msg[(J - 2) & 3], w);
  }
};

}  // namespace

__attribute__((target("sha,sse4.1"))) void CompressShaNi(uint32_t* state, const uint8_t* data,
                                                         std::size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  Lanes s;
  s.abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1b);
  s.e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  s.e1 = _mm_setzero_si128();
  while (blocks--) {
    const __m128i abcdSaved = s.abcd;
    const __m128i eSaved = s.e0;
    hashbytes::RunQuads<Quad>(s, data, byteSwap, std::make_integer_sequence<int, 20>{});
    s.e0 = _mm_sha1nexte_epu32(s.e0, eSaved);
    s.abcd = _mm_add_epi32(s.abcd, abcdSaved);
    data += 64;
  }
  _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(s.abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(s.e0, 3));
}

}  // namespace tavrel::sha1detail

#endif
