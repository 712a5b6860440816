// Readers for the public vector files the cipher tests use: NIST/CAVP-style "KEY = VALUE"
// records, the Crypto++ "Name: value" test files, whitespace-separated tables, and a small JSON
// reader for the Wycheproof sets.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace tavrel::test::cipher {

using Bytes = std::vector<uint8_t>;

// Characters that are no hex digit are skipped, so "0a:1F 2b" gives 0a 1f 2b. high holds the first
// digit of a pair and is -1 between pairs; a last digit without a partner is dropped, so "abc"
// gives the single byte ab.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char ch : text) {
    int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
            : (ch >= 'a' && ch <= 'f')                   ? ch - 'a' + 10
            : (ch >= 'A' && ch <= 'F')                   ? ch - 'A' + 10
                                                         : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  // The high nibble goes first, so the output is lower case and Hex reads it back to the same
  // bytes.
  for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
  return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline std::string Trim(const std::string& s) {
  // Text of nothing but blanks gives npos for a, which must be tested before substr, since substr
  // throws on a start past the end.
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

inline std::string ReadVectorFile(const std::string& relative) {
  std::string content;
  ReadFile(VectorPath(relative), content);
  return content;
}

// One "KEY = VALUE" record (names upper-cased) with the bracketed section it sits in ("ENCRYPT", "DECRYPT", or the
// last parameter header such as "Keylen = 128").
struct NistRecord {
  std::map<std::string, std::string> fields;
  // Set by headers without an equals sign; a header such as "[Keylen = 128]" goes to params
  // instead and leaves this as it was.
  std::string section;
  // Names keep the spelling of the file here, unlike those in fields: look up "Keylen", not
  // "KEYLEN".
  std::map<std::string, std::string> params;
  bool Has(const std::string& k) const { return fields.count(k) != 0; }
  // An absent name and an empty value both give no bytes; Has tells them apart.
  Bytes Get(const std::string& k) const {
    auto it = fields.find(k);
    return it == fields.end() ? Bytes{} : Hex(it->second);
  }
  std::string Text(const std::string& k) const {
    auto it = fields.find(k);
    return it == fields.end() ? "" : it->second;
  }
};

// Lines gather in cur until a blank line, a bracketed header or the end of the file closes the
// record, while section and params live outside it and carry over to the records that follow.
inline std::vector<NistRecord> ReadNist(const std::string& relative) {
  std::vector<NistRecord> out;
  std::istringstream in(ReadVectorFile(relative));
  std::string line, section;
  std::map<std::string, std::string> params;
  NistRecord cur;
  auto flush = [&] {
    // Runs of blank lines and headers reach this with nothing gathered and add no record.
    if (!cur.fields.empty()) {
      cur.section = section;
      cur.params = params;
      out.push_back(cur);
    }
    cur = NistRecord{};
  };
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty()) {
      flush();
      continue;
    }
    // A remark does not close the record, so one may stand between two fields of the same record.
    if (line[0] == '#') continue;
    if (line[0] == '[') {
      // The record must be closed before the header is read: flush copies section and params as
      // they are now, and the finished record belongs under the old header.
      flush();
      // For "[ENCRYPT]" the closing bracket is at 8, so 7 characters are taken from position 1.
      std::string inner = line.substr(1, line.find(']') - 1);
      size_t eq = inner.find('=');
      if (eq == std::string::npos) {
        section = Trim(inner);
      } else {
        // A later header with the same name replaces this one value; the other parameters stay in
        // force.
        params[Trim(inner.substr(0, eq))] = Trim(inner.substr(eq + 1));
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      // Unlike the names of fields with a value, a flag is stored as spelled, without
      // upper-casing. Test it with Has, because Text gives "" whether or not it is present.
      cur.fields[line] = "";  // a flag such as FAIL
      continue;
    }
    std::string key = Trim(line.substr(0, eq));
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The split is at the first equals sign, so further ones stay in the value. A name repeated
    // within one record keeps its last value.
    cur.fields[key] = Trim(line.substr(eq + 1));
  }
  flush();
  return out;
}

