// The output-size estimates of the encodings and the texts of the encoder's result codes, shared
// by the encoder object and the MIME codec. The estimates are unsigned 32-bit arithmetic.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr int kEncoderShortUUFile = 1;
constexpr int kEncoderNoUUEnd = 2;
constexpr int kEncoderCannotCreate = 3;
constexpr int kEncoderCannotOpen = 4;
constexpr int kEncoderNeedsUUFileName = 7;
constexpr int kEncoderFileExists = 8;
constexpr int kEncoderOutputFull = 9;
constexpr int kEncoderNoUUBegin = 18;
constexpr int kEncoderCannotDecode = 19;
constexpr int kEncoderYEncFormat = 21;
constexpr int kEncoderNoYEnd = 22;
constexpr int kEncoderYEncEscapeAtEnd = 23;
constexpr int kEncoderYEncBadCRC = 24;
constexpr int kEncoderBadFormat = 25;
constexpr int kEncoderBadHMACAlgorithm = 500;

// The text of an encoder result 1..26; the empty text for 0, 20 and every other code.
const char* EncoderErrorText(int code);

uint32_t UUEncodedSize(uint32_t n);
// With name null the name counts as 1024 characters.
uint32_t UUEncodedSizeWithName(uint32_t n, const char* name);
uint32_t Base64DecodedSize(uint32_t n);
uint32_t Base64EncodedSizeWithBreaks(uint32_t n);
// At least 1023.
uint64_t QPEncodedSize64(uint64_t n);
uint32_t QPEncodedSize(uint32_t n);
// Kinds 0, 3, 4: n; 1: QPEncodedSize; 2: Base64DecodedSize; 5: UUEncodedSize; other kinds -1.
int32_t EncodedSizeByKind(int32_t kind, uint32_t n);

}  // namespace tavrel
