// Keys made by the OpenSSL command line at test time: PKCS#8, SubjectPublicKeyInfo, the
// traditional forms and encrypted PKCS#8, read and written, their parts compared with what
// python3-cryptography loads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pki/asn1/der_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::PeerLines;
using test::RunPeerCommand;

std::string Hex(const ByteString& bytes, bool trimZeros) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int32_t i = 0; i < bytes.Length(); ++i) {
    text += kDigits[bytes.Bytes()[i] >> 4];
    text += kDigits[bytes.Bytes()[i] & 15];
  }
  if (trimZeros) {
    size_t first = text.find_first_not_of('0');
    text = first == std::string::npos ? "0" : text.substr(first);
  }
  return text;
}

std::string ReadAll(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// Our parts in the form key_numbers.py prints them.
std::map<std::string, std::string> PartsOf(const KeyHolder& key) {
  std::map<std::string, std::string> parts;
  switch (key.keyType) {
    case kKeyRSA: {
      const RSAKeyParts& k = key.rsaParts;
      const std::pair<const char*, const ByteString*> list[] = {
          {"n", &k.n}, {"e", &k.e},   {"d", &k.d},   {"p", &k.p},
          {"q", &k.q}, {"dp", &k.dp}, {"dq", &k.dq}, {"qi", &k.qi}};
      for (const auto& [name, value] : list) parts[name] = Hex(*value, true);
      break;
    }
    case kKeyDSA: {
      const DSAKeyParts& k = key.dsaParts;
      const std::pair<const char*, const ByteString*> list[] = {
          {"p", &k.p}, {"q", &k.q}, {"g", &k.g}, {"y", &k.y}, {"x", &k.x}};
      for (const auto& [name, value] : list) parts[name] = Hex(*value, true);
      break;
    }
    case kKeyEC:
      parts["d"] = Hex(key.ecParts.d, true);
      parts["x"] = Hex(key.ecParts.x, true);
      parts["y"] = Hex(key.ecParts.y, true);
      break;
    case kKeyEdDSA:
      parts["rawPrivate"] = Hex(key.edParts.rawPrivate, false);
      parts["rawPublic"] = Hex(key.edParts.rawPublic, false);
      break;
  }
  return parts;
}

std::map<std::string, std::string> PythonParts(const PeerDir& dir, const std::string& pem,
                                               const std::string& password = "") {
  std::string script = test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/pki/key_numbers.py");
  std::map<std::string, std::string> parts;
  for (const std::string& line : PeerLines(dir, "python3 " + script + " " + dir.Unix(pem) +
                                                    (password.empty() ? "" : " " + password))) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) parts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return parts;
}

struct KeyCase {
  const char* name;
  const char* genpkey;      // arguments of openssl genpkey
  const char* traditional;  // PEM label of -traditional, or null
  bool exactPKCS8;          // our PKCS#8 equals openssl's byte for byte
  bool exactSPKI = true;    // ... and our SubjectPublicKeyInfo
};

