// Helpers of the hash tests: hex, the NIST response-file and JSON vector readers, digests
// through HashObject fed in different piece sizes, and a switch between the code paths.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text/byte_string.h"
#include "crypto/hash/hash_object.h"
#include "docs/json/json_document.h"
#include "platform/cpu_features.h"
#include "support/test_paths.h"

namespace tavrel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return out;
}

inline std::string ToHex(const uint8_t* data, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
inline std::string ToHex(const Bytes& b) {
  return ToHex(b.data(), b.size());
}
template <int N>
std::string ToHex(const InlineBuffer<N>& s) {
  return ToHex(s.Bytes(), static_cast<std::size_t>(s.Length()));
}

inline std::string ReadVectorFile(const std::string& relative) {
  std::string content;
  EXPECT_TRUE(ReadFile(VectorPath(relative), content)) << relative;
  return content;
}

// One record of a NIST response file: its "Key = value" lines, plus the bracketed header lines
// in force ("[L = 32]" gives "L" = "32").
using Record = std::map<std::string, std::string>;

inline std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

inline std::vector<Record> ReadRsp(const std::string& relative) {
  std::vector<Record> records;
  Record header, current;
  auto flush = [&] {
    if (!current.empty()) {
      for (auto& [k, v] : header) current.emplace(k, v);
      records.push_back(current);
      current.clear();
    }
  };
  std::string content = ReadVectorFile(relative);
  std::size_t pos = 0;
  while (pos <= content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    std::string line = Trim(content.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    bool bracket = line[0] == '[';
    if (bracket) line = line.substr(1, line.size() - 2);
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (bracket) {
      flush();
      header[key] = value;
    } else {
      current[key] = value;
    }
  }
  flush();
  return records;
}

// The message of a record: Msg cut to Len bits (a zero Len has the placeholder "00").
inline Bytes RecordMessage(const Record& r) {
  Bytes msg = FromHex(r.at("Msg"));
  auto len = r.find("Len");
  if (len != r.end()) msg.resize(std::stoul(len->second) / 8);
  return msg;
}

// ---- JSON vector files, as plain values
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // string value, or the number as written
  bool flag = false;
  std::vector<Json> items;        // array elements, or object values
  std::vector<std::string> keys;  // object keys, one per item

  const Json& operator[](const std::string& key) const {
    static const Json kMissing;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return items[i];
    return kMissing;
  }
  long Number() const { return text.empty() ? 0 : std::stol(text); }
};

// Converts the library's JSON tree into the small value above.
inline Json FromNode(const JSONNode* node) {
  Json v;
  switch (node->type) {
    case kJSONObject:
      v.kind = Json::kObject;
      break;
    case kJSONArray:
      v.kind = Json::kArray;
      break;
    case kJSONString:
      v.kind = Json::kString;
      break;
    case kJSONNumber:
      v.kind = Json::kNumber;
      break;
    case kJSONBool:
      v.kind = Json::kBool;
      break;
    default:
      v.kind = Json::kNull;
      break;
  }
  v.text.assign(node->value.CStr(), static_cast<std::size_t>(node->value.Length()));
  v.flag = v.kind == Json::kBool && v.text == "true";
  for (const JSONNode* child = node->FirstChild(); child; child = child->NextSibling()) {
    if (v.kind == Json::kObject) v.keys.emplace_back(child->name.CStr());
    v.items.push_back(FromNode(child));
  }
  return v;
}

// A vector file read with the library's JSON document (quotes stripped, escapes decoded).
inline Json ReadJsonVectors(const std::string& relative) {
  std::string content = ReadVectorFile(relative);
  JSONDocument doc;
  doc.Reset();
  doc.BuildDOM = true;
  doc.StringProcessingOptions = 3;
  EXPECT_EQ(doc.Parse(content.data(), static_cast<int32_t>(content.size())), 0) << relative;
  EXPECT_EQ(doc.CheckEndState(), 0) << relative;
  if (!doc.Root()) return Json{};
  return FromNode(doc.Root());
}

// ---- digests through HashObject
// Feeds data in pieces of `piece` bytes (0: one update) and returns the digest.
inline Bytes HashInPieces(uint32_t id, const Bytes& data, std::size_t piece = 0) {
  HashObject h;
  EXPECT_EQ(h.SetAlgorithm(id), 0);
  if (piece == 0) piece = data.size() ? data.size() : 1;
  for (std::size_t off = 0; off < data.size(); off += piece) {
    std::size_t n = std::min(piece, data.size() - off);
    EXPECT_EQ(h.Update(data.data() + off, static_cast<uint32_t>(n)), 0);
  }
  EXPECT_EQ(h.Final(), 0);
  return Bytes(h.digest.Bytes(), h.digest.Bytes() + h.digest.Length());
}

// The code paths a test runs: the processor's accelerated code, or the portable code forced.
enum class CodePath { kAccelerated, kPortable };

inline std::string CodePathName(const ::testing::TestParamInfo<CodePath>& info) {
  return info.param == CodePath::kPortable ? "Portable" : "Accelerated";
}

// Selects a path for the scope of a test and restores the default afterwards.
class CodePathScope {
 public:
  explicit CodePathScope(CodePath path) { ForcePortableCode(path == CodePath::kPortable); }
  ~CodePathScope() { ForcePortableCode(false); }
};

// The ids whose compression has a form chosen by processor features (SHA-NI, BMI2), so that
// forcing the portable code runs different code.
inline bool HasAcceleratedForm(uint32_t id) {
  return id == kHashSHA1 || id == kHashSHA256 || id == kHashSHA224 || id == kHashMD5SHA1 ||
         (id >= kHashSHA512 && id <= kHashSHA384);
}

inline std::vector<CodePath> AllCodePaths() {
  return {CodePath::kAccelerated, CodePath::kPortable};
}

}  // namespace tavrel::test

namespace tavrel::test {

inline Bytes FromBase64(const std::string& text) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

}  // namespace tavrel::test
