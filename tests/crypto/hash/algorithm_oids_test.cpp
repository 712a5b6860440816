/*
 * Checks the lookups between object identifiers and hash or cipher names, and the choice of an
 * ECDSA signature identifier by curve number. The two name lookups share one rule: unknown input
 * comes back as the very pointer passed in, and null or empty input gives an empty string. They
 * are not inverses: 1.2.840.113549.1.1.5 gives SHA1, but SHA1 gives 1.3.14.3.2.26.
 */
#include "crypto/hash/algorithm_oids.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

// The first member is the input and the second the expected output, so identifiers and names swap
// places between the two tables.
struct Pair {
  const char* in;
  const char* out;
};

TEST(HashNameFromSignatureOID, Table) {
  // Signature identifiers and plain digest identifiers are mixed, and both kinds reduce to the
  // bare hash name.
  const Pair kCases[] = {
      {"1.3.14.3.2.26", "SHA1"},
      {"1.3.14.3.2.29", "SHA1"},
      {"1.2.840.113549.1.1.2", "MD2"},
      {"1.2.840.113549.1.1.3", "MD4"},
      {"1.2.840.113549.1.1.4", "MD5"},
      {"1.2.840.113549.1.1.5", "SHA1"},
      {"1.2.840.113549.1.1.11", "SHA256"},
      {"1.2.840.113549.1.1.12", "SHA384"},
      {"1.2.840.113549.1.1.13", "SHA512"},
      {"1.2.840.113549.1.1.14", "SHA224"},
      {"1.2.840.113549.2.5", "MD5"},
      {"1.2.840.10040.4.3", "SHA1"},
      {"1.2.840.10045.4.1", "SHA1"},
      {"1.2.840.10045.4.3.1", "SHA224"},
      {"1.2.840.10045.4.3.2", "SHA256"},
      {"1.2.840.10045.4.3.3", "SHA384"},
      {"1.2.840.10045.4.3.4", "SHA512"},
      {"2.16.840.1.101.3.4.2.4", "SHA224"},
      {"2.16.840.1.101.3.4.2.1", "SHA256"},
      {"2.16.840.1.101.3.4.2.2", "SHA384"},
      {"2.16.840.1.101.3.4.2.3", "SHA512"},
  };
  for (const Pair& p : kCases) EXPECT_STREQ(HashNameFromSignatureOID(p.in), p.out) << p.in;
}

TEST(HashNameFromSignatureOID, UnknownComesBackAndEmptyGivesEmpty) {
  const char* sha3 = "2.16.840.1.101.3.4.2.8";
  // On two const char pointers EXPECT_EQ compares addresses, so this demands the caller's own
  // pointer and not a copy. Such a result lives only as long as the argument does.
  EXPECT_EQ(HashNameFromSignatureOID(sha3), sha3);
  // The lookup is one-sided: HashOIDFromName gives this identifier for MD2, but it is not
  // recognised here.
  const char* md2Digest = "1.2.840.113549.2.2";
  EXPECT_EQ(HashNameFromSignatureOID(md2Digest), md2Digest);
  const char* prefix = "1.2.840.113549.1.1.1";  // a prefix of a known one is not it
  EXPECT_EQ(HashNameFromSignatureOID(prefix), prefix);
  EXPECT_STREQ(HashNameFromSignatureOID(""), "");
  EXPECT_STREQ(HashNameFromSignatureOID(nullptr), "");
}

