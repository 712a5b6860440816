// Base64 and base32 between codec streams.
#include "core/codec/base64.h"
#include "core/codec/stream_coder_rules.h"
#include "core/codec/stream_coders.h"

namespace tavrel {
namespace {

// A multiple of 3, so 54 bytes give 72 characters and only the last piece of the data can need
// padding.
constexpr int32_t kBase64Piece = 54;
// A multiple of 4, so a full piece with its carried characters splits into whole groups: 1020
// characters make 255 groups.
constexpr int32_t kBase64LinePiece = 1020;
// A multiple of 5 for the same reason: 60 bytes fill 96 characters with no "=" before the end of
// the data.
constexpr int32_t kBase32Piece = 60;
constexpr int32_t kBase32LinePiece = 1016;

bool IsBlank(uint8_t c) {
  return c == ' ' || c == '\t';
}

// Maps each byte value to its sextet, or to -1 outside the alphabet. It is built at compile time,
// once per alphabet.
struct Base64Table {
  int8_t values[256];
  constexpr explicit Base64Table(bool urlSafe) : values() {
    // The -1 fill has to come first: a zero left in place would read as the value of "A".
    for (int c = 0; c < 256; ++c) values[c] = -1;
    for (int v = 0; v < 26; ++v) {
      values['A' + v] = static_cast<int8_t>(v);
      values['a' + v] = static_cast<int8_t>(v + 26);
    }
    for (int v = 0; v < 10; ++v) values['0' + v] = static_cast<int8_t>(v + 52);
    values[urlSafe ? 45 : 43] = 62;  // "-" or "+"
    values[urlSafe ? 95 : 47] = 63;  // "_" or "/"
  }
};
constexpr Base64Table kStandardValues(false);
constexpr Base64Table kUrlSafeValues(true);

// Gives -1 for "=" as well, so padding is treated like any other character outside the alphabet.
int Base64Value(uint8_t c, bool urlSafe) {
  return (urlSafe ? kUrlSafeValues : kStandardValues).values[c];
}

// Both alphabets are matched in upper case only; lower-case letters and "=" give -1.
int Base32Value(uint8_t c, bool extendedHex) {
  if (extendedHex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    return -1;
  }
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

// The characters of a group that the next piece or the end completes.
struct Carry {
  uint8_t values[8];
  int32_t count = 0;
};

// Reads the next line piece, passes over the blanks at its start and drops the characters
// outside the alphabet at its end; returns the piece's length (0 at the end of the data) and
// sets [begin, end) to the characters left.
template <class Value>
int32_t ReadLinePiece(CodecStream& source, uint8_t* line, int32_t room, Value value, int32_t* begin,
                      int32_t* end) {
  int32_t n = source.ReadLine(line, room + 1);
  if (n <= 0) return 0;
  // CR, LF and "=" at the end go the same way as other foreign characters, so the strict check in
  // Base64DecodeStream does not see them.
  int32_t b = 0, e = n;
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && value(line[e - 1]) < 0) --e;
  *begin = b;
  *end = e;
  // The raw length, not end - begin: a line holding only CR LF returns 2 with an empty range, and
  // the decoder's loop goes on instead of taking it for the end.
  return n;
}

// Reads up to n bytes, calling again after a short read, so that only the last piece of the data
// is short.
int32_t ReadFull(CodecStream& source, uint8_t* buffer, int32_t n) {
  int32_t got = 0;
  while (got < n) {
    int32_t read = source.ReadBlock(buffer + got, n - got);
    // An error stops the loop like the end of the data does; bytes already read are still returned
    // and get coded.
    if (read <= 0) break;
    got += read;
  }
  return got;
}

// Packs up to four sextets into 24 bits, zeros standing for missing ones, and writes three bytes
// whatever the count. The caller keeps count - 1 of them: "QUI" is 16, 20, 8, giving 0x41 0x42
// 0x00, of which two count.
void Base64Group(const uint8_t* v, int32_t count, uint8_t* out) {
  uint32_t bits = (uint32_t{v[0]} << 18) | (uint32_t{count > 1 ? v[1] : 0u} << 12) |
                  (uint32_t{count > 2 ? v[2] : 0u} << 6) | (count > 3 ? v[3] : 0u);
  out[0] = static_cast<uint8_t>(bits >> 16);
  out[1] = static_cast<uint8_t>(bits >> 8);
  out[2] = static_cast<uint8_t>(bits);
}

// Packs eight 5-bit values into 40 bits and writes five bytes whatever the count. For "ME" (12, 4)
// the first byte is 0x61 and the other four are zero filler that the caller leaves out.
void Base32Group(const uint8_t* v, int32_t count, uint8_t* out) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < 8; ++i) bits = (bits << 5) | (i < count ? v[i] : 0u);
  for (int32_t i = 0; i < 5; ++i) out[i] = static_cast<uint8_t>(bits >> (32 - 8 * i));
}

}  // namespace

