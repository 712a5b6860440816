/*
 * Names are turned into ids by copying them, folding the copy to one case and comparing it with
 * fixed tables. Hash and cipher names must equal a table entry in full, while HMAC names are
 * searched for words they contain. The tables hold names already in the folded case, upper for
 * hashes and HMACs and lower for ciphers. A failed copy is reported before any lookup takes place.
 */
#include "crypto/algorithm_names.h"

#include <cstring>

#include "core/text/byte_string.h"

namespace tavrel {
namespace {

constexpr int32_t kNoId = -1;
constexpr int32_t kUnknownCipher = 2001;

struct NamedId {
  const char* name;
  int32_t id;
};

// Entries must be upper case, because HashIdFromName folds its input before the exact comparison;
// a lower-case entry could not match. Several spellings may share one id.
const NamedId kHashNames[] = {
    {"SHA1", 23},        {"SHA-1", 23},      {"MD5", 24},         {"SHA256", 25},
    {"SHA-256", 25},     {"SHA224", 26},     {"SHA-224", 26},     {"SHA512", 27},
    {"SHA-512", 27},     {"SHA512/224", 28}, {"SHA-512/224", 28}, {"SHA512/256", 29},
    {"SHA-512/256", 29}, {"SHA384", 30},     {"SHA-384", 30},     {"RIPEMD160", 31},
    {"RIPEMD-160", 31},  {"MD160", 31},      {"MD4", 32},         {"MD2", 33},
    {"MD5SHA1", 34},     {"SHA3_224", 35},   {"SHA-3-224", 35},   {"SHA3-224", 35},
    {"SHA3_256", 36},    {"SHA-3-256", 36},  {"SHA3-256", 36},    {"SHA3_384", 37},
    {"SHA-3-384", 37},   {"SHA3-384", 37},   {"SHA3_512", 38},    {"SHA-3-512", 38},
    {"SHA3-512", 38},    {"SHAKE128", 39},   {"SHAKE256", 40},
};

// Checked in this order; the first word found after the first character decides.
const NamedId kHMACWords[] = {
    {"SHA1", 45},   {"SHA224", 48}, {"SHA256", 47}, {"SHA384", 50},
    {"SHA512", 49}, {"MD5", 46},    {"RIPEMD", 51},
};

// Entries must be lower case and without blanks at the ends, since CipherIdFromName trims and
// lowers its input first.
const NamedId kCipherNames[] = {
    {"aes", 0},
    {"des", 1},
    {"3des", 2},
    {"tripledes", 2},
    {"cast5", 3},
    {"cast128", 3},
    {"blowfish", 4},
    {"twofish", 5},
    {"idea", 6},
    {"rc4", 7},
    {"arcfour", 7},
    {"rc2", 8},
    {"tea", 9},
    {"xtea", 10},
    {"blocktea", 10},
    {"xxtea", 11},
    {"correctedblocktea", 11},
    {"rijndael", 12},
    {"chacha20", 13},
    {"salsa20", 14},
    {"aes-gcm", 15},
    {"aes-ocb", 16},
    {"chacha20-poly1305", 17},
};

// The index is the cipher id, so the order must follow the ids in kCipherNames, and the size must
// agree with the bound in CipherName. Where several names share an id, one of them stands here: 2
// gives "3des", not "tripledes".
const char* const kCipherIdNames[18] = {
    "aes",      "des",      "3des",    "cast5",   "blowfish", "twofish",
    "idea",     "rc4",      "rc2",     "tea",     "xtea",     "xxtea",
    "rijndael", "chacha20", "salsa20", "aes-gcm", "aes-ocb",  "chacha20-poly1305"};

void ToUpperAscii(ByteString& s) {
  for (int32_t i = 0; i < s.Length(); ++i) {
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
  }
}

void ToLowerAscii(ByteString& s) {
  for (int32_t i = 0; i < s.Length(); ++i) {
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
  }
}

// Lengths are compared first, so a prefix is no match: "SHA3" does not equal "SHA384".
bool Is(const ByteString& s, const char* name) {
  return static_cast<std::size_t>(s.Length()) == std::strlen(name) &&
         std::memcmp(s.Data(), name, static_cast<std::size_t>(s.Length())) == 0;
}

// The table size is deduced from the array, so an added entry is searched without further change.
template <std::size_t N>
int32_t Lookup(const ByteString& s, const NamedId (&table)[N], int32_t missing) {
  for (const NamedId& entry : table) {
    if (Is(s, entry.name)) return entry.id;
  }
  return missing;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

int32_t HashIdFromName(const char* name) {
  ByteString s;
  if (int rc = s.AssignCStr(name)) return rc;
  ToUpperAscii(s);
  return Lookup(s, kHashNames, kNoId);
}

// "hmac_sha512" becomes "HMAC_SHA512"; SHA1, SHA224, SHA256 and SHA384 are not found in it, SHA512
// is, and the result is 49.
int32_t ParseHMACName(const char* name) {
  ByteString s;
  if (int rc = s.AssignCStr(name)) return rc;
  ToUpperAscii(s);
  const char* text = s.CStr();
  if (!std::strstr(text, "HMAC")) return kNoId;
  for (const NamedId& word : kHMACWords) {
    // The HMAC test above has shown that the text is not empty, so text + 1 stays inside it.
    if (std::strstr(text + 1, word.name)) return word.id;
  }
  return kNoId;
}

// Null is treated as empty and gives 2001. Only blanks at the ends are dropped, so one inside a
// name prevents a match.
int32_t CipherIdFromName(const char* name) {
  const char* begin = name ? name : "";
  const char* end = begin + std::strlen(begin);
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  ByteString s;
  if (int rc = s.Assign(begin, static_cast<int32_t>(end - begin))) return rc;
  ToLowerAscii(s);
  return Lookup(s, kCipherNames, kUnknownCipher);
}

bool IsSignatureHashName(const char* name) {
  if (!name || !*name) return true;
  ByteString s;
  // A name that cannot be copied counts as not allowed; this function has no way to return an
  // error code.
  if (s.AssignCStr(name) != 0) return false;
  ToUpperAscii(s);
  return Is(s, "SHA1") || Is(s, "SHA256") || Is(s, "SHA384") || Is(s, "SHA512") || Is(s, "RAW");
}

const char* CipherName(int32_t cipherId) {
  return cipherId >= 0 && cipherId < 18 ? kCipherIdNames[cipherId] : "";
}

}  // namespace tavrel