TEST(HashOIDFromName, TableInAnyCase) {
  // The RC2 names share one identifier whatever their key size, while the AES names have one per
  // size, with plain aes and aesgcm meaning 128 bits.
  const Pair kCases[] = {
      {"md5", "1.2.840.113549.2.5"},
      {"SHA1", "1.3.14.3.2.26"},
      {"sha-1", "1.3.14.3.2.26"},
      {"sha256", "2.16.840.1.101.3.4.2.1"},
      {"SHA-256", "2.16.840.1.101.3.4.2.1"},
      {"sha384", "2.16.840.1.101.3.4.2.2"},
      {"Sha-384", "2.16.840.1.101.3.4.2.2"},
      {"sha512", "2.16.840.1.101.3.4.2.3"},
      {"sha-512", "2.16.840.1.101.3.4.2.3"},
      {"sha224", "2.16.840.1.101.3.4.2.4"},
      {"sha-224", "2.16.840.1.101.3.4.2.4"},
      {"rc2", "1.2.840.113549.3.2"},
      {"RC2CBC40", "1.2.840.113549.3.2"},
      {"rc2cbc64", "1.2.840.113549.3.2"},
      {"rc2cbc128", "1.2.840.113549.3.2"},
      {"rc2cbc", "1.2.840.113549.3.2"},
      {"MD2", "1.2.840.113549.2.2"},
      {"md2rsa", "1.2.840.113549.1.1.2"},
      {"md4RSA", "1.2.840.113549.1.1.3"},
      {"md5rsa", "1.2.840.113549.1.1.4"},
      {"sha1rsa", "1.2.840.113549.1.1.5"},
      {"rc4", "1.2.840.113549.3.4"},
      {"des", "1.3.14.3.2.7"},
      {"DESCBC", "1.3.14.3.2.7"},
      {"3des", "1.2.840.113549.3.7"},
      {"3DESCBC", "1.2.840.113549.3.7"},
      {"des_ede3_cbc", "1.2.840.113549.3.7"},
      {"aes", "2.16.840.1.101.3.4.1.2"},
      {"aescbc128", "2.16.840.1.101.3.4.1.2"},
      {"aescbc192", "2.16.840.1.101.3.4.1.22"},
      {"AESCBC256", "2.16.840.1.101.3.4.1.42"},
      {"aesgcm", "2.16.840.1.101.3.4.1.6"},
      {"aesgcm128", "2.16.840.1.101.3.4.1.6"},
      {"aesgcm192", "2.16.840.1.101.3.4.1.26"},
      {"aesgcm256", "2.16.840.1.101.3.4.1.46"},
  };
  for (const Pair& p : kCases) EXPECT_STREQ(HashOIDFromName(p.in), p.out) << p.in;
}

TEST(HashOIDFromName, UnknownComesBackAndEmptyGivesEmpty) {
  // An identifier passed as a name comes back unchanged, so a caller may hand over either form.
  const char* oid = "1.3.14.3.2.26";
  EXPECT_EQ(HashOIDFromName(oid), oid);
  const char* sha3 = "sha3-256";
  EXPECT_EQ(HashOIDFromName(sha3), sha3);
  EXPECT_STREQ(HashOIDFromName(""), "");
  EXPECT_STREQ(HashOIDFromName(nullptr), "");
}

TEST(ECDSASignatureOID, ByCurveSize) {
  const std::string k256 = "1.2.840.10045.4.3.2", k384 = "1.2.840.10045.4.3.3",
                    k512 = "1.2.840.10045.4.3.4";
  // The index is the curve number: 0, 1 and 2 give the SHA-256, SHA-384 and SHA-512 forms, and 3
  // to 6 have none. Because the entries are std::string, EXPECT_EQ below compares text and not
  // addresses.
  const std::string kExpected[25] = {k256, k384, k512, "",   "",   "",   "",   k256, k256,
                                     k256, k256, k256, k256, k256, k256, k384, k384, k512,
                                     k256, k256, k256, k256, k384, k384, k512};
  for (int32_t curve = 0; curve < 25; ++curve)
    EXPECT_EQ(ECDSASignatureOID(curve), kExpected[curve]) << curve;
  // -1 and 25 lie just outside the two ends of the table and must give an empty string.
  EXPECT_STREQ(ECDSASignatureOID(-1), "");
  EXPECT_STREQ(ECDSASignatureOID(25), "");
}

}  // namespace
}  // namespace tavrel