const KeyCase kKeyCases[] = {
    {"rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:1024", "RSA PRIVATE KEY", true},
    {"rsapss", "-algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024", nullptr, false, false},
    {"dsa", "-paramfile dsaparam.pem", "DSA PRIVATE KEY", true},
    {"p256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "EC PRIVATE KEY", true},
    {"p384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", "EC PRIVATE KEY", true},
    {"p521", "-algorithm EC -pkeyopt ec_paramgen_curve:P-521", "EC PRIVATE KEY", true},
    {"ed25519", "-algorithm ED25519", nullptr, false},
    {"ed448", "-algorithm ED448", nullptr, false},
    {"x25519", "-algorithm X25519", nullptr, false},
    {"x448", "-algorithm X448", nullptr, false},
};

class KeyEncodingOpenSSL : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEncodingOpenSSL, ReadsWritesAndDecryptsWhatOpenSSLWrites) {
  const KeyCase& c = GetParam();
  PeerDir dir(test::CurrentTestName());
  std::string genpkey = std::string("openssl genpkey ") + c.genpkey;
  if (std::string(c.name) == "dsa") {
    ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                                " && openssl genpkey -genparam -algorithm DSA -pkeyopt "
                                "dsa_paramgen_bits:1024 -out dsaparam.pem 2>/dev/null"));
  }
  ASSERT_EQ(0,
            RunPeerCommand(
                "cd " + dir.unix + " && " + genpkey +
                " -out key.pem 2>/dev/null && openssl pkcs8 -topk8 -nocrypt -in key.pem "
                "-outform DER -out key.der && openssl pkey -in key.pem -pubout -outform DER -out "
                "pub.der && openssl pkey -in key.pem -pubout -out pub.pem"));
  std::string pem = ReadAll(dir.Host("key.pem"));
  std::string der = ReadAll(dir.Host("key.der"));
  std::string pub = ReadAll(dir.Host("pub.der"));
  std::map<std::string, std::string> expected = PythonParts(dir, "key.pem");
  ASSERT_FALSE(expected.empty());

  KeyHolder key;
  ASSERT_EQ(0, ReadKeyPEM(key, pem.c_str()));
  EXPECT_EQ(expected, PartsOf(key));

  ByteString written;
  ASSERT_EQ(0, ExportPrivateKey(key, written, false));
  if (c.exactPKCS8) {
    EXPECT_EQ(der, std::string(written.CStr(), written.Length()));
  }
  KeyEntry again;
  ASSERT_EQ(0, DecodePrivateKeyInfo(written.CStr(), written.Length(), again));
  EXPECT_TRUE(again.holder.Equals(key));
  ASSERT_EQ(0, ExportPublicKey(key, written, false));
  if (c.exactSPKI) {
    EXPECT_EQ(pub, std::string(written.CStr(), written.Length()));
  }

  KeyHolder publicKey;
  ASSERT_EQ(0, ReadKeyPEM(publicKey, ReadAll(dir.Host("pub.pem")).c_str()));
  EXPECT_EQ(key.keyType, publicKey.keyType);
  EXPECT_FALSE(publicKey.HasPrivateKey());

  if (c.traditional) {
    ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                                " && openssl pkey -in key.pem -traditional -out trad.pem"));
    ByteString body;
    ASSERT_EQ(0, DecodePEM(ReadAll(dir.Host("trad.pem")).c_str(), c.traditional, body, nullptr));
    KeyHolder traditional;
    traditional.keyType = key.keyType;
    if (key.keyType == kKeyRSA) {
      ASSERT_EQ(0, DecodeRSAPrivateKey(body.CStr(), body.Length(), traditional.rsaParts));
    } else if (key.keyType == kKeyDSA) {
      ASSERT_EQ(0, DecodeDSAPrivateKey(body.CStr(), body.Length(), traditional.dsaParts));
    } else {
      ASSERT_EQ(0, DecodeECPrivateKey(body.CStr(), body.Length(), traditional.ecParts));
    }
    EXPECT_EQ(expected, PartsOf(traditional));
  }

  // Encrypted PKCS#8 in each scheme: the same key with the password, never a key without it.
  const char* schemes[] = {"-v2 aes-256-cbc -v2prf hmacWithSHA256",
                           "-v2 aes-256-cbc -v2prf hmacWithSHA512",
                           "-v2 aes-128-cbc -v2prf hmacWithSHA1",
                           "-v2 des3",
                           "-v1 PBE-MD5-DES -provider legacy -provider default",
                           "-v1 PBE-SHA1-RC2-64 -provider legacy -provider default",
                           "-v1 PBE-SHA1-3DES"};
  for (const char* scheme : schemes) {
    SCOPED_TRACE(scheme);
    ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix + " && openssl pkcs8 -topk8 -in key.pem " +
                                scheme + " -passout pass:secret -outform DER -out enc.der"));
    std::string encrypted = ReadAll(dir.Host("enc.der"));
    KeyHolder decrypted;
    ASSERT_EQ(0, LoadPKCS8Key(decrypted, encrypted.data(), static_cast<int32_t>(encrypted.size()),
                              false, true, "secret"));
    EXPECT_EQ(expected, PartsOf(decrypted));
    KeyHolder wrong;
    int result = LoadPKCS8Key(wrong, encrypted.data(), static_cast<int32_t>(encrypted.size()),
                              false, true, "Secret");
    EXPECT_TRUE(result == 446 || result == 447 || result == 1424) << result;
    EXPECT_FALSE(wrong.HasPrivateKey());
  }
}

