// The encoder's stream coders of base64 and base64url, base32, quoted-printable, URL encoding,
// hex, the digests and HMAC. Each reads its source piece by piece, writes to its sink and returns
// 0 or the first error (see stream_coder_rules.h). A part size limit above 0 splits a file sink
// into part files; 0 never splits.
// The digest and HMAC coders are defined beside the hash engines (crypto/digest_stream.cpp) and
// the entity coders beside the XML engine (docs/xml/entity_coder_streams.cpp): the encoder names
// them here so that no file of this floor includes a higher one.
#pragma once

#include <cstdint>

#include "core/codec_stream.h"

namespace tavrel {

constexpr int kCoderBadBase64Character = 26;
constexpr int kCoderOddHexDigits = 5;

// Pieces of 54 bytes, one line of 72 characters each; a line break (CR LF) comes before every
// piece but the first when lineBreaks is set and urlSafe is not. The URL-safe alphabet has no
// padding. With a limit the sink moves on once a part holds more than limit - 76 bytes.
int Base64EncodeStream(CodecStream& source, CodecStream& sink, int32_t limit, bool lineBreaks,
                       bool padding, bool urlSafe);
// Characters outside the alphabet are passed over, or fail with 26 when requireAlphabet is set
// (spaces and TABs are always passed over).
int Base64DecodeStream(CodecStream& source, CodecStream& sink, bool requireAlphabet, bool urlSafe);

// RFC 4648 base32, padded, without line breaks; extendedHex selects "0-9A-V".
int Base32EncodeStream(CodecStream& source, CodecStream& sink, int32_t limit, bool extendedHex);
int Base32DecodeStream(CodecStream& source, CodecStream& sink, bool extendedHex);

// Lines of at most 76 characters with "=" soft breaks; the source is taken as binary.
int QPEncodeStream(CodecStream& source, CodecStream& sink, int32_t limit);
// Strict decoding returns -1 for "=" followed by anything but two hex digits or a line end;
// lenient decoding writes such a "=" as it stands.
int QPDecodeStream(CodecStream& source, CodecStream& sink, bool lenient);

// Unreserved characters and those of extraSafe (32..127) stay, every other byte becomes "%XX".
int URLEncodeStream(CodecStream& source, CodecStream& sink, const char* extraSafe);
// "+" is a space and "%XX" the byte; line breaks do not reach the output.
int URLDecodeStream(CodecStream& source, CodecStream& sink);

int HexEncodeStream(CodecStream& source, CodecStream& sink, int32_t limit, bool upperCase);
// Characters that are no hex digits are passed over; a digit left alone at the end gives 5.
int HexDecodeStream(CodecStream& source, CodecStream& sink);

// The digest of the whole source, as hex text (hexText) or raw bytes.
int MD5HexStream(CodecStream& source, CodecStream& sink, int32_t limit, bool hexText,
                 bool upperCase);
int SHA1HexStream(CodecStream& source, CodecStream& sink, int32_t limit, bool hexText,
                  bool upperCase);
int SHA256HexStream(CodecStream& source, CodecStream& sink, int32_t limit, bool hexText,
                    bool upperCase);

// The raw HMAC of the whole source with a provider HMAC id (45-51). A key text starting with "0x"
// gives its key as hex digits. outputLength -1, or above the MAC's length, writes the whole MAC.
int HMACStream(CodecStream& source, CodecStream& sink, const char* key, int32_t algorithm,
               int32_t outputLength);

// The XML entity format: the entity coders of the XML engine run between two codec streams,
// whose reads, writes and errors they see through a small source and sink of their own.

// Escapes the source into references (the bytes special in markup and every byte of 128 or
// more); 0 or the first failure of the source, the sink or the coder.
int XMLEscapeStream(CodecStream& source, CodecStream& sink);

// Turns named and numeric references of the source back into bytes; 0 or the first failure.
int HTMLEntityDecodeStream(CodecStream& source, CodecStream& sink);

// Copies the source into the sink in pieces of 2048 bytes.
int EncodeStreamInChunks(CodecStream& source, CodecStream& sink);

}  // namespace tavrel
