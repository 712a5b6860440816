#include "core/codec/utf8_coder.h"

#include "core/codec/code_page_convert.h"
#include "platform/codepage.h"

namespace tavrel {
namespace {

constexpr int32_t kUTF16 = static_cast<int32_t>(plat::kCodePageUTF16LE);
constexpr int32_t kUTF8 = static_cast<int32_t>(plat::kCodePageUTF8);

}  // namespace

int32_t UnfinishedTail(const uint8_t* p, int32_t n, int32_t codePage) {
  if (codePage == kUTF16) {
    if (n % 2) return 1;
    return n >= 2 && (p[n - 1] & 0xFC) == 0xD8 ? 2 : 0;  // a high surrogate waits for its pair
  }
  if (codePage == kUTF8) {
    // Back over at most three continuation bytes to the lead byte.
    int32_t k = n - 1;
    while (k >= 0 && n - k <= 4 && (p[k] & 0xC0) == 0x80) --k;
    if (k < 0 || n - k > 4) return 0;
    uint8_t lead = p[k];
    int32_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return n - k < needed ? n - k : 0;
  }
  if (plat::IsDBCSLeadByteEx(static_cast<uint32_t>(codePage), 0x81) ||
      plat::IsDBCSLeadByteEx(static_cast<uint32_t>(codePage), 0xA1)) {
    // Walk the characters from the start: a lead byte as the last byte is half a character.
    int32_t i = 0;
    while (i < n) {
      if (plat::IsDBCSLeadByteEx(static_cast<uint32_t>(codePage), p[i])) {
        if (i + 1 == n) return 1;
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return 0;
}

int32_t NextTextPiece(const uint8_t* data, int32_t length, int32_t codePage) {
  if (codePage == kUTF16) {
    // Whole units, and a high surrogate stays with its low one.
    int32_t n = length < kUTF8CoderPiece - 1 ? length : kUTF8CoderPiece - 1;
    n &= ~1;
    if (n == 0) return length;
    if (n < length && n > 2 && (data[n - 1] & 0xFC) == 0xD8) n -= 2;
    return n;
  }
  int32_t limit = length < kUTF8CoderPiece ? length : kUTF8CoderPiece;
  for (int32_t i = 0; i < limit; ++i) {
    if (data[i] == '\n' || data[i] == 0) return i + 1;
  }
  if (limit == length) return limit;
  int32_t n = limit - UnfinishedTail(data, limit, codePage);
  return n > 0 ? n : limit;
}

int UTF8Encode(const void* source, int32_t length, int32_t codePage, ByteString& output) {
  const uint8_t* p = static_cast<const uint8_t*>(source);
  for (int32_t at = 0; at < length;) {
    int32_t n = NextTextPiece(p + at, length - at, codePage);
    ByteString piece(p + at, n);
    int result = piece.ConvertToUTF8(static_cast<uint32_t>(codePage));
    if (!result) result = output.AppendString(piece);
    if (result) return result;
    at += n;
  }
  return 0;
}

int UTF8Decode(const void* source, int32_t length, int32_t codePage, ByteString& output) {
  const uint8_t* p = static_cast<const uint8_t*>(source);
  for (int32_t at = 0; at < length;) {
    int32_t n = NextTextPiece(p + at, length - at, kUTF8);
    ByteString piece(p + at, n);
    ByteString wide;
    int result = AssignUTF16FromCodePage(wide, piece.CStr(), kUTF8);
    if (!result) {
      int32_t bytes = wide.Length() - 2;  // without the zero unit
      if (codePage == kUTF16) {
        result = output.Append(wide.CStr(), bytes);
      } else {
        ByteString text;
        result = text.AssignFromWide(reinterpret_cast<const char16_t*>(wide.CStr()),
                                     static_cast<uint32_t>(codePage));
        if (!result) result = output.Append(text.CStr(), text.Length() - 1);
      }
    }
    if (result) return result;
    at += n;
  }
  return 0;
}

}  // namespace tavrel
