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
#include "crypto/cpu_features.h"
#include "crypto/hash/hash_object.h"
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

// ---- a small JSON reader, enough for the vector files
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

class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  Json Parse() {
    Json v = Value();
    EXPECT_FALSE(failed_) << "bad JSON near offset " << pos_;
    return v;
  }

 private:
  void Space() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  std::string String() {
    std::string out;
    ++pos_;  // opening quote
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          unsigned code = std::stoul(s_.substr(pos_, 4), nullptr, 16);
          pos_ += 4;
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
          } else {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
          }
          break;
        }
        default:
          out += e;
      }
    }
    ++pos_;  // closing quote
    return out;
  }
  Json Value() {
    Space();
    Json v;
    if (pos_ >= s_.size()) {
      failed_ = true;
      return v;
    }
    char c = s_[pos_];
    if (c == '{') {
      v.kind = Json::kObject;
      ++pos_;
      Space();
      if (s_[pos_] == '}') {
        ++pos_;
        return v;
      }
      while (!failed_) {
        Space();
        std::string key = String();
        Space();
        ++pos_;  // colon
        v.keys.push_back(key);
        v.items.push_back(Value());
        Space();
        if (s_[pos_++] == '}') break;
      }
    } else if (c == '[') {
      v.kind = Json::kArray;
      ++pos_;
      Space();
      if (s_[pos_] == ']') {
        ++pos_;
        return v;
      }
      while (!failed_) {
        v.items.push_back(Value());
        Space();
        if (s_[pos_++] == ']') break;
      }
    } else if (c == '"') {
      v.kind = Json::kString;
      v.text = String();
    } else if (s_.compare(pos_, 4, "true") == 0) {
      v.kind = Json::kBool;
      v.flag = true;
      pos_ += 4;
    } else if (s_.compare(pos_, 5, "false") == 0) {
      v.kind = Json::kBool;
      pos_ += 5;
    } else if (s_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
    } else {
      v.kind = Json::kNumber;
      std::size_t b = pos_;
      while (pos_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[pos_])) || strchr("+-.eE", s_[pos_])))
        ++pos_;
      v.text = s_.substr(b, pos_ - b);
      if (v.text.empty()) failed_ = true;
    }
    return v;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

inline Json ReadJsonVectors(const std::string& relative) {
  std::string content = ReadVectorFile(relative);
  return JsonReader(content).Parse();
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
