// Punycode and host names: decoding arbitrary text stays inside its buffers, decoding what was
// encoded gives the units back, and IDNToASCII takes any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/codec/idn.h"
#include "core/codec/punycode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);

  int32_t length = 0;
  if (tavrel::PunycodeDecode(nullptr, &length, text.c_str()) == 0 && length > 0) {
    // A capacity smaller than the result: only what fits is written.
    std::vector<char16_t> half(static_cast<size_t>(length / 4 + 1));
    int32_t capacity = static_cast<int32_t>(half.size() * 2);
    tavrel::PunycodeDecode(half.data(), &capacity, text.c_str());
    if (capacity != length) std::abort();
  }

  tavrel::ShortString ascii;
  tavrel::IDNToASCII(ascii, text.c_str());

  // The bytes as UTF-16 units through both coders.
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  int32_t encodedLength = 0;
  if (tavrel::PunycodeEncode(nullptr, &encodedLength, units.data(),
                             static_cast<int32_t>(units.size())) != 0)
    return 0;
  std::string encoded(static_cast<size_t>(encodedLength), '\0');
  tavrel::PunycodeEncode(encoded.data(), &encodedLength, units.data(),
                         static_cast<int32_t>(units.size()));
  // Basic units before the delimiter pass as bytes, so a zero unit ends the text early and a
  // text without other units has no delimiter to find: only texts free of those round-trip.
  for (char16_t u : units)
    if (u == 0) return 0;
  int32_t decodedLength = 0;
  if (tavrel::PunycodeDecode(nullptr, &decodedLength, encoded.c_str()) != 0) std::abort();
  std::vector<char16_t> decoded(static_cast<size_t>(decodedLength / 2));
  tavrel::PunycodeDecode(decoded.data(), &decodedLength, encoded.c_str());
  if (decoded != units) std::abort();
  return 0;
}
