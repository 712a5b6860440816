// Keys made by the OpenSSL command line at test time: PKCS#8, SubjectPublicKeyInfo, the
// traditional forms and encrypted PKCS#8, read and written, their parts compared with what
// python3-cryptography loads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Keys, KeyEncodingOpenSSL, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrel
