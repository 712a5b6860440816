// Helpers of the public-key tests: numbers in signed hexadecimal, and the Python reference
// scripts beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cng_functions.h"
#include "pubkey/bigint/big_integer.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel::test {

// Joins texts by appending (operator+ on a literal trips a false -Wrestrict of g++ 12).
template <class... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (s.append(parts), ...);
  return s;
}

inline BigInteger Hex(const std::string& text) {
  BigInteger v;
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  EXPECT_EQ(v.FromText(digits.data(), static_cast<int32_t>(digits.size()), 16, negative ? -1 : 1),
            0);
  return v;
}

inline std::string ToHex(const BigInteger& v) {
  if (v.IsZero()) return "0";
  ByteString bytes;
  EXPECT_EQ(v.ToMagnitudeBytes(bytes), 0);
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int32_t i = 0; i < bytes.Length(); ++i) {
    s += kDigits[bytes.Bytes()[i] >> 4];
    s += kDigits[bytes.Bytes()[i] & 15];
  }
  const size_t first = s.find_first_not_of('0');
  s = s.substr(first);
  return Cat(v.Sign() < 0 ? "-" : "", s);
}

inline std::string BytesHex(const uint8_t* p, int32_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

inline std::string BytesHex(const ByteString& b) {
  return BytesHex(b.Bytes(), b.Length());
}

inline std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Loads the system function tables as the library's start-up does (the random source needs
// them under Windows); registered once for the whole test program.
class CryptoApisEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { plat::LoadCryptoApis(); }
};
inline ::testing::Environment* const kCryptoApisEnvironment =
    ::testing::AddGlobalTestEnvironment(new CryptoApisEnvironment);

// The lines a reference script of tests/pubkey prints (run by /usr/bin/python3).
inline std::vector<std::string> ReferenceLines(const std::string& script,
                                               const std::string& args = "") {
  const std::string dir = PeerTempDir(CurrentTestName());
  const std::string out = dir + "/reference.txt";
  const std::string command = Cat("/usr/bin/python3 ", TAVREL_SOURCE_DIR, "/tests/pubkey/", script,
                                  " ", args, " > ", PeerPath(out));
  EXPECT_EQ(RunPeerCommand(command), 0) << command;
  std::string content;
  EXPECT_TRUE(ReadFile(out, content));
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; in >> part;) parts.push_back(part);
  return parts;
}

}  // namespace tavrel::test