// Crypto++ test files: fields persist until changed; each "Test:" line yields a record.
struct CppRecord {
  std::map<std::string, std::string> fields;
  bool Has(const std::string& k) const { return fields.count(k) != 0; }
  std::string Text(const std::string& k) const {
    auto it = fields.find(k);
    return it == fields.end() ? "" : it->second;
  }
  // Values: hex digits (optionally 0x), "rN hex" repetitions, and quoted text.
  Bytes Get(const std::string& k) const {
    Bytes out;
    std::istringstream in(Text(k));
    std::string tok;
    // The pieces are joined in order: r2 ab "hi" gives ab ab 68 69.
    while (in >> tok) {
      if (tok.size() > 1 && tok[0] == 'r' && std::isdigit(static_cast<unsigned char>(tok[1]))) {
        long n = std::stol(tok.substr(1));
        std::string what;
        in >> what;
        // The unit may be longer than a byte: r3 0102 gives 01 02 01 02 01 02.
        Bytes unit = Hex(what);
        for (long i = 0; i < n; ++i) out.insert(out.end(), unit.begin(), unit.end());
      } else if (tok[0] == '"') {
        std::string s = tok.substr(1);
        // Reading by tokens has cut quoted text at its spaces, so tokens are joined again up to
        // the one that ends in a quote. A run of blanks inside the text comes back as one space.
        while (s.empty() || s.back() != '"') {
          std::string more;
          if (!(in >> more)) break;
          s += " " + more;
        }
        if (!s.empty() && s.back() == '"') s.pop_back();
        out.insert(out.end(), s.begin(), s.end());
      } else {
        // The prefix has to go before Hex sees it: Hex would skip the x but count the 0 as a
        // digit, and 0x12 would become the byte 01 with the 2 left over.
        if (tok.rfind("0x", 0) == 0) tok = tok.substr(2);
        Bytes b = Hex(tok);
        out.insert(out.end(), b.begin(), b.end());
      }
    }
    return out;
  }
};

// One map of fields runs through the whole file, and each record is a copy of it at the moment its
// "Test" line is read. A test therefore needs to state just what differs from the one before.
inline std::vector<CppRecord> ReadCryptopp(const std::string& relative) {
  std::vector<CppRecord> out;
  std::istringstream in(ReadVectorFile(relative));
  std::string line, pendingKey, pendingValue;
  std::map<std::string, std::string> fields;
  bool continuing = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t note = line.find(" #");  // a trailing remark such as "# MAC"
    // A line with a quote in it is left whole, since the mark may be part of the text.
    if (note != std::string::npos && line.find('"') == std::string::npos) line.erase(note);
    if (continuing) {
      std::string part = Trim(line);
      // A backslash at the end asks for one more line. The first part without it, a blank line
      // included, ends the value, which is then stored under pendingKey.
      continuing = !part.empty() && part.back() == '\\';
      if (continuing) part.pop_back();
      pendingValue += " " + part;
      if (!continuing) fields[pendingKey] = Trim(pendingValue);
      continue;
    }
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t colon = t.find(':');
    if (colon == std::string::npos) continue;
    std::string key = t.substr(0, colon), value = Trim(t.substr(colon + 1));
    // A new algorithm inherits nothing: without this, a key or nonce of the previous group would
    // show up in its records.
    if (key == "AlgorithmType") fields.clear();
    if (!value.empty() && value.back() == '\\') {
      value.pop_back();
      pendingKey = key;
      pendingValue = value;
      continuing = true;
      continue;
    }
    fields[key] = value;
    if (key == "Test") {
      out.push_back(CppRecord{fields});
      // Positions belong to one test; the other fields carry over.
      fields.erase("InitialBlock");
      fields.erase("Seek");
      fields.erase("Seek64");
    }
  }
  return out;
}

