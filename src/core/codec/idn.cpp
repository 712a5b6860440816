/*
 * Converts host names and whole streams between UTF-8 and punycode, with UTF-16 units as the form
 * in between. IDNToASCII cuts the units at separators and hands each label to AppendLabel, while
 * the two stream functions gather their complete source before converting, since punycode places
 * characters by their position in the whole text. Once filled, work buffers are released on
 * failure and success alike, with the process's zero-memory setting passed along.
 */
#include "core/codec/idn.h"

#include "core/codec/punycode.h"
#include "core/codec/stream_coder_rules.h"
#include "core/codec/utf_convert.h"
#include "core/process_switches.h"
#include "core/text/byte_string_utf8.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

constexpr int32_t kPiece = 1021;

bool IsLabelSeparator(char16_t unit) {
  return unit == u'.' || unit == 0x3002 || unit == 0xFF0E || unit == 0xFF61;
}

int AppendLabel(ShortString& target, const char16_t* units, int32_t count) {
  bool ascii = true;
  // An empty label counts as ASCII and appends nothing, so "a..b" keeps both dots.
  for (int32_t i = 0; i < count && ascii; ++i) ascii = units[i] < 0x80;
  if (!ascii) {
    if (int result = target.AppendCStr("xn--")) return result;
    return target.AppendPunycode(units, count);
  }
  for (int32_t i = 0; i < count; ++i)
    if (int result = target.AppendByte(static_cast<uint8_t>(units[i]))) return result;
  return 0;
}

// The UTF-16 form of UTF-8 bytes in a heap buffer the caller releases with
// detail::ReleaseWorkBuffer (capacity twice the length).
int ToUnits(const char* utf8, int32_t length, char** units, int32_t* bytes) {
  return detail::ConvertInPlace(const_cast<char*>(utf8), length, &UTF8ToUTF16,
                                IsZeroMemoryEnabled(), bytes, units);
}

int ReadWholeSource(CodecStream& source, ByteString& all) {
  uint8_t piece[kPiece + 1];
  for (;;) {
    int32_t n = source.ReadLine(piece, kPiece + 1);
    if (n <= 0) return 0;
    if (int result = all.Append(piece, n)) return result;
  }
}

}  // namespace

int IDNToASCII(ShortString& target, const char* name) {
  if (!name || !*name) return 0;
  int32_t length = 0;
  while (name[length]) ++length;
  // The converter reads a lead byte's continuation bytes without looking at them, which could
  // swallow a "." into another character; such a name has no ASCII form.
  if (!bytes::IsValidUTF8(name, length, IsZeroMemoryEnabled())) return kResultConversionFailed;
  char* work = nullptr;
  int32_t bytes = 0;
  if (int result = ToUnits(name, length, &work, &bytes)) return result;
  const char16_t* units = reinterpret_cast<const char16_t*>(work);
  const int32_t count = bytes / 2;
  int result = 0;
  int32_t start = 0;
  // i runs one past the last unit so that the end of the name closes the final label, but without
  // a dot. For "a.b" the label "a" and a dot are written at i = 1, the label "b" at i = 3.
  for (int32_t i = 0; i <= count && !result; ++i) {
    if (i < count && !IsLabelSeparator(units[i])) continue;
    result = AppendLabel(target, units + start, i - start);
    if (!result && i < count) result = target.AppendByte('.');
    start = i + 1;
  }
  detail::ReleaseWorkBuffer(work, length * 2, IsZeroMemoryEnabled());
  return result;
}

int PunycodeEncodeStream(CodecStream& source, CodecStream& sink) {
  BeginCoding(source);
  ByteString all;
  int result = ReadWholeSource(source, all);
  char* work = nullptr;
  int32_t bytes = 0;
  if (!result && all.Length() > 0) result = ToUnits(all.CStr(), all.Length(), &work, &bytes);
  ByteString out;
  if (!result && bytes > 0) {
    int32_t size = 0;
    const char16_t* units = reinterpret_cast<const char16_t*>(work);
    // With a null output the encoder only counts, which gives out its exact size before the second
    // call writes. Both calls see the same units, so their counts agree.
    result = PunycodeEncode(nullptr, &size, units, bytes / 2);
    if (!result) result = out.SetData(size, nullptr);
    if (!result) result = PunycodeEncode(out.Data(), &size, units, bytes / 2);
  }
  if (work) detail::ReleaseWorkBuffer(work, all.Length() * 2, IsZeroMemoryEnabled());
  if (result) return FailCoding(source, result);
  if (!sink.ErrorCode) WriteBytes(sink, out.CStr(), out.Length());
  return FinishCoding(source, sink, false);
}

int PunycodeDecodeStream(CodecStream& source, CodecStream& sink) {
  BeginCoding(source);
  ByteString all, text;
  int result = ReadWholeSource(source, all);
  int32_t size = 0;
  // The measuring call sets size to the bytes of UTF-16 needed, which is also the amount allocated
  // below and the room given to the second call. Malformed text fails here, before the unit buffer
  // exists and before the sink gets anything.
  if (!result) result = PunycodeDecode(nullptr, &size, all.CStr());
  char16_t* units = nullptr;
  if (!result && size > 0) {
    units = static_cast<char16_t*>(plat::HeapAlloc(static_cast<size_t>(size)));
    if (!units) result = kResultOutOfMemory;
  }
  if (!result && units) result = PunycodeDecode(units, &size, all.CStr());
  // The string takes the raw UTF-16 bytes first, so the unit buffer can go before the string is
  // converted to UTF-8 in place.
  if (!result) result = text.Assign(units, size);
  if (units) detail::ReleaseWorkBuffer(reinterpret_cast<char*>(units), size, IsZeroMemoryEnabled());
  if (!result) result = UTF16LEToUTF8InPlace(text);
  if (result) return FailCoding(source, result);
  if (!sink.ErrorCode) WriteBytes(sink, text.CStr(), text.Length());
  return FinishCoding(source, sink, true);
}

}  // namespace tavrel
