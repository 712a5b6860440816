// SHA-256 block compression with the x86 SHA extensions, compiled for them per function.
#include "crypto/hash/sha256.h"

#include "crypto/hash/shani_quads.h"

#if defined(__i386__) || defined(__x86_64__)

namespace tavrel::sha256detail {
namespace {

// Runs the 64 SHA-256 rounds as sixteen four-round quads per 64-byte block, with the chaining
// state held in two registers between blocks. A ring of four registers holds the latest sixteen
// schedule words, and each quad both consumes one register and prepares later ones, so the quads
// must run in ascending order.
struct Lanes {
  __m128i abef, cdgh;
  __m128i msg[4];
};

// Four rounds; quad J of 16. The schedule words are completed three quads ahead of use.
template <int J>
struct Quad {
  SHA_NI_TARGET static void Run(Lanes& s, const uint8_t* data, __m128i byteSwap) {
    __m128i& w = s.msg[J & 3];
    if constexpr (J < 4) w = hashbytes::LoadQuadWords<J>(data, byteSwap);
    __m128i k = _mm_add_epi32(w, _mm_load_si128((const __m128i*)(kRoundConstants + 4 * J)));
    // Two rounds yield the new ABEF, while the old ABEF becomes CDGH; the second call swaps the
    // roles back, so the names fit again after four rounds.
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, k);
    if constexpr (J >= 3 && J <= 14) {
      __m128i& next = s.msg[(J + 1) & 3];
      // At J = 3 this adds W[9..12] to the partial W[16..19]. It must read register J - 1 before
      // the msg1 step below overwrites it.
      next = _mm_add_epi32(next, _mm_alignr_epi8(w, s.msg[(J - 1) & 3], 4));
      next = _mm_sha256msg2_epu32(next, w);
    }
    k = _mm_shuffle_epi32(k, 0x0e);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, k);
    if constexpr (J >= 1 && J <= 12)
      s.msg[(J - 1) & 3] = _mm_sha256msg1_epu32(s.msg[(J - 1) & 3], w);
  }
};

}  // namespace

__attribute__((target("sha,sse4.1"))) void CompressShaNi(uint32_t* state, const uint8_t* data,
                                                         std::size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  Lanes s;
  // The instructions keep the working variables as ABEF and CDGH.
  __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0xb1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(state + 4)), 0x1b);
  // Lanes from high to low become a, b, e, f here and c, d, g, h below.
  s.abef = _mm_alignr_epi8(dcba, efgh, 8);
  s.cdgh = _mm_blend_epi16(efgh, dcba, 0xf0);
  while (blocks--) {
    const __m128i abefSaved = s.abef;
    const __m128i cdghSaved = s.cdgh;
    hashbytes::RunQuads<Quad>(s, data, byteSwap, std::make_integer_sequence<int, 16>{});
    s.abef = _mm_add_epi32(s.abef, abefSaved);
    s.cdgh = _mm_add_epi32(s.cdgh, cdghSaved);
    data += 64;
  }
  __m128i feba = _mm_shuffle_epi32(s.abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xb1);
  _mm_storeu_si128((__m128i*)state, _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128((__m128i*)(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace tavrel::sha256detail

#endif
