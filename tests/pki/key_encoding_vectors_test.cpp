// The key files of the pyca vectors (PKCS8, the serialization folders) and the structure cases
// of the PKCS#8 writer and reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/codec/hex.h"
#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions returning
// void. A file that cannot be read is therefore recorded as a failure, but the caller still goes
// on with whatever content holds.
std::string ReadVector(const std::string& relative) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(test::VectorPath(relative), content)) << relative;
  return content;
}

// Loads a PEM private key of any PKCS#8 form the way a key file reader does.
int LoadPEMPrivateKey(const std::string& text, const char* password, KeyHolder& key) {
  ByteString der;
  // The label decides the path. An encrypted PKCS#8 block carries its encryption inside the DER,
  // so DecodePEM gets no password and LoadPKCS8Key receives it instead. For other text the
  // password is ignored, which lets a caller pass one for plain and public keys too.
  if (text.find("ENCRYPTED PRIVATE KEY") != std::string::npos) {
    int result = DecodePEM(text.c_str(), "ENCRYPTED PRIVATE KEY", der, nullptr);
    if (result) return result;
    return LoadPKCS8Key(key, der.CStr(), der.Length(), false, true, password);
  }
  return ReadKeyPEM(key, text.c_str());
}

// One row of the table. keyType is compared only when expected is 0, so its value in rows with an
// error code or -1 has no effect. A non-null password in a row expecting 0 also makes the test
// load the file a second time with a wrong one.
struct VectorCase {
  const char* file;
  const char* password;
  int expected;  // -1: either a key or a DER error, without a crash
  int32_t keyType;
};