// Lines of whitespace-separated hex fields (blank lines separate groups in some files).
inline std::vector<std::vector<std::string>> ReadTable(const std::string& relative) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadVectorFile(relative));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> row;
    std::string tok;
    while (ls >> tok) row.push_back(tok);
    // A blank line gives an empty row, which is how callers can see where a group ends.
    rows.push_back(row);
  }
  return rows;
}

// A small JSON tree: enough for the Wycheproof files.
struct Json {
  // kNull is also what a lookup of an absent name returns, so kind does not tell "null" from "not
  // there".
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool b = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // Runs parallel to values: keys[i] names values[i], in file order, and both must grow together.
  std::vector<std::string> keys;
  std::vector<Json> values;

  // Absent names, and lookups on something that is no object, give one shared null value, so
  // chains such as j["a"]["b"] need no checks between. If a name occurs twice the first wins. The
  // reference points into this tree and must not outlive it.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return values[i];
    return none;
  }
  // Drops the fraction, and gives 0 for values that are not numbers.
  int Int() const { return static_cast<int>(number); }
  Bytes HexBytes() const { return Hex(text); }

  // Reads the first value and does not look at what follows it.
  static Json Parse(const std::string& s) {
    size_t pos = 0;
    return ParseValue(s, pos);
  }

 private:
  static void Skip(const std::string& s, size_t& p) {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  }
  // Enters with p on the opening quote and leaves it just past the closing one.
  static std::string ParseString(const std::string& s, size_t& p) {
    std::string out;
    ++p;  // opening quote
    while (p < s.size() && s[p] != '"') {
      if (s[p] == '\\' && p + 1 < s.size()) {
        char e = s[++p];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'u') {
          out += '?';
          // p stands on the u: four steps reach the last hex digit, and the common step below
          // leaves the escape. The code point itself is not kept, so compare no text that holds
          // one.
          p += 4;
        } else out += e;
        ++p;
      } else {
        out += s[p++];
      }
    }
    ++p;
    return out;
  }
  // p is the one cursor shared by the whole recursion: each call starts where the last stopped and
  // leaves p just past its own value.
  static Json ParseValue(const std::string& s, size_t& p) {
    Json j;
    Skip(s, p);
    if (p >= s.size()) return j;
    char c = s[p];
    if (c == '{') {
      j.kind = kObject;
      ++p;
      for (;;) {
        Skip(s, p);
        if (s[p] == '}') {
          ++p;
          break;
        }
        std::string key = ParseString(s, p);
        Skip(s, p);
        ++p;  // colon
        j.keys.push_back(key);
        j.values.push_back(ParseValue(s, p));
        Skip(s, p);
        if (s[p] == ',') ++p;
      }
    } else if (c == '[') {
      j.kind = kArray;
      ++p;
      for (;;) {
        Skip(s, p);
        if (s[p] == ']') {
          ++p;
          break;
        }
        j.items.push_back(ParseValue(s, p));
        Skip(s, p);
        if (s[p] == ',') ++p;
      }
    } else if (c == '"') {
      j.kind = kString;
      j.text = ParseString(s, p);
    } else if (c == 't' || c == 'f') {
      j.kind = kBool;
      j.b = c == 't';
      p += j.b ? 4 : 5;
    } else if (c == 'n') {
      // kind already is kNull, so there is just the word to step over.
      p += 4;
    } else {
      j.kind = kNumber;
      size_t end = p;
      while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '-' ||
                                s[end] == '.' || s[end] == 'e' || s[end] == 'E' || s[end] == '+'))
        ++end;
      // Numbers are held as double, exact for integers up to 2 to the 53rd. stod throws when the
      // text does not start a number, which is where an unexpected character ends up.
      j.number = std::stod(s.substr(p, end - p));
      p = end;
    }
    return j;
  }
};

inline Json ReadWycheproof(const std::string& name) {
  return Json::Parse(ReadVectorFile("wycheproof/testvectors_v1/" + name));
}

}  // namespace tavrel::test::cipher