std::string Bytes(const ByteString& b) {
  return std::string(b.CStr(), b.Length());
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A key file holding an EC private key and the public point of another key is refused, in the
// PKCS#8 and the traditional SEC 1 form; the halves of one key still load.
TEST(KeyEncodingPairs, ECPublicPointOfAnotherKeyIsRefused) {
  PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && for k in a b; do openssl genpkey -algorithm EC -pkeyopt "
                              "ec_paramgen_curve:P-256 -out $k.pem && openssl pkcs8 -topk8 "
                              "-nocrypt -in $k.pem -outform DER -out $k.p8 && openssl ec -in "
                              "$k.pem -outform DER -out $k.sec1 2>/dev/null && openssl pkey -in "
                              "$k.pem -pubout -outform DER -out $k.pub; done"));
  // The SubjectPublicKeyInfo ends with the 65-byte uncompressed point.
  std::string pointA = ReadAll(dir.Host("a.pub")).substr(ReadAll(dir.Host("a.pub")).size() - 65);
  std::string pointB = ReadAll(dir.Host("b.pub")).substr(ReadAll(dir.Host("b.pub")).size() - 65);
  ASSERT_EQ(pointA[0], '\x04');
  for (const char* form : {"p8", "sec1"}) {
    SCOPED_TRACE(form);
    std::string der = ReadAll(dir.Host(std::string("a.") + form));
    size_t at = der.find(pointA);
    ASSERT_NE(at, std::string::npos);
    std::string swapped = der;
    swapped.replace(at, 65, pointB);
    auto decode = [&](const std::string& bytes) {
      int32_t length = static_cast<int32_t>(bytes.size());
      if (std::string(form) == "sec1") {
        ECKeyParts parts;
        return DecodeECPrivateKey(bytes.data(), length, parts);
      }
      KeyEntry entry;
      return DecodePrivateKeyInfo(bytes.data(), length, entry);
    };
    EXPECT_EQ(0, decode(der));
    EXPECT_EQ(kResultBadECPoint, decode(swapped));
  }
}

// The traditional DSA form carries y beside x: a y that is not g^x mod p is refused.
TEST(KeyEncodingPairs, DSAPublicValueOfAnotherKeyIsRefused) {
  PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl genpkey -genparam -algorithm DSA -pkeyopt "
                              "dsa_paramgen_bits:1024 -out p.pem 2>/dev/null && openssl genpkey "
                              "-paramfile p.pem -out k.pem && openssl pkey -in k.pem -traditional "
                              "-outform DER -out k.der"));
  std::string der = ReadAll(dir.Host("k.der"));
  DSAKeyParts parts;
  ASSERT_EQ(0, DecodeDSAPrivateKey(der.data(), static_cast<int32_t>(der.size()), parts));
  size_t at = der.find(Bytes(parts.y));
  ASSERT_NE(at, std::string::npos);
  std::string other = der;
  other[at + parts.y.Length() - 1] ^= 1;
  DSAKeyParts refused;
  EXPECT_EQ(446, DecodeDSAPrivateKey(other.data(), static_cast<int32_t>(other.size()), refused));
}