const VectorCase kPKCS8Cases[] = {
    {"bad-encryption-oid.pem", "a", 1424, 0},
    {"bad-oid-dsa-key.pem", nullptr, 446, 0},
    {"ec_private_key.pem", nullptr, 0, kKeyEC},
    {"ec_private_key_encrypted.pem", "123456", 0, kKeyEC},
    {"ecc_private_with_rfc5915_ext.pem", nullptr, 0, kKeyEC},
    {"enc2-rsa-pkcs8.pem", "baz", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9607.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9671.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9925.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9926.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9927.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9928.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9929.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9930.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9931.pem", "123456", 0, kKeyRSA},
    {"pkcs12_s2k_pem-X_9932.pem", "123456", 0, kKeyRSA},
    {"rsa_pss_2048.pem", nullptr, 0, kKeyRSA},
    {"rsa_pss_2048_hash_mask_salt.pem", nullptr, 0, kKeyRSA},
    {"unenc-dsa-pkcs8.pem", nullptr, 0, kKeyDSA},
    {"unenc-dsa-pkcs8.pub.pem", nullptr, 0, kKeyDSA},
    {"unenc-rsa-pkcs8.pub.pem", nullptr, 0, kKeyRSA},
    {"ec_oid_not_in_reg_private_2.pkcs8.pem", nullptr, -1, kKeyEC},
    {"nodompar_private.pkcs8.pem", nullptr, -1, kKeyEC},
    {"private.pem", nullptr, -1, kKeyEC},
    {"withdompar_private.pkcs8.pem", nullptr, -1, kKeyEC},
};

TEST(KeyEncodingVectors, PyCAPKCS8FilesLoadOrFailWithTheirCodes) {
  for (const VectorCase& c : kPKCS8Cases) {
    SCOPED_TRACE(c.file);
    std::string text = ReadVector(std::string("pyca-vectors/asymmetric/PKCS8/") + c.file);
    KeyHolder key;
    int result = LoadPEMPrivateKey(text, c.password, key);
    // These rows accept four outcomes and stop here, so neither the key type nor the password
    // column is looked at for them.
    if (c.expected < 0) {
      EXPECT_TRUE(result == 0 || result == 446 || result == 447 || result == 1401) << result;
      continue;
    }
    EXPECT_EQ(c.expected, result);
    if (c.expected == 0) {
      EXPECT_EQ(c.keyType, key.keyType);
    }
    // A wrong password has no single fixed result. Decryption may fail outright, or the padding
    // may fit by chance and the garbage then reaches the DER reader, so the code depends on the
    // file.
    if (c.expected == 0 && c.password) {
      KeyHolder wrong;
      int bad = LoadPEMPrivateKey(text, "wrong password", wrong);
      EXPECT_TRUE(bad == 446 || bad == 447 || bad == 1424) << bad;
    }
  }
}

TEST(KeyEncodingVectors, SerializationFoldersLoadAndReencode) {
  const char* files[] = {
      "PEM_Serialization/ec_public_key.pem",
      "PEM_Serialization/rsa_public_key.pem",
      "PEM_Serialization/dsa_public_key.pem",
      "Ed25519/ed25519-pkcs8.pem",
      "Ed25519/ed25519-pkcs8-enc.pem",
      "Ed25519/ed25519-pub.pem",
      "Ed448/ed448-pkcs8.pem",
      "Ed448/ed448-pkcs8-enc.pem",
      "Ed448/ed448-pub.pem",
      "X25519/x25519-pkcs8.pem",
      "X25519/x25519-pkcs8-enc.pem",
      "X25519/x25519-pub.pem",
      "X448/x448-pkcs8.pem",
      "X448/x448-pkcs8-enc.pem",
      "X448/x448-pub.pem",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::string text;
    if (!test::ReadFile(test::VectorPath(std::string("pyca-vectors/asymmetric/") + file), text))
      continue;  // not every checkout carries every folder
    KeyHolder key;
    // The same password is offered to each file, including the public and unencrypted ones, where
    // it is not used. A failure here ends the whole test, so the files after it are not tried.
    ASSERT_EQ(0, LoadPEMPrivateKey(text, "password", key));
    ByteString again;
    KeyHolder reread;
    // A holder read from a public key file cannot be written as a private key, so the exporter
    // follows what was loaded. The final true asks for PEM, which ReadKeyPEM needs below; the
    // other tests pass false and get DER. An encrypted input comes back unencrypted, since the
    // second read has no password.
    if (key.HasPrivateKey()) {
      ASSERT_EQ(0, ExportPrivateKey(key, again, true));
    } else {
      ASSERT_EQ(0, ExportPublicKey(key, again, true));
    }
    ASSERT_EQ(0, ReadKeyPEM(reread, again.CStr()));
    EXPECT_TRUE(reread.Equals(key));
  }
}

TEST(KeyEncodingVectors, TraditionalFormsReadToThePKCS8Parts) {
  // The PEM-encrypted traditional forms (password "123456").
  struct Case {
    const char* file;
    const char* label;
    int32_t keyType;
  } cases[] = {
      {"Traditional_OpenSSL_Serialization/key1.pem", "RSA PRIVATE KEY", kKeyRSA},
      {"Traditional_OpenSSL_Serialization/testrsa.pem", "RSA PRIVATE KEY", kKeyRSA},
      {"PEM_Serialization/rsa_private_key.pem", "RSA PRIVATE KEY", kKeyRSA},
      {"PEM_Serialization/dsa_private_key.pem", "DSA PRIVATE KEY", kKeyDSA},
      {"Traditional_OpenSSL_Serialization/dsa.1024.pem", "DSA PRIVATE KEY", kKeyDSA},
      {"PEM_Serialization/ec_private_key_encrypted.pem", "EC PRIVATE KEY", kKeyEC},
      {"PEM_Serialization/ec_private_key.pem", "EC PRIVATE KEY", kKeyEC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = ReadVector(std::string("pyca-vectors/asymmetric/") + c.file);
    ByteString der;
    // What comes out is the bare structure of one algorithm, with no identifier saying which. That
    // is why the table has to give both the label and the key type.
    ASSERT_EQ(0, DecodePEM(text.c_str(), c.label, der, "123456"));
    KeyHolder key;
    // The three decoders below are handed only their own parts struct and cannot set the type, so
    // it is set here. Export and comparison work on the whole holder.
    key.keyType = c.keyType;
    if (c.keyType == kKeyRSA) {
      ASSERT_EQ(0, DecodeRSAPrivateKey(der.CStr(), der.Length(), key.rsaParts));
    } else if (c.keyType == kKeyDSA) {
      ASSERT_EQ(0, DecodeDSAPrivateKey(der.CStr(), der.Length(), key.dsaParts));
    } else {
      ASSERT_EQ(0, DecodeECPrivateKey(der.CStr(), der.Length(), key.ecParts));
    }
    ASSERT_TRUE(key.HasPrivateKey());
    // Through PKCS#8 and back: the same key.
    ByteString pkcs8;
    ASSERT_EQ(0, ExportPrivateKey(key, pkcs8, false));
    KeyEntry entry;
    ASSERT_EQ(0, DecodePrivateKeyInfo(pkcs8.CStr(), pkcs8.Length(), entry));
    EXPECT_TRUE(entry.holder.Equals(key));
  }
}

// Reports bad hex without stopping the test, as ReadVector does, because it returns a value.
ByteString FromHex(const char* hex) {
  ByteString out;
  EXPECT_EQ(0, HexDecode(out, hex));
  return out;
}

TEST(KeyEncoding, RSAPublicKeyInfoHoldsOnlyModulusAndExponent) {
  RSAKeyParts key;
  // The modulus keeps its leading zero: 0xc3 has its top bit set, and a DER INTEGER holding c3
  // alone would be negative.
  key.n = FromHex("00c3");
  key.e = FromHex("010001");
  ByteString der;
  ASSERT_EQ(0, EncodeRSAKeyInfo(key, false, der));
  DERBuffer spki(der.CStr(), der.Length());
  // With the outer header gone, the indexes below count the children of the SEQUENCE: 0 is the
  // algorithm and 1 the BIT STRING. The content length of the inner SEQUENCE is (2 + 2) + (2 + 3)
  // = 9, and its header makes 11 bytes. The expected literal states that length because it
  // contains zero bytes.
  ASSERT_EQ(0, spki.StripHeader());
  ByteString bits;
  ASSERT_EQ(0, spki.GetBitStringAt(1, bits));
  // SEQUENCE { INTEGER 00 c3, INTEGER 01 00 01 }: no version.
  EXPECT_EQ(std::string("\x30\x09\x02\x02\x00\xc3\x02\x03\x01\x00\x01", 11),
            std::string(bits.CStr(), bits.Length()));
}

TEST(KeyEncoding, Ed25519PrivateKeyCarriesItsPublicKeyAsVersionOne) {
  KeyHolder key;
  key.keyType = kKeyEdDSA;
  ASSERT_EQ(0, key.edParts.SetCurveName("1.3.101.112"));
  // Only the private seed is set, so the public key expected in the output has to be derived from
  // it during export.
  key.edParts.rawPrivate =
      FromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  ByteString der;
  ASSERT_EQ(0, ExportPrivateKey(key, der, false));
  DERBuffer info(der.CStr(), der.Length());
  ASSERT_EQ(0, info.StripHeader());
  // Starts at a value the test does not expect, so a read that leaves it untouched cannot pass.
  uint32_t version = 9;
  ASSERT_EQ(0, info.GetIntegerAt(0, version));
  EXPECT_EQ(1u, version);
  ByteString publicKey;
  uint8_t tag = 0;
  // Index 3 follows version, algorithm and private key. The tag 0x81 is 0x80 for context-specific
  // plus number 1, primitive. The content is 33 bytes, a zero count of unused bits and then the 32
  // key bytes; the comparison gives the length because the first byte is zero.
  ASSERT_EQ(0, info.GetElement(3, publicKey, &tag));
  EXPECT_EQ(0x81, tag);
  // RFC 8032 test 1, as a BIT STRING without unused bits (RFC 5958).
  EXPECT_EQ(
      std::string(
          FromHex("00d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a").CStr(), 33),
      std::string(publicKey.CStr(), publicKey.Length()));
  KeyEntry entry;
  ASSERT_EQ(0, DecodePrivateKeyInfo(der.CStr(), der.Length(), entry));
  EXPECT_STREQ("1.3.101.112", entry.label.CStr());
  EXPECT_TRUE(entry.holder.Equals(key));
}

TEST(KeyEncoding, PKCS8AttributesAreKeptInOrder) {
  // PKCS#8 RSA (toy numbers) with [0] { friendlyName "ab", localKeyId 01 }.
  DERBuffer rsa;
  ASSERT_EQ(0, rsa.BeginConstructed(0x30));
  // The nine integers of an RSAPrivateKey, starting with version 0. They need only the right
  // shape: 3 times 5 is not 11, and the decoder still accepts them. Each is below 0x80, so one
  // byte is enough without a leading zero.
  const uint8_t parts[][2] = {{0}, {0x0b}, {3}, {7}, {3}, {5}, {1}, {1}, {1}};
  for (const auto& part : parts) ASSERT_EQ(0, rsa.WriteIntegerBytes(part, 1));
  ASSERT_EQ(0, rsa.EndConstructed());
  DERBuffer der;
  ASSERT_EQ(0, der.BeginConstructed(0x30));
  ASSERT_EQ(0, der.WriteInteger(0));
  ASSERT_EQ(0, der.BeginConstructed(0x30));
  ASSERT_EQ(0, der.WriteOid("1.2.840.113549.1.1.1"));
  ASSERT_EQ(0, der.WriteEmpty(5));
  ASSERT_EQ(0, der.EndConstructed());
  // The finished RSA structure goes in as the content of an OCTET STRING, so its own SEQUENCE must
  // be closed before this point.
  ASSERT_EQ(0, der.WriteString(rsa.CStr(), rsa.Length(), 4));
  // The [0] tag takes the place of the SET tag, so the attributes follow directly inside it.
  ASSERT_EQ(0, der.BeginConstructed(0xA0));
  const char* oids[] = {"1.2.840.113549.1.9.20", "1.2.840.113549.1.9.21"};
  const char* values[] = {"ab", "\x01"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, der.BeginConstructed(0x30));
    ASSERT_EQ(0, der.WriteOid(oids[i]));
    ASSERT_EQ(0, der.BeginConstructed(0x31));
    // Tag 30 is BMPString and 4 is OCTET STRING. The length -1 leaves the end to the terminator,
    // which works because neither value contains a zero byte.
    ASSERT_EQ(0, der.WriteString(values[i], -1, i == 0 ? 30 : 4));
    ASSERT_EQ(0, der.EndConstructed());
    ASSERT_EQ(0, der.EndConstructed());
  }
  ASSERT_EQ(0, der.EndConstructed());
  ASSERT_EQ(0, der.EndConstructed());
  KeyEntry entry;
  ASSERT_EQ(0, DecodePrivateKeyInfo(der.CStr(), der.Length(), entry));
  ASSERT_EQ(2, entry.holder.attributeNames.Count());
  EXPECT_STREQ(oids[0], entry.holder.attributeNames.Item(0));
  EXPECT_STREQ("ab", entry.holder.attributeValues.Item(0));
  EXPECT_STREQ(oids[1], entry.holder.attributeNames.Item(1));
  EXPECT_STREQ("\x01", entry.holder.attributeValues.Item(1));
}

TEST(KeyEncoding, MalformedInputGetsItsCode) {
  KeyEntry entry;
  // Valid DER, a SEQUENCE holding just INTEGER 0, but too few elements for a key. The length is
  // given because the last byte is zero.
  const std::string oneElement("\x30\x03\x02\x01\x00", 5);
  EXPECT_EQ(447, DecodePrivateKeyInfo(oneElement.data(), 5, entry));
  // 0x80 announces an indefinite length, which DER does not allow, and nothing follows it. Here
  // and for the null input only a nonzero code is required.
  EXPECT_NE(0, DecodePrivateKeyInfo("\x30\x80", 2, entry));
  EXPECT_NE(0, DecodePrivateKeyInfo(nullptr, 0, entry));
  ByteString out;
  EXPECT_EQ(1424, DecryptEncryptedPrivateKeyInfo(out, oneElement.data(), 5, "pw"));
  KeyHolder empty;
  EXPECT_EQ(290, ExportPrivateKey(empty, out, false));
}

TEST(KeyEncoding, PBEAlgorithmAndOctetStringTexts) {
  ByteString error, oid, parameters;
  int32_t iterations = 0;
  // The first child is an INTEGER where the algorithm OID belongs, which is the field the error
  // text names.
  Asn1Element bad("\x30\x03\x02\x01\x00", 5);
  EXPECT_EQ(446, DecodePBEAlgorithm(error, bad, oid, parameters, iterations));
  EXPECT_STREQ("Failed to decode algorithm.algOID", error.CStr());
  DERBuffer algorithm;
  ASSERT_EQ(0, algorithm.BeginConstructed(0x30));
  ASSERT_EQ(0, algorithm.WriteOid("1.2.840.113549.1.12.1.3"));
  // The parameters are SEQUENCE { salt, iteration count }; the salt alone comes back in parameters
  // and the count in iterations.
  ASSERT_EQ(0, algorithm.BeginConstructed(0x30));
  ASSERT_EQ(0, algorithm.WriteString("salt", 4, 4));
  ASSERT_EQ(0, algorithm.WriteInteger(2048));
  ASSERT_EQ(0, algorithm.EndConstructed());
  ASSERT_EQ(0, algorithm.EndConstructed());
  Asn1Element good(algorithm.CStr(), algorithm.Length());
  ASSERT_EQ(0, DecodePBEAlgorithm(error, good, oid, parameters, iterations));
  EXPECT_STREQ("1.2.840.113549.1.12.1.3", oid.CStr());
  EXPECT_STREQ("salt", parameters.CStr());
  EXPECT_EQ(2048, iterations);

  Asn1Element mixed("\x30\x06\x04\x01\x61\x02\x01\x01", 8);
  // ConcatOctetStrings is given an element parsed beforehand, while DecodePBEAlgorithm above took
  // its elements unparsed.
  ASSERT_EQ(0, mixed.Parse());
  ByteString joined;
  EXPECT_EQ(446, ConcatOctetStrings(error, mixed, joined));
  EXPECT_STREQ("Error on ParseMultiOctStr, wrong ASN type.", error.CStr());
  Asn1Element octets("\x30\x06\x04\x01\x61\x04\x01\x62", 8);
  ASSERT_EQ(0, octets.Parse());
  // joined is reused after the failed call, so "ab" rather than "aab" also shows that nothing of
  // that run remains.
  ASSERT_EQ(0, ConcatOctetStrings(error, octets, joined));
  EXPECT_STREQ("ab", joined.CStr());
}

TEST(KeyEncoding, PKCS12PasswordFormAndDerivation) {
  PKCS12PBEParams params;
  ByteString bmp;
  ASSERT_EQ(0, params.PasswordToBMPString(bmp));
  // An unset password gives no bytes at all, not even the two-byte terminator. "ab" gives 2 * 2 +
  // 2 = 6 bytes, each character in big-endian UTF-16 and then two zeros.
  EXPECT_EQ(0, bmp.Length());
  params.password.AssignCStr("ab");
  ASSERT_EQ(0, params.PasswordToBMPString(bmp));
  EXPECT_EQ(std::string("\0a\0b\0\0", 6), std::string(bmp.CStr(), bmp.Length()));
  // The OpenSSL-checked derivation: SHA-1, password "smeg", salt 0A58CF64530D823F, id 1,
  // 1 iteration, 24 bytes.
  params.hashName.AssignCStr("SHA1");
  params.password.AssignCStr("smeg");
  params.salt = FromHex("0a58cf64530d823f");
  ByteString key;
  // 24 bytes are more than one SHA-1 digest of 20, so the derivation has to run a second block and
  // take 4 bytes from it. The expected side is compared as a C string, which works because this
  // key contains no zero byte.
  ASSERT_EQ(0, PKCS12DeriveKey(params, 1, 1, 24, key));
  EXPECT_EQ(FromHex("8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3").CStr(),
            std::string(key.CStr(), key.Length()));
}

}  // namespace
}  // namespace tavrel
