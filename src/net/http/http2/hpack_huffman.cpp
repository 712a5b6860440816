#include "net/http/http2/hpack_huffman.h"

#include "platform/once.h"

namespace tavrel {

const HuffmanCode kHuffmanCodes[257] = {
    {0x1ff8, 13},     {0x7fffd8, 23},   {0xfffffe2, 28},  {0xfffffe3, 28},  {0xfffffe4, 28},
    {0xfffffe5, 28},  {0xfffffe6, 28},  {0xfffffe7, 28},  {0xfffffe8, 28},  {0xffffea, 24},
    {0x3ffffffc, 30}, {0xfffffe9, 28},  {0xfffffea, 28},  {0x3ffffffd, 30}, {0xfffffeb, 28},
    {0xfffffec, 28},  {0xfffffed, 28},  {0xfffffee, 28},  {0xfffffef, 28},  {0xffffff0, 28},
    {0xffffff1, 28},  {0xffffff2, 28},  {0x3ffffffe, 30}, {0xffffff3, 28},  {0xffffff4, 28},
    {0xffffff5, 28},  {0xffffff6, 28},  {0xffffff7, 28},  {0xffffff8, 28},  {0xffffff9, 28},
    {0xffffffa, 28},  {0xffffffb, 28},  {0x14, 6},        {0x3f8, 10},      {0x3f9, 10},
    {0xffa, 12},      {0x1ff9, 13},     {0x15, 6},        {0xf8, 8},        {0x7fa, 11},
    {0x3fa, 10},      {0x3fb, 10},      {0xf9, 8},        {0x7fb, 11},      {0xfa, 8},
    {0x16, 6},        {0x17, 6},        {0x18, 6},        {0x0, 5},         {0x1, 5},
    {0x2, 5},         {0x19, 6},        {0x1a, 6},        {0x1b, 6},        {0x1c, 6},
    {0x1d, 6},        {0x1e, 6},        {0x1f, 6},        {0x5c, 7},        {0xfb, 8},
    {0x7ffc, 15},     {0x20, 6},        {0xffb, 12},      {0x3fc, 10},      {0x1ffa, 13},
    {0x21, 6},        {0x5d, 7},        {0x5e, 7},        {0x5f, 7},        {0x60, 7},
    {0x61, 7},        {0x62, 7},        {0x63, 7},        {0x64, 7},        {0x65, 7},
    {0x66, 7},        {0x67, 7},        {0x68, 7},        {0x69, 7},        {0x6a, 7},
    {0x6b, 7},        {0x6c, 7},        {0x6d, 7},        {0x6e, 7},        {0x6f, 7},
    {0x70, 7},        {0x71, 7},        {0x72, 7},        {0xfc, 8},        {0x73, 7},
    {0xfd, 8},        {0x1ffb, 13},     {0x7fff0, 19},    {0x1ffc, 13},     {0x3ffc, 14},
    {0x22, 6},        {0x7ffd, 15},     {0x3, 5},         {0x23, 6},        {0x4, 5},
    {0x24, 6},        {0x5, 5},         {0x25, 6},        {0x26, 6},        {0x27, 6},
    {0x6, 5},         {0x74, 7},        {0x75, 7},        {0x28, 6},        {0x29, 6},
    {0x2a, 6},        {0x7, 5},         {0x2b, 6},        {0x76, 7},        {0x2c, 6},
    {0x8, 5},         {0x9, 5},         {0x2d, 6},        {0x77, 7},        {0x78, 7},
    {0x79, 7},        {0x7a, 7},        {0x7b, 7},        {0x7ffe, 15},     {0x7fc, 11},
    {0x3ffd, 14},     {0x1ffd, 13},     {0xffffffc, 28},  {0xfffe6, 20},    {0x3fffd2, 22},
    {0xfffe7, 20},    {0xfffe8, 20},    {0x3fffd3, 22},   {0x3fffd4, 22},   {0x3fffd5, 22},
    {0x7fffd9, 23},   {0x3fffd6, 22},   {0x7fffda, 23},   {0x7fffdb, 23},   {0x7fffdc, 23},
    {0x7fffdd, 23},   {0x7fffde, 23},   {0xffffeb, 24},   {0x7fffdf, 23},   {0xffffec, 24},
    {0xffffed, 24},   {0x3fffd7, 22},   {0x7fffe0, 23},   {0xffffee, 24},   {0x7fffe1, 23},
    {0x7fffe2, 23},   {0x7fffe3, 23},   {0x7fffe4, 23},   {0x1fffdc, 21},   {0x3fffd8, 22},
    {0x7fffe5, 23},   {0x3fffd9, 22},   {0x7fffe6, 23},   {0x7fffe7, 23},   {0xffffef, 24},
    {0x3fffda, 22},   {0x1fffdd, 21},   {0xfffe9, 20},    {0x3fffdb, 22},   {0x3fffdc, 22},
    {0x7fffe8, 23},   {0x7fffe9, 23},   {0x1fffde, 21},   {0x7fffea, 23},   {0x3fffdd, 22},
    {0x3fffde, 22},   {0xfffff0, 24},   {0x1fffdf, 21},   {0x3fffdf, 22},   {0x7fffeb, 23},
    {0x7fffec, 23},   {0x1fffe0, 21},   {0x1fffe1, 21},   {0x3fffe0, 22},   {0x1fffe2, 21},
    {0x7fffed, 23},   {0x3fffe1, 22},   {0x7fffee, 23},   {0x7fffef, 23},   {0xfffea, 20},
    {0x3fffe2, 22},   {0x3fffe3, 22},   {0x3fffe4, 22},   {0x7ffff0, 23},   {0x3fffe5, 22},
    {0x3fffe6, 22},   {0x7ffff1, 23},   {0x3ffffe0, 26},  {0x3ffffe1, 26},  {0xfffeb, 20},
    {0x7fff1, 19},    {0x3fffe7, 22},   {0x7ffff2, 23},   {0x3fffe8, 22},   {0x1ffffec, 25},
    {0x3ffffe2, 26},  {0x3ffffe3, 26},  {0x3ffffe4, 26},  {0x7ffffde, 27},  {0x7ffffdf, 27},
    {0x3ffffe5, 26},  {0xfffff1, 24},   {0x1ffffed, 25},  {0x7fff2, 19},    {0x1fffe3, 21},
    {0x3ffffe6, 26},  {0x7ffffe0, 27},  {0x7ffffe1, 27},  {0x3ffffe7, 26},  {0x7ffffe2, 27},
    {0xfffff2, 24},   {0x1fffe4, 21},   {0x1fffe5, 21},   {0x3ffffe8, 26},  {0x3ffffe9, 26},
    {0xffffffd, 28},  {0x7ffffe3, 27},  {0x7ffffe4, 27},  {0x7ffffe5, 27},  {0xfffec, 20},
    {0xfffff3, 24},   {0xfffed, 20},    {0x1fffe6, 21},   {0x3fffe9, 22},   {0x1fffe7, 21},
    {0x1fffe8, 21},   {0x7ffff3, 23},   {0x3fffea, 22},   {0x3fffeb, 22},   {0x1ffffee, 25},
    {0x1ffffef, 25},  {0xfffff4, 24},   {0xfffff5, 24},   {0x3ffffea, 26},  {0x7ffff4, 23},
    {0x3ffffeb, 26},  {0x7ffffe6, 27},  {0x3ffffec, 26},  {0x3ffffed, 26},  {0x7ffffe7, 27},
    {0x7ffffe8, 27},  {0x7ffffe9, 27},  {0x7ffffea, 27},  {0x7ffffeb, 27},  {0xffffffe, 28},
    {0x7ffffec, 27},  {0x7ffffed, 27},  {0x7ffffee, 27},  {0x7ffffef, 27},  {0x7fffff0, 27},
    {0x3ffffee, 26},  {0x3fffffff, 30},
};

namespace {

// The decoder reads the next kPeekBits bits at once: one look-up gives the code that opens
// them when it is that short (the common characters of header texts), and the one after it
// when that fits too. The longer codes come from the canonical order of the code (the codes of
// one length are consecutive numbers, in symbol order), one comparison per length.
constexpr int kPeekBits = 12;
constexpr int kMaxCodeLength = 30;

struct PeekEntry {
  uint8_t first;        // the first symbol
  uint8_t second;       // the second, when both > first length
  uint8_t firstLength;  // 0: the first code is longer than kPeekBits
  uint8_t both;         // the bits the entry's symbols take (firstLength with one symbol)
};

struct HuffmanDecoder {
  PeekEntry peek[1 << kPeekBits];
  // For each length: the first code, the number of codes and where their symbols start in
  // symbols (in code order).
  uint32_t firstCode[kMaxCodeLength + 1];
  uint32_t codeCount[kMaxCodeLength + 1];
  uint16_t firstSymbol[kMaxCodeLength + 1];
  uint16_t symbols[kHuffmanEOS + 1];
  uint8_t encodeLength[256];
};

HuffmanDecoder gDecoder;
plat::OnceFlag gDecoderBuilt;

void BuildDecoder() {
  HuffmanDecoder& d = gDecoder;
  uint16_t at = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    d.firstSymbol[length] = at;
    d.codeCount[length] = 0;
    d.firstCode[length] = 0;
    for (int32_t s = 0; s <= kHuffmanEOS; ++s) {
      if (kHuffmanCodes[s].length != length) continue;
      if (d.codeCount[length] == 0) d.firstCode[length] = kHuffmanCodes[s].bits;
      ++d.codeCount[length];
      d.symbols[at++] = static_cast<uint16_t>(s);
    }
  }
  for (auto& e : d.peek) e = PeekEntry{0, 0, 0, 0};
  for (int32_t s = 0; s < 256; ++s) {
    const HuffmanCode& c = kHuffmanCodes[s];
    d.encodeLength[s] = c.length;
    if (c.length > kPeekBits) continue;
    const int spare = kPeekBits - c.length;
    for (uint32_t low = 0; low < (1u << spare); ++low) {
      PeekEntry e{static_cast<uint8_t>(s), 0, c.length, c.length};
      // A second code inside the spare bits.
      for (int32_t t = 0; t < 256; ++t) {
        const HuffmanCode& c2 = kHuffmanCodes[t];
        if (c2.length > spare || low >> (spare - c2.length) != c2.bits) continue;
        e.second = static_cast<uint8_t>(t);
        e.both = static_cast<uint8_t>(c.length + c2.length);
        break;
      }
      d.peek[c.bits << spare | low] = e;
    }
  }
}

const HuffmanDecoder& Decoder() {
  plat::CallOnce(gDecoderBuilt, BuildDecoder);
  return gDecoder;
}

// The symbol of a code longer than kPeekBits that opens bits (the next bit at bit 63), and
// the code's length. Every 30 bits open with some code (EOS is the 30 one bits).
int LongSymbol(const HuffmanDecoder& d, uint64_t bits, int* codeLength) {
  for (int length = kPeekBits + 1;; ++length) {
    const uint32_t code = static_cast<uint32_t>(bits >> (64 - length));
    const uint32_t offset = code - d.firstCode[length];
    if (code >= d.firstCode[length] && offset < d.codeCount[length]) {
      *codeLength = length;
      return d.symbols[d.firstSymbol[length] + offset];
    }
  }
}

// Writes the one or two symbols of a look-up and drops their bits. The second byte is written
// either way: the output has one byte of room more than it needs.
inline void TakePeeked(const PeekEntry& e, uint8_t*& o, uint64_t& acc, int& n) {
  o[0] = e.first;
  o[1] = e.second;
  o += e.both == e.firstLength ? 1 : 2;
  acc <<= e.both;
  n -= e.both;
}

// Writes a symbol and drops its bits; false for EOS, which no string may hold.
inline bool TakeSymbol(int symbol, int codeLength, uint8_t*& o, uint64_t& acc, int& n) {
  if (symbol == kHuffmanEOS) return false;
  *o++ = static_cast<uint8_t>(symbol);
  acc <<= codeLength;
  n -= codeLength;
  return true;
}

// Built with the other static state of the process, before any component runs.
[[maybe_unused]] const int gBuiltAtStart = HPACKHuffman::BuildCodeTable();

}  // namespace

