// Magnitude arithmetic on word arrays, most significant word first, shared by the number types.
#pragma once

#include <cstdint>

#include "pubkey/bigint/word_array.h"

namespace tavrel::magnitude {

// out = a + b, max(al, bl) + 1 words (the first may be zero).
int Add(const uint32_t* a, int32_t al, const uint32_t* b, int32_t bl, WordArray& out);
// out = a - b for a >= b, al words.
int Subtract(const uint32_t* a, int32_t al, const uint32_t* b, int32_t bl, WordArray& out);
// out = a * b, al + bl words.
int Multiply(const uint32_t* a, int32_t al, const uint32_t* b, int32_t bl, WordArray& out);
// out = a * a, 2 al words, about half the word products of Multiply.
int Square(const uint32_t* a, int32_t al, WordArray& out);
// Number of leading zero words of a.
int32_t LeadingZeroWords(const uint32_t* a, int32_t al);
// The same, reading every word without a branch or an early exit on the values: the numbers
// that hold secrets (powers with a secret exponent, shared secrets) are made through it.
int32_t LeadingZeroWordsFixedTime(const uint32_t* a, int32_t al);
int32_t BitLengthOfWord(uint32_t w);
int32_t TrailingZeros(uint32_t w);

}  // namespace tavrel::magnitude
