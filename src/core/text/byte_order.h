// Integers into and out of byte arrays in either byte order, byte swapping and reversal.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

uint32_t GetUInt32BE(const uint8_t* bytes);
uint32_t GetUInt32LE(const uint8_t* bytes, int32_t offset);
// The big-endian value of min(n, 4, bufferLength - offset) bytes at offset; 0 when none.
uint32_t GetUIntBE(const uint8_t* bytes, int32_t bufferLength, int32_t offset, int32_t n);
// The big-endian value of n bytes at offset (of more than four only the last four count); the
// caller guarantees the bytes exist.
uint32_t GetUIntBEAt(const uint8_t* bytes, int32_t offset, int32_t n);
// The big-endian / little-endian value of the first n bytes; 0 for n below 1.
uint64_t GetUIntBE64(const uint8_t* bytes, int32_t n);
uint64_t GetUIntLE(const uint8_t* bytes, int32_t n);

// Stores the low n bytes of value at bytes + offset, most significant first / least first.
void PutUIntBE(uint64_t value, uint8_t* bytes, int32_t offset, int32_t n);
void PutUIntLE(uint64_t value, uint8_t* bytes, int32_t n);
// Empties destination and appends the low n bytes of value, least significant first; 1 on
// success (also for n below 1), 0 when an append fails.
int UIntToBytesLE(uint64_t value, ByteString& destination, int32_t n);

// Reverses n bytes in place; n below 2 does nothing.
void ReverseBytes(uint8_t* bytes, int32_t n);
uint64_t ByteSwap64(uint64_t value);
// n 1: the low byte; 2: the two low bytes swapped; 3: the three low bytes reversed; 8: 0;
// any other n: the four bytes reversed.
uint32_t ByteSwapN(uint32_t value, int32_t n);
// destination[i] ^= source[i] for i below n.
void XorBytes(uint8_t* destination, const uint8_t* source, int32_t n);
// Sets or clears bit i of byte, bit 0 being the most significant (mask 1 << (7 - i)).
uint8_t SetBitInByte(uint8_t byte, int32_t i, bool set);

}  // namespace tavrel
