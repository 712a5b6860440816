/*
 * Converts text between code pages by way of a temporary UTF-16 buffer, or directly when a UTF-8
 * table exists for the source page. The RFC 2231 decoder builds on this: it splits off the
 * charset, undoes the escapes in place, looks the charset up and then converts. Results are built
 * apart from the input wherever the input is still being read.
 */
#include "core/codec/code_page_convert.h"

#include <cstring>

#include "core/codec/charset_table.h"
#include "core/codec/code_page_utf8.h"
#include "core/text/text_utils.h"
#include "platform/codepage.h"
#include "platform/heap.h"

namespace tavrel {

int ConvertCodePage(const char* text, int32_t length, int32_t sourceCodePage,
                    int32_t targetCodePage, ByteString& output) {
  static const char16_t kEmptyWide[1] = {0};
  if (!text || length <= 0) return output.AssignFromWide(kEmptyWide, uint32_t(targetCodePage));
  // To UTF-8 from a page with a table: no UTF-16 in between.
  if (targetCodePage == int32_t{plat::kCodePageUTF8} && HasDirectUtf8Table(sourceCodePage))
    return AssignUtf8FromCodePageTable(output, text, length, sourceCodePage);
  // Room for one unit per source byte and a zero unit after the converted ones.
  std::size_t units = static_cast<std::size_t>(length) + 1;
  char16_t* wide = static_cast<char16_t*>(plat::HeapAlloc(units * sizeof(char16_t)));
  if (!wide) return kResultOutOfMemory;
  int converted = plat::MultiByteToWideChar(static_cast<uint32_t>(sourceCodePage), 0, text, length,
                                            wide, length);
  // With an explicit length the system call adds no terminator, and AssignFromWide needs one.
  wide[converted > 0 ? converted : 0] = 0;
  int result;
  if (converted <= 0) {
    output.AssignFromWide(kEmptyWide, plat::kCodePageUTF8);
    result = kResultConversionFailed;
  } else {
    result = output.AssignFromWide(wide, static_cast<uint32_t>(targetCodePage));
  }
  // The temporary holds the same text as the output, so it is wiped as well; the volatile pointer
  // keeps the compiler from removing stores to memory about to be freed.
  if (output.IsZeroMemoryOn()) {
    volatile char16_t* p = wide;
    for (std::size_t i = 0; i < units; ++i) p[i] = 0;
  }
  plat::HeapFree(wide);
  return result;
}

int AssignUTF16FromCodePage(ByteString& target, const char* text, int32_t codePage) {
  if (!text) text = "";
  uint32_t page = static_cast<uint32_t>(codePage);
  // A length of -1 reads up to the terminator and counts it; without a buffer the call only
  // returns the size needed.
  int units = plat::MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
  if (units <= 0) return kResultConversionFailed;
  // Filled apart from the target, so a failed conversion leaves the target's content alone.
  ByteString wide;
  int result = wide.SetLength(units * 2);
  if (result) return result;
  int written =
      plat::MultiByteToWideChar(page, 0, text, -1, reinterpret_cast<char16_t*>(wide.Data()), units);
  if (written <= 0) return kResultConversionFailed;
  // The units are stored little-endian, as the byte string carries UTF-16.
  return target.Assign(wide.Data(), written * 2);
}

const char* ConvertTextCodePage(ByteString& target, const char16_t* text, int32_t codePage) {
  if (target.AssignFromWide(text, static_cast<uint32_t>(codePage)) != 0) return nullptr;
  return target.CStr();
}

int DecodeRFC2231Value(ByteString& value, int32_t targetCodePage, int32_t* codePage) {
  const char* text = value.CStr();
  int32_t length = value.Length();
  const char* first = static_cast<const char*>(std::memchr(text, '\'', std::size_t(length)));
  const char* last = nullptr;
  for (int32_t i = length - 1; i >= 0; --i) {
    if (text[i] == '\'') {
      last = text + i;
      break;
    }
  }
  ByteString charset;
  int32_t begin = 0;
  // Two different apostrophes are needed; with fewer, the whole value is text and the charset
  // stays empty. In "utf-8'en'a%20b" the charset is "utf-8" and begin is 9, which leaves "a b".
  if (first && last && first != last) {
    // Copied out now, because the decoding below overwrites the front of the buffer.
    int result = charset.Assign(text, static_cast<int32_t>(first - text));
    if (result) return result;
    begin = static_cast<int32_t>(last - text) + 1;
  }
  // The escapes, decoded into the front of the same buffer (the output never overtakes).
  char* out = value.Data();
  int32_t n = 0;
  for (int32_t i = begin; i < length;) {
    if (text[i] == '%' && i + 2 < length) {
      out[n++] = static_cast<char>(HexPairToByte(text + i + 1));
      i += 3;
    } else {
      out[n++] = text[i++];  // also a "%" with fewer than two characters after it
    }
  }
  int result = value.SetData(n, nullptr);
  if (result) return result;

  int32_t source = CodePageFromCharsetName(charset.CStr());
  // Without codePage an unknown charset has no fallback, so source stays -1 and the decoded bytes
  // are left unconverted.
  if (codePage) {
    if (source == kUnknownCodePage) {
      source = *codePage;
    } else {
      *codePage = source;
    }
  }
  if (targetCodePage < 0 || source < 0) return 0;
  ByteString converted;
  result = ConvertCodePage(value.CStr(), value.Length(), source, targetCodePage, converted);
  if (result) return result;
  // The converted length counts the terminator; assigning as a C string leaves it out of the
  // value's length.
  return value.AssignCStr(converted.CStr());
}

}  // namespace tavrel
