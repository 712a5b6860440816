#include "net/http/portable/host_name.h"

#include "core/codec/punycode.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

namespace {

int AppendLabel(const char* label, int32_t length, ByteString& out) {
  bool ascii = true;
  for (int32_t i = 0; i < length; ++i)
    if (static_cast<uint8_t>(label[i]) > 127) ascii = false;
  if (ascii) return out.Append(label, length);
  ByteString units(label, length);
  if (!units.IsValidUTF8()) return 434;
  if (int result = units.Utf8ToUtf16()) return result;
  const int32_t count = units.Length() / 2;
  const uint8_t* bytes = units.Bytes();
  // Lower-case ASCII letters, as the name's other form would be compared.
  ByteString lowered;
  if (int result = lowered.SetLength(units.Length())) return result;
  char16_t* text = reinterpret_cast<char16_t*>(lowered.Data());
  for (int32_t i = 0; i < count; ++i) {
    char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit >= 'A' && unit <= 'Z') unit = static_cast<char16_t>(unit + 32);
    text[i] = unit;
  }
  int32_t size = 0;
  if (PunycodeEncode(nullptr, &size, text, count) != 0) return -1;
  ByteString encoded;
  if (int result = encoded.SetLength(size)) return result;
  int32_t capacity = size;
  if (PunycodeEncode(encoded.Data(), &capacity, text, count) != 0) return -1;
  int result = out.AppendCStr("xn--");
  return result ? result : out.Append(encoded.Data(), size);
}

}  // namespace

int HostNameToASCII(const char* name, int32_t length, ByteString& out) {
  out.Clear();
  int32_t start = 0;
  for (int32_t i = 0; i <= length; ++i) {
    if (i < length && name[i] != '.') continue;
    if (int result = AppendLabel(name + start, i - start, out)) return result;
    if (i < length) {
      if (int result = out.AppendByte('.')) return result;
    }
    start = i + 1;
  }
  return 0;
}

}  // namespace tavrel
