// Shift_JIS (code page 932) to ISO-2022-JP (RFC 1468) and back, for Japanese mail and encoder
// format 4. Half-width katakana become their full-width forms; bytes that are no valid Shift_JIS
// pass through unchanged.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"
#include "core/text/byte_string.h"

namespace tavrel {

// One JIS X 0208 pair from its Shift_JIS pair and back, in place.
void ShiftJISToJIS(uint8_t& first, uint8_t& second);
void JISToShiftJIS(uint8_t& first, uint8_t& second);

// The Shift_JIS pair of the full-width form of the half-width kana in first (0xA1-0xDF); next is
// the byte after the kana. True when next, a voiced or semi-voiced mark, was merged in.
bool HalfWidthKanaToFullWidth(uint8_t& first, uint8_t& second, uint8_t next);

int ISO2022JPEnterKanji(ByteString& target);
int ISO2022JPEnterASCII(ByteString& target);

// Appends the ISO-2022-JP form of zero-terminated Shift_JIS text; 0 or 200.
int ISO2022JPEncode(ByteString& target, const char* text);
// Appends the Shift_JIS form of zero-terminated ISO-2022-JP text; 0 or 200. Text ending inside
// an escape sequence ends there; a lone first byte of a pair is appended as it is.
int ISO2022JPDecode(ByteString& target, const char* text);

// The same over length bytes. With more set the text continues in a later call: bytes at the end
// that need what follows (a lead byte or half-width kana, a cut escape sequence or pair) are
// left, and *consumed says how many were taken. twoByte carries the decoder's mode.
int ISO2022JPEncodeBytes(ByteString& target, const uint8_t* text, int32_t length, bool more,
                         int32_t* consumed);
int ISO2022JPDecodeBytes(ByteString& target, const uint8_t* text, int32_t length, bool more,
                         bool& twoByte, int32_t* consumed);

// Encoder format 4 between codec streams, line piece by line piece.
int ISO2022JPEncodeStream(CodecStream& source, CodecStream& sink, int32_t partSize);
int ISO2022JPDecodeStream(CodecStream& source, CodecStream& sink);

}  // namespace tavrel