int Base64EncodeStream(CodecStream& source, CodecStream& sink, int32_t limit, bool lineBreaks,
                       bool padding, bool urlSafe) {
  BeginCoding(source);
  // Unsplit output is coded many pieces at a time; split output piece by piece, so that the
  // part limit is checked after each line.
  constexpr int32_t kBatch = 256;
  constexpr int32_t kLineChars = kBase64Piece / 3 * 4 + 2;
  uint8_t block[kBase64Piece * kBatch];
  char text[kLineChars * kBatch];
  // With a limit each round handles one line of 54 bytes; without one, up to 13824 bytes, which
  // matches the size of block.
  const int32_t want = limit ? kBase64Piece : kBase64Piece * kBatch;
  bool first = true;
  for (;;) {
    if (sink.ErrorCode) break;
    int32_t n = ReadFull(source, block, want);
    if (n <= 0) break;
    int32_t length = 0;
    for (int32_t at = 0; at < n; at += kBase64Piece) {
      const int32_t take = n - at < kBase64Piece ? n - at : kBase64Piece;
      // The break goes in front of a line, and first outlives the batch, so lines stay separated
      // across batches and the text does not end with a break.
      if (!first && lineBreaks && !urlSafe) {
        text[length++] = '\r';
        text[length++] = '\n';
      }
      first = false;
      int32_t chars = static_cast<int32_t>(Base64EncodedLength(take, false, 0, urlSafe));
      Base64EncodeInto(text + length, block + at, take, false, 0, urlSafe);
      length += chars;
      // Ends without a bounds check because take is at least 1, and even one byte gives two
      // alphabet characters before any "=".
      if (!padding)
        while (text[length - 1] == '=') --length;
    }
    if (sink.Write(text, length) != 0) break;
    if (int result = NextPartPast(sink, limit, int64_t{limit} - 76))
      return FailCoding(source, result);
  }
  return FinishCoding(source, sink, false);
}

// Gathers sextets in a carry that survives line ends, so a group may be split over two lines. "="
// does not end the data; characters after it are still decoded.
int Base64DecodeStream(CodecStream& source, CodecStream& sink, bool requireAlphabet, bool urlSafe) {
  BeginCoding(source);
  auto value = [urlSafe](uint8_t c) { return Base64Value(c, urlSafe); };
  uint8_t line[kBase64LinePiece + 1];
  uint8_t out[kBase64LinePiece];
  Carry carry;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    int32_t begin = 0, end = 0;
    // The room shrinks by what is carried: with 3 sextets waiting it is 1017, and together they
    // make 1020.
    if (!ReadLinePiece(source, line, kBase64LinePiece - carry.count, value, &begin, &end)) break;
    int32_t written = 0;
    for (int32_t i = begin; i < end; ++i) {
      int v = value(line[i]);
      if (v < 0) {
        // Blanks inside a line are accepted even here. A failure leaves the bytes decoded from
        // this piece unwritten, while earlier pieces have already gone to the sink.
        if (requireAlphabet && !IsBlank(line[i]))
          return FailCoding(source, kCoderBadBase64Character);
        continue;
      }
      carry.values[carry.count++] = static_cast<uint8_t>(v);
      if (carry.count == 4) {
        Base64Group(carry.values, 4, out + written);
        written += 3;
        carry.count = 0;
      }
    }
    if (WriteBytes(sink, out, written) != 0) break;
  }
  // A lone sextet holds only six bits and is dropped; two give one byte and three give two.
  if (carry.count > 1 && !sink.ErrorCode) {
    uint8_t last[3];
    Base64Group(carry.values, carry.count, last);
    WriteBytes(sink, last, carry.count - 1);
  }
  return FinishCoding(source, sink, true);
}