// RFC 8410 section 10.3: an Ed25519 PKCS#8 v2 key with an attribute and its public key, a
// BIT STRING in [1] (RFC 5958).
const char kRFC8410Key[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MHICAQEwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhC\n"
    "oB8wHQYKKoZIhvcNAQkJFDEPDA1DdXJkbGUgQ2hhaXJzgSEAGb9ECWmEzf6FQbrB\n"
    "Z9w7lshQhqowtrbLDFw4rXAxZuE=\n"
    "-----END PRIVATE KEY-----\n";

// The key reads with the 32-byte public key that openssl derives from its seed, signs what
// openssl verifies, and is written back with the BIT STRING form; the bare form this library
// wrote before still reads, and a public key that is not the seed's is refused in either form.
TEST(KeyEncodingPairs, EdwardsPublicKeyIsABitStringAndMustMatch) {
  PeerDir dir(test::CurrentTestName());
  KeyHolder key;
  ASSERT_EQ(0, ReadKeyPEM(key, kRFC8410Key));
  ASSERT_EQ(kKeyEdDSA, key.keyType);
  ASSERT_EQ(32, key.edParts.rawPublic.Length());
  EXPECT_STREQ("Curdle Chairs", key.GetAttribute("1.2.840.113549.1.9.9.20"));

  // openssl reads no v2 key: it is given the seed alone (v1) and derives the public key.
  const std::string seed = Bytes(key.edParts.rawPrivate);
  ASSERT_EQ(32u, seed.size());
  WriteAll(dir.Host("seed.der"), std::string("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70"
                                             "\x04\x22\x04\x20",
                                             16) +
                                     seed);
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl pkey -inform DER -in seed.der -pubout -out pub.pem && "
                              "openssl pkey -pubin -in pub.pem -outform DER -out pub.der"));
  const std::string spki = ReadAll(dir.Host("pub.der"));
  ASSERT_EQ(44u, spki.size());
  EXPECT_EQ(spki.substr(12), Bytes(key.edParts.rawPublic));

  const std::string message = "signed with the RFC 8410 key";
  ByteString signature;
  ASSERT_EQ(0, SignDataWithKey(reinterpret_cast<const uint8_t*>(message.data()),
                               static_cast<int32_t>(message.size()), "", key, signature));
  int32_t valid = 0;
  ASSERT_EQ(0, key.VerifyData(signature.Bytes(), signature.Length(),
                              reinterpret_cast<const uint8_t*>(message.data()),
                              static_cast<int32_t>(message.size()), "", false, 0, false, valid));
  EXPECT_EQ(1, valid);
  WriteAll(dir.Host("msg"), message);
  WriteAll(dir.Host("sig"), Bytes(signature));
  EXPECT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl pkeyutl -verify -pubin -inkey pub.pem -rawin -in msg "
                              "-sigfile sig >/dev/null"));

  ByteString written;
  ASSERT_EQ(0, ExportPrivateKey(key, written, false));
  DERBuffer info(written.CStr(), written.Length());
  ASSERT_EQ(0, info.StripHeader());
  ByteString publicField;
  uint8_t tag = 0;
  ASSERT_EQ(0, info.GetElement(3, publicField, &tag));
  EXPECT_EQ(0x81, tag);
  EXPECT_EQ(std::string(1, '\0') + spki.substr(12), Bytes(publicField));

  // The same key with the public key as its bare 32 bytes, and both forms with a wrong key.
  std::string rfc;
  {
    ByteString der;
    ASSERT_EQ(0, DecodePEM(kRFC8410Key, "PRIVATE KEY", der, nullptr));
    rfc = Bytes(der);
  }
  ASSERT_EQ(std::string("\x81\x21\x00", 3), rfc.substr(rfc.size() - 35, 3));
  std::string bare = rfc.substr(0, rfc.size() - 35) + "\x81\x20" + rfc.substr(rfc.size() - 32);
  bare[1] = static_cast<char>(bare.size() - 2);
  struct Case {
    const char* name;
    std::string der;
    int result;
  } cases[] = {{"bit string", rfc, 0},
               {"bare", bare, 0},
               {"bit string, wrong key", rfc, 1401},
               {"bare, wrong key", bare, 1401},
               {"unused bits", rfc, 1401}};
  cases[2].der.back() ^= 1;
  cases[3].der.back() ^= 1;
  cases[4].der[cases[4].der.size() - 33] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyEntry entry;
    EXPECT_EQ(c.result,
              DecodePrivateKeyInfo(c.der.data(), static_cast<int32_t>(c.der.size()), entry));
    if (c.result == 0) {
      EXPECT_EQ(spki.substr(12), Bytes(entry.holder.edParts.rawPublic));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEncodingOpenSSL, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrel
