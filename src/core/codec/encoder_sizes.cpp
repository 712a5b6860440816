#include "core/codec/encoder_sizes.h"

#include <cstring>

namespace tavrel {

const char* EncoderErrorText(int code) {
  static const char* const kTexts[] = {
      "",
      "Short uuencoded file",
      "The closing `end' was not found",
      "Can't create the file for write (illegal name ?)",
      "Can't open the file for read (doesn't exist?)",
      "Can't read from file",
      "Can't write to file",
      "Please supply a filename for uuencoded data",
      "File exists and Overwrite is set to FALSE.",
      "There's not enough space in output string",
      "The given filenames are insufficient to split all the encoded data",
      "Please supply a filename for the encoded data",
      "Encoded data is required to be written in more than 100 files.",
      "Couldn't write to file. Permission denied.",
      "Couldn't write to file. Media is full!",
      "Too many open files. No more file handles are available; so no more files can be opened.",
      "The given filename doesn't exist",
      "There are no more files where to read from or write to",
      "The starting `begin' was not found. Is this uuencoded data?",
      "The current format does not support decoding.",
      "",
      "Format error when YDecoding.",
      "No '=yend' found when YDecoding.",
      "Escape character found at end of line.",
      "CRC check failed when YDecoding (Corrupt data).",
      "Output buffer length was not calculated.",
      "Invalid character in base64 data.",
  };
  if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "";
  return kTexts[code];
}

uint32_t UUEncodedSize(uint32_t n) {
  return static_cast<uint32_t>(uint64_t{n} * 45 / 46 * 3 / 4 + 1);
}

uint32_t UUEncodedSizeWithName(uint32_t n, const char* name) {
  uint32_t nameLength = name ? static_cast<uint32_t>(std::strlen(name)) : 1024u;
  return n * 63u / 45u + nameLength + 157u;
}

uint32_t Base64DecodedSize(uint32_t n) {
  return n * 3u / 4u + 10u;
}

uint32_t Base64EncodedSizeWithBreaks(uint32_t n) {
  return ((n / 3u * 4u + 4u) / 72u + n / 3u * 2u + 2u) * 2u;
}

uint64_t QPEncodedSize64(uint64_t n) {
  uint64_t size = n * 16 / 15;
  return size < 1023 ? 1023 : size;
}

uint32_t QPEncodedSize(uint32_t n) {
  uint32_t size = n * 16u / 15u;
  return size < 1023u ? 1023u : size;
}

int32_t EncodedSizeByKind(int32_t kind, uint32_t n) {
  switch (kind) {
    case 0:
    case 3:
    case 4:
      return static_cast<int32_t>(n);
    case 1:
      return static_cast<int32_t>(QPEncodedSize(n));
    case 2:
      return static_cast<int32_t>(Base64DecodedSize(n));
    case 5:
      return static_cast<int32_t>(UUEncodedSize(n));
    default:
      return -1;
  }
}

}  // namespace tavrel