int Base32EncodeStream(CodecStream& source, CodecStream& sink, int32_t limit, bool extendedHex) {
  static constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  static constexpr char kExtended[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  // Characters that carry data for 1 to 4 input bytes, the bits divided by 5 and rounded up: 3
  // bytes are 24 bits, so 5 characters. Full groups don't use the table.
  static constexpr int32_t kCharacters[5] = {0, 2, 4, 5, 7};
  const char* alphabet = extendedHex ? kExtended : kStandard;
  BeginCoding(source);
  uint8_t piece[kBase32Piece];
  char text[kBase32Piece / 5 * 8];
  for (;;) {
    if (sink.ErrorCode) break;
    int32_t n = ReadFull(source, piece, kBase32Piece);
    if (n <= 0) break;
    int32_t length = 0;
    for (int32_t i = 0; i < n; i += 5) {
      int32_t take = n - i < 5 ? n - i : 5;
      uint64_t bits = 0;
      // Missing bytes count as zero, so the shifts below fit short groups too: the single byte
      // 0x61 gives "M", "E" and six "=".
      for (int32_t j = 0; j < 5; ++j) bits = (bits << 8) | (j < take ? piece[i + j] : 0u);
      int32_t used = take == 5 ? 8 : kCharacters[take];
      for (int32_t j = 0; j < 8; ++j)
        text[length++] = j < used ? alphabet[(bits >> (35 - 5 * j)) & 31] : '=';
    }
    if (sink.Write(text, length) != 0) break;
    if (int result = NextPartPast(sink, limit, limit)) return FailCoding(source, result);
  }
  return FinishCoding(source, sink, false);
}

int Base32DecodeStream(CodecStream& source, CodecStream& sink, bool extendedHex) {
  // Bytes given by a final group of 0..7 characters; groups of 1, 3 and 6 carry no whole byte.
  static constexpr int32_t kBytes[8] = {0, 0, 1, 0, 2, 3, 0, 4};
  BeginCoding(source);
  auto value = [extendedHex](uint8_t c) { return Base32Value(c, extendedHex); };
  uint8_t line[kBase32LinePiece + 1];
  uint8_t out[kBase32LinePiece];
  Carry carry;
  for (;;) {
    if (sink.ErrorCode) return FinishCoding(source, sink, true);
    int32_t begin = 0, end = 0;
    if (!ReadLinePiece(source, line, kBase32LinePiece - carry.count, value, &begin, &end)) break;
    int32_t written = 0;
    for (int32_t i = begin; i < end; ++i) {
      int v = value(line[i]);
      // There is no strict mode here: foreign characters, lower-case letters among them, are
      // passed over.
      if (v < 0) continue;
      carry.values[carry.count++] = static_cast<uint8_t>(v);
      if (carry.count == 8) {
        Base32Group(carry.values, 8, out + written);
        written += 5;
        carry.count = 0;
      }
    }
    if (kBytes[carry.count] == 0) carry.count = 0;
    if (WriteBytes(sink, out, written) != 0) break;
  }
  if (carry.count > 0 && !sink.ErrorCode) {
    uint8_t last[5];
    Base32Group(carry.values, carry.count, last);
    // Only whole bytes are written: 7 characters hold 35 bits, so 4 of the 5 bytes count.
    WriteBytes(sink, last, kBytes[carry.count]);
  }
  return FinishCoding(source, sink, true);
}

}  // namespace tavrel
