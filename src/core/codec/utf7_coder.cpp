#include "core/codec/utf7_coder.h"

#include "core/codec/base64.h"
#include "core/codec/code_page_convert.h"
#include "platform/codepage.h"

namespace tavrel {
namespace {

// RFC 2152 set D, written directly in the plain form, with space, TAB, CR and LF.
bool IsDirectInPlainForm(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' ||
         c == '(' || c == ')' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':' ||
         c == '?' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBase64Char(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Writes the pending run (UTF-16 high byte first) as shift character, unpadded base64 and "-".
int UTF7FlushRun(ByteString& run, char shift, bool modified, ByteString& output) {
  if (run.IsEmpty()) return 0;
  int result = output.AppendByte(static_cast<uint8_t>(shift));
  int32_t start = output.Length();
  if (!result) result = Base64Encode(output, run.CStr(), run.Length(), false, 0, false);
  if (result) return result;
  int32_t end = output.Length();
  while (end > start && output[end - 1] == '=') --end;
  if (modified) {
    for (int32_t i = start; i < end; ++i) {
      if (output[i] == '/') output[i] = ',';
    }
  }
  result = output.SetData(end, nullptr);
  if (!result) result = output.AppendByte('-');
  run.Clear();
  return result;
}

// The UTF-16 units (little-endian bytes) of the source text.
int SourceUnits(const void* source, int32_t length, int32_t codePage, ByteString& units) {
  if (codePage == static_cast<int32_t>(plat::kCodePageUTF16LE))
    return units.Assign(source, length & ~1);
  ByteString text(source, length);
  int result = AssignUTF16FromCodePage(units, text.CStr(), codePage);
  if (result) return result;
  int32_t n = units.Length() & ~1;
  while (n >= 2 && units[n - 1] == 0 && units[n - 2] == 0) n -= 2;  // the zero units at the end
  return units.SetData(n, nullptr);
}

// Appends UTF-16 units given high byte first, in the code page.
int AppendUnits(const ByteString& bigEndian, int32_t codePage, ByteString& output) {
  int32_t count = bigEndian.Length() / 2;
  if (count == 0) return 0;
  ByteString little;
  int result = little.SetLength(count * 2);
  if (result) return result;
  for (int32_t i = 0; i < count; ++i) {
    little[2 * i] = bigEndian[2 * i + 1];
    little[2 * i + 1] = bigEndian[2 * i];
  }
  if (codePage == static_cast<int32_t>(plat::kCodePageUTF16LE)) return output.AppendString(little);
  ByteString text;
  if (text.AssignFromWideN(reinterpret_cast<const char16_t*>(little.CStr()), count,
                           static_cast<uint32_t>(codePage)))
    return kResultConversionFailed;
  return output.AppendString(text);
}

// The end of a run: an empty one stands for the shift character itself.
int EndRun(ByteString& run, char shift, int32_t codePage, ByteString& output) {
  if (run.IsEmpty()) return output.AppendByte(static_cast<uint8_t>(shift));
  for (int32_t i = 0; i < run.Length(); ++i) {
    if (!IsBase64Char(static_cast<uint8_t>(run[i]))) return kResultInvalidBase64;
  }
  int64_t n = Base64DecodeInto(run.Bytes(), run.CStr(), run.Length(), false, false, false);
  int result = run.SetData(static_cast<int32_t>(n), nullptr);
  if (!result) result = AppendUnits(run, codePage, output);
  run.Clear();
  return result;
}

}  // namespace

int UTF7Encode(const void* source, int32_t length, bool modified, int32_t codePage,
               ByteString& output) {
  const char shift = modified ? '&' : '+';
  ByteString units;
  int result = SourceUnits(source, length, codePage, units);
  if (result) return result;
  ByteString run;
  const uint8_t* u = units.Bytes();
  for (int32_t i = 0; i + 1 < units.Length() && !result; i += 2) {
    uint32_t c = u[i] | (u[i + 1] << 8);
    if (c == static_cast<uint8_t>(shift)) {
      result = UTF7FlushRun(run, shift, modified, output);
      if (!result) result = output.AppendByte(static_cast<uint8_t>(shift));
      if (!result) result = output.AppendByte('-');
    } else if (modified ? (c >= 0x20 && c <= 0x7E) : IsDirectInPlainForm(c)) {
      result = UTF7FlushRun(run, shift, modified, output);
      if (!result) result = output.AppendByte(static_cast<uint8_t>(c));
    } else {
      result = run.AppendByte(static_cast<uint8_t>(c >> 8));
      if (!result) result = run.AppendByte(static_cast<uint8_t>(c));
    }
  }
  if (!result) result = UTF7FlushRun(run, shift, modified, output);
  return result;
}

int UTF7Decode(const void* source, int32_t length, bool modified, int32_t codePage,
               ByteString& output) {
  const char shift = modified ? '&' : '+';
  const uint8_t* in = static_cast<const uint8_t*>(source);
  ByteString run;
  bool inRun = false;
  int result = 0;
  for (int32_t i = 0; i < length && !result; ++i) {
    uint8_t c = in[i] & 0x7F;
    if (inRun) {
      if (c == '-') {
        inRun = false;
        result = EndRun(run, shift, codePage, output);
        continue;
      }
      if (modified) {
        result = run.AppendByte(c == ',' ? '/' : c);
        continue;
      }
      if (IsBase64Char(c)) {
        result = run.AppendByte(c);
        continue;
      }
      // In the plain form any character outside the base64 alphabet ends the run (RFC 2152)
      // and then stands for itself.
      inRun = false;
      result = EndRun(run, shift, codePage, output);
      if (result) break;
    }
    if (c == static_cast<uint8_t>(shift)) {
      inRun = true;
    } else {
      result = output.AppendByte(c);
    }
  }
  return result;
}

}  // namespace tavrel