int HPACKHuffman::BuildCodeTable() {
  Decoder();
  return 0;
}

int32_t HPACKHuffmanEncodedLength(const void* data, int32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint8_t* lengths = Decoder().encodeLength;
  int64_t bits = 0;
  for (int32_t i = 0; i < length; ++i) bits += lengths[p[i]];
  return static_cast<int32_t>((bits + 7) / 8);
}

uint8_t* HPACKHuffmanEncodeTo(const void* data, int32_t length, uint8_t* o) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t acc = 0;
  int pending = 0;
  for (int32_t i = 0; i < length; ++i) {
    const HuffmanCode& c = kHuffmanCodes[p[i]];
    acc = (acc << c.length) | c.bits;
    pending += c.length;
    if (pending >= 32) {
      pending -= 32;
      const uint32_t word = static_cast<uint32_t>(acc >> pending);
      o[0] = static_cast<uint8_t>(word >> 24);
      o[1] = static_cast<uint8_t>(word >> 16);
      o[2] = static_cast<uint8_t>(word >> 8);
      o[3] = static_cast<uint8_t>(word);
      o += 4;
    }
  }
  while (pending >= 8) {
    pending -= 8;
    *o++ = static_cast<uint8_t>(acc >> pending);
  }
  if (pending > 0) {
    *o++ = static_cast<uint8_t>((acc << (8 - pending)) | (0xFFu >> pending));
  }
  return o;
}

