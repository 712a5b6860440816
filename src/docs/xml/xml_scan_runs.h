// Run finders of the XML scanner: the first byte of a run that ends it, found sixteen bytes at
// a time with SSE2 and byte by byte for the rest.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel::xmlscan {

// The index of the first of b[from..end) equal to one of the three bytes; end when none is.
inline int32_t FindAny3(const uint8_t* b, int32_t from, int32_t end, uint8_t x, uint8_t y,
                        uint8_t z) {
  int32_t p = from;
#if defined(__SSE2__)
  const __m128i vx = _mm_set1_epi8(static_cast<char>(x));
  const __m128i vy = _mm_set1_epi8(static_cast<char>(y));
  const __m128i vz = _mm_set1_epi8(static_cast<char>(z));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vx), _mm_cmpeq_epi8(v, vy)),
                     _mm_cmpeq_epi8(v, vz));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && b[p] != x && b[p] != y && b[p] != z) ++p;
  return p;
}

// Text runs end at "<", "&" and a line feed.
inline int32_t FindTextStop(const uint8_t* b, int32_t from, int32_t end) {
  return FindAny3(b, from, end, '<', '&', '\n');
}

// Quoted attribute values end at their quote; a reference starts at "&".
inline int32_t FindValueStop(const uint8_t* b, int32_t from, int32_t end, uint8_t quote) {
  return FindAny3(b, from, end, quote, '&', quote);
}

// The index of the first byte of b[from..end) that is not an ASCII name byte (a letter, a
// digit, "-", ".", ":" or "_"); end when all are. Bytes from 0x80 on stop it too: the caller
// decides those by its table.
inline int32_t SkipAsciiNameBytes(const uint8_t* b, int32_t from, int32_t end) {
  int32_t p = from;
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i beforeA = _mm_set1_epi8('a' - 1);
  const __m128i afterZ = _mm_set1_epi8('z' + 1);
  const __m128i beforeDash = _mm_set1_epi8('-' - 1);
  const __m128i afterColon = _mm_set1_epi8(':' + 1);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i underscore = _mm_set1_epi8('_');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    const __m128i lower = _mm_or_si128(v, caseBit);
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, beforeA), _mm_cmplt_epi8(lower, afterZ));
    // "-" to ":" holds the digits, "-", "." and ":", and the "/" that is no name byte.
    const __m128i punctuation =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, slash),
                         _mm_and_si128(_mm_cmpgt_epi8(v, beforeDash), _mm_cmplt_epi8(v, afterColon)));
    const __m128i name =
        _mm_or_si128(_mm_or_si128(letter, punctuation), _mm_cmpeq_epi8(v, underscore));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(name));
    if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
    p += 16;
  }
#endif
  static_cast<void>(b);
  static_cast<void>(end);
  return p;
}

// Copies the run of bytes below 0x80 that starts at from to out and returns its end (end when
// the run reaches it). out must have room for end - from bytes: whole blocks of sixteen are
// stored before they are looked at, so bytes after the run may be written within that room.
inline int32_t CopyAscii(const uint8_t* b, int32_t from, int32_t end, char* out) {
  int32_t p = from;
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (p - from)), v);
    const int mask = _mm_movemask_epi8(v);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && b[p] < 0x80) {
    out[p - from] = static_cast<char>(b[p]);
    ++p;
  }
  return p;
}

}  // namespace tavrel::xmlscan
