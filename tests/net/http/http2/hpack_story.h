// Reading the hpack-test-case stories: each case's wire block (hex) and header list, and the
// optional header_table_size. A small reader of exactly the JSON those files hold.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/test_paths.h"

namespace tavrel::test {

// Headers are a vector of pairs, not a map, because order and repeated names are part of what the
// tests compare.
struct HPACKStoryCase {
  std::string wire;  // the block's bytes (decoded from hex); empty in raw-data stories
  std::vector<std::pair<std::string, std::string>> headers;
  // -1 means the case names no size; 0 is a real size, so callers test for >= 0.
  int headerTableSize = -1;
};

// Declared ahead of its definition because ReadCase, further up, calls it.
std::string HexToBytes(const std::string& hex);

namespace story_detail {

// A cursor over text it does not own; the string must outlive the scanner.
struct Scanner {
  const std::string& s;
  size_t i = 0;

  void Skip() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  // Skips blanks, then moves on only if the character matches. After a false result the caller can
  // try another character at the same place.
  bool Take(char c) {
    Skip();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // Four hex digits reach at most 0xFFFF, so three bytes suffice. 0xE9 gives C3 A9, and 0x20AC
  // gives E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= s.size()) return false;
      c = s[i++];
      switch (c) {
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
          // All four digits must be there, since substr would quietly return fewer.
          if (i + 4 > s.size()) return false;
          AppendUtf8(out, static_cast<unsigned>(std::stoul(s.substr(i, 4), nullptr, 16)));
          i += 4;
          break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default:
          out += c;
      }
    }
    // The loop ends on a quote or at the end of the text; an unterminated string fails here.
    return Take('"');
  }
  // Skips a scalar (number, literal) or a string.
  bool Scalar(std::string& out) {
    Skip();
    if (i < s.size() && s[i] == '"') return String(out);
    // The bare value stays text, and the character that ended it is left for the caller: "4096}"
    // yields 4096 with the cursor on the brace.
    size_t start = i;
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\n')
      ++i;
    out = s.substr(start, i - start);
    return i > start;
  }
};

// Each header is an object of its own with exactly one pair; a second pair fails at the closing
// brace.
inline bool ReadHeaders(Scanner& sc, HPACKStoryCase& c) {
  if (!sc.Take('[')) return false;
  if (sc.Take(']')) return true;
  do {
    if (!sc.Take('{')) return false;
    std::string name, value;
    if (!sc.String(name) || !sc.Take(':') || !sc.String(value) || !sc.Take('}')) return false;
    c.headers.emplace_back(name, value);
  } while (sc.Take(','));
  return sc.Take(']');
}

inline bool ReadCase(Scanner& sc, HPACKStoryCase& c) {
  if (!sc.Take('{')) return false;
  if (sc.Take('}')) return true;
  do {
    std::string key, value;
    if (!sc.String(key) || !sc.Take(':')) return false;
    if (key == "headers") {
      if (!ReadHeaders(sc, c)) return false;
    } else {
      // Keys other than the two below are read the same way and dropped, which moves the cursor
      // past them.
      if (!sc.Scalar(value)) return false;
      if (key == "wire") c.wire = HexToBytes(value);
      if (key == "header_table_size") c.headerTableSize = std::stoi(value);
    }
  } while (sc.Take(','));
  return sc.Take('}');
}

}  // namespace story_detail

// Takes digits two at a time; an odd last digit is dropped, so "abc" gives the single byte 0xab.
inline std::string HexToBytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

inline std::string BytesToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: bytes from 0x80 up could be negative as plain char and index before
  // kDigits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Appends to cases without clearing it, and a false result may leave cases read so far in it.
inline bool ReadHPACKStory(const std::string& path, std::vector<HPACKStoryCase>& cases) {
  std::string text;
  if (!ReadFile(path, text)) return false;
  story_detail::Scanner sc{text};
  if (!sc.Take('{')) return false;
  do {
    std::string key, value;
    if (!sc.String(key) || !sc.Take(':')) return false;
    if (key == "cases") {
      if (!sc.Take('[')) return false;
      // In a do-while, continue goes to the condition, so a comma after the empty array is still
      // handled.
      if (sc.Take(']')) continue;
      do {
        cases.emplace_back();
        if (!story_detail::ReadCase(sc, cases.back())) return false;
      } while (sc.Take(','));
      if (!sc.Take(']')) return false;
    } else if (!sc.Scalar(value)) {
      return false;
    }
  } while (sc.Take(','));
  return sc.Take('}');
}

}  // namespace tavrel::test
