// Bytes as lower-case hex digits, for comparing with what peers print (xxd -p, tcpdump, ...).
#pragma once

#include <string>

namespace tavrel::test {

inline std::string HexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace tavrel::test
