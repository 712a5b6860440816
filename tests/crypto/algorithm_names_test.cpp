/*
 * Pins the numeric ids that hash, HMAC and cipher names map to, and the names that cipher ids map
 * back to. The tests walk tables through one lookup each and replace a null name with "null" in
 * messages, because a null char pointer must not be streamed. Unknown names yield -1 for hashes
 * and HMACs but 2001 for ciphers, so callers cannot share one failure test.
 */
#include "crypto/algorithm_names.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Row type shared by the three name-to-id tables; name may be null, which the lookups must accept.
struct Case {
  const char* name;
  int32_t id;
};

TEST(HashIdFromName, Table) {
  // Letter case is ignored, but separators are not simply dropped: "SHA-3-256" and "SHA3_256" are
  // known spellings, while "SHA-3_256" and "SHA 256" are not.
  const Case kCases[] = {
      {"SHA1", 23},        {"sha-1", 23},       {"md5", 24},
      {"sha-256", 25},     {"SHA256", 25},      {"SHA224", 26},
      {"sha-224", 26},     {"SHA512", 27},      {"SHA-512", 27},
      {"SHA512/224", 28},  {"sha-512/224", 28}, {"SHA512/256", 29},
      {"SHA-512/256", 29}, {"sha384", 30},      {"SHA-384", 30},
      {"RIPEMD160", 31},   {"ripemd-160", 31},  {"MD160", 31},
      {"MD4", 32},         {"md2", 33},         {"MD5SHA1", 34},
      {"SHA3_224", 35},    {"sha-3-224", 35},   {"SHA3-224", 35},
      {"sha3_256", 36},    {"SHA-3-256", 36},   {"sha3-256", 36},
      {"SHA3_384", 37},    {"SHA-3-384", 37},   {"SHA3-384", 37},
      {"SHA3_512", 38},    {"SHA-3-512", 38},   {"sha3-512", 38},
      {"shake128", 39},    {"SHAKE256", 40},    {"SHA-3_256", -1},
      {"SHA 256", -1},     {"KECCAK256", -1},   {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(HashIdFromName(c.name), c.id) << (c.name ? c.name : "null");
}

TEST(ParseHMACName, TheFirstHashWordAfterTheFirstCharacterDecides) {
  // The search begins at the second character, so "SHA256HMAC" has no whole hash word left and
  // gives -1, while "XSHA256HMAC" finds SHA256 and gives 47. The text HMAC itself is not required.
  // With two hash words the earlier one wins, hence 45 for the last row.
  const Case kCases[] = {
      {"HMACSHA256", 47},     {"hmac-sha256", 47},  {"HMAC_SHA256", 47},      {"Hmac-Sha1", 45},
      {"HMAC-SHA224", 48},    {"HMAC-SHA384", 50},  {"HMAC-SHA512", 49},      {"HMAC-MD5", 46},
      {"HMAC-RIPEMD160", 51}, {"hmacripemd", 51},   {"SHA256HMAC", -1},       {"SHA256-HMAC", -1},
      {"HMAC", -1},           {"HMAC-SHA-256", -1}, {"SHA256", -1},           {"", -1},
      {nullptr, -1},          {"XSHA256HMAC", 47},  {"HMAC-SHA1-SHA256", 45},
  };
  for (const Case& c : kCases) EXPECT_EQ(ParseHMACName(c.name), c.id) << (c.name ? c.name : "null");
}

TEST(CipherIdFromName, TableTrimmedInAnyCase) {
  // Blanks are trimmed at the ends only, so "a es" stays unknown. Several spellings may share an
  // id, as "xtea" and "blocktea" do.
  const Case kCases[] = {
      {"aes", 0},       {"  AES  ", 0},   {"des", 1},
      {"3des", 2},      {"TripleDES", 2}, {"cast5", 3},
      {"cast128", 3},   {"blowfish", 4},  {"twofish", 5},
      {"idea", 6},      {"rc4", 7},       {"arcfour", 7},
      {"rc2", 8},       {"tea", 9},       {"xtea", 10},
      {"blocktea", 10}, {"xxtea", 11},    {"correctedblocktea", 11},
      {"rijndael", 12}, {"chacha20", 13}, {"salsa20", 14},
      {"AES-GCM", 15},  {"aes-ocb", 16},  {"chacha20-poly1305", 17},
      {"aes256", 2001}, {"a es", 2001},   {"", 2001},
      {nullptr, 2001},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(CipherIdFromName(c.name), c.id) << (c.name ? c.name : "null");
}

TEST(CipherName, NamesEveryCipherIdAndRoundTrips) {
  // Ids 0 to 17 must each have a name that leads back to the same id. A new cipher id has to move
  // this bound and the check of 18 below.
  for (int32_t id = 0; id < 18; ++id) {
    EXPECT_NE(CipherName(id)[0], '\0');
    EXPECT_EQ(CipherIdFromName(CipherName(id)), id) << CipherName(id);
  }
  EXPECT_STREQ(CipherName(2), "3des");
  EXPECT_STREQ(CipherName(17), "chacha20-poly1305");
  EXPECT_STREQ(CipherName(18), "");
  EXPECT_STREQ(CipherName(-1), "");
}

TEST(IsSignatureHashName, Table) {
  struct Row {
    const char* name;
    bool expected;
  };
  // Null and empty names pass here, unlike in the lookups above. Spelling is stricter than for
  // HashIdFromName: a hyphen or a trailing blank is enough to fail.
  const Row kRows[] = {{nullptr, true},    {"", true},        {"sha1", true},  {"SHA256", true},
                       {"Sha384", true},   {"sha512", true},  {"raw", true},   {"MD5", false},
                       {"SHA-256", false}, {"SHA224", false}, {"SHA1 ", false}};
  for (const Row& r : kRows)
    EXPECT_EQ(IsSignatureHashName(r.name), r.expected) << (r.name ? r.name : "null");
}

}  // namespace
}  // namespace tavrel
