// JSON Web Keys written by python3-jwt's to_jwk (RSA, EC and OKP keys of python3-cryptography)
// read to the same key as their PKCS#8 form, private and public.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pki/formats/jwk.h"
#include "pki/formats/key_encoding.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::PeerLines;

std::string ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// Writes NAME.jwk, NAME.pub.jwk and NAME.pem per key and prints the names written.
constexpr char kScript[] = R"(
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa, ec, ed25519, ed448, x25519, x448
from jwt.algorithms import RSAAlgorithm, ECAlgorithm, OKPAlgorithm
keys = {
  'rsa': (RSAAlgorithm, rsa.generate_private_key(public_exponent=65537, key_size=2048)),
  'p256': (ECAlgorithm, ec.generate_private_key(ec.SECP256R1())),
  'p384': (ECAlgorithm, ec.generate_private_key(ec.SECP384R1())),
  'p521': (ECAlgorithm, ec.generate_private_key(ec.SECP521R1())),
  'ed25519': (OKPAlgorithm, ed25519.Ed25519PrivateKey.generate()),
  'ed448': (OKPAlgorithm, ed448.Ed448PrivateKey.generate()),
  'x25519': (OKPAlgorithm, x25519.X25519PrivateKey.generate()),
  'x448': (OKPAlgorithm, x448.X448PrivateKey.generate()),
}
for name, (algorithm, key) in keys.items():
    try:
        private, public = algorithm.to_jwk(key), algorithm.to_jwk(key.public_key())
    except Exception:
        continue  # a key type this version cannot write
    open(name + '.jwk', 'w').write(private)
    open(name + '.pub.jwk', 'w').write(public)
    open(name + '.pem', 'wb').write(key.private_bytes(serialization.Encoding.PEM,
        serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    print(name)
)";

TEST(JWKPyJWT, KeysWrittenByToJWKReadAsTheirPKCS8) {
  PeerDir dir(test::CurrentTestName());
  std::ofstream(dir.Host("make_jwk.py"), std::ios::binary) << kScript;
  // Debian's interpreter, where install-deps puts python3-jwt.
  std::vector<std::string> names =
      PeerLines(dir, "cd " + dir.unix + " && /usr/bin/python3 make_jwk.py");
  ASSERT_GE(names.size(), 6u);  // RSA, the three EC curves and at least Ed25519 and Ed448
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    KeyHolder expected, expectedPublic;
    ASSERT_EQ(0, ReadKeyPEM(expected, ReadBytes(dir.Host(name + ".pem")).c_str()));
    ASSERT_EQ(0, expected.GetPublicKey(expectedPublic));
    for (bool isPrivate : {true, false}) {
      std::string text = ReadBytes(dir.Host(name + (isPrivate ? ".jwk" : ".pub.jwk")));
      JWKRecord record;
      ASSERT_EQ(0, ParseJWK(text.data(), static_cast<int32_t>(text.size()), record)) << text;
      EXPECT_EQ(isPrivate, record.key.HasPrivateKey());
      EXPECT_TRUE(record.key.Equals(isPrivate ? expected : expectedPublic)) << text;
    }
  }
}

}  // namespace
}  // namespace tavrel