int HPACKHuffmanEncode(const void* data, int32_t length, ByteString& out) {
  if (length <= 0) return 0;
  const int32_t start = out.Length();
  const int32_t size = HPACKHuffmanEncodedLength(data, length);
  int result = out.SetLength(start + size);
  if (result != 0) return result;
  HPACKHuffmanEncodeTo(data, length, out.Bytes() + start);
  return 0;
}

int HPACKHuffmanDecode(const void* data, int32_t length, ByteString& out, bool replace) {
  if (length <= 0) return replace ? out.TruncateKeepCapacity(0) : 0;
  const HuffmanDecoder& d = Decoder();
  const int32_t start = replace ? 0 : out.Length();
  // At most 8 symbols come out of 5 bytes (and one spare byte for the two-symbol writes);
  // grow once, trim at the end.
  int64_t room = static_cast<int64_t>(length) * 8 / 5 + 2;
  if (start + room > INT32_MAX) return kResultOutOfMemory;
  int result = out.SetData(start + static_cast<int32_t>(room), nullptr);
  if (result != 0) return result;
  uint8_t* o = out.Bytes() + start;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint8_t* const end = p + length;
  // The unread bits, the next one at bit 63; n of them are input.
  uint64_t acc = 0;
  int n = 0;
  for (;;) {
    if (end - p >= 8) {
      uint64_t w = 0;
      for (int i = 0; i < 8; ++i) w = w << 8 | p[i];
      // Whole bytes only: the bits of a partly taken byte come in again, at the same place.
      acc |= w >> n;
      p += (63 - n) >> 3;
      n |= 56;
    } else {
      while (n <= 48 && p < end) {
        acc |= static_cast<uint64_t>(*p++) << (56 - n);
        n += 8;
      }
    }
    if (n < kMaxCodeLength) break;  // the input's last bits: read with the padding rules below
    // Every code fits in what is read: no end of input in sight.
    do {
      const PeekEntry& e = d.peek[acc >> (64 - kPeekBits)];
      if (e.firstLength != 0) {
        TakePeeked(e, o, acc, n);
        continue;
      }
      // The length is set by LongSymbol: read only after it ran.
      int codeLength = 0;
      const int symbol = LongSymbol(d, acc, &codeLength);
      if (!TakeSymbol(symbol, codeLength, o, acc, n)) {
        out.TruncateKeepCapacity(start);
        return kHPACKHuffmanFault;
      }
    } while (n >= kMaxCodeLength);
  }
  while (n > 0) {
    // Past the input the bits read as 1, the padding's bit: a code that then seems to end
    // beyond the input is the padding itself, or a fault.
    const uint64_t bits = acc | (~uint64_t{0} >> n);
    const PeekEntry& e = d.peek[bits >> (64 - kPeekBits)];
    int codeLength = e.firstLength;
    int symbol = e.first;
    if (codeLength != 0 && e.both <= n) {
      TakePeeked(e, o, acc, n);
      continue;
    }
    if (codeLength == 0) symbol = LongSymbol(d, bits, &codeLength);
    // A code ending past the input: the rest must be padding, at most 7 bits, all 1.
    if (codeLength > n && n <= 7 && (acc >> (64 - n)) == (uint64_t{1} << n) - 1) break;
    if (codeLength > n || !TakeSymbol(symbol, codeLength, o, acc, n)) {
      out.TruncateKeepCapacity(start);
      return kHPACKHuffmanFault;
    }
  }
  return out.TruncateKeepCapacity(static_cast<int32_t>(o - out.Bytes()));
}

}  // namespace tavrel
