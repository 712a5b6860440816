// The portable half of the FIPS-mode copy of a store certificate: the CNG blob type chosen by
// the certificate's key, and a CNG private blob (packed by Python's struct from the numbers of
// an openssl key) carried with the certificate into the key store through a PFX.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/codec/hex.h"
#include "pki/certificate/certificate_store_cng.h"
#include "pki/x509/x509_decode.h"
#include "support/peer_command.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

const char kScript[] = R"(set -e
openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -outform DER -out rsa.der -subj "/CN=CNG RSA" -days 30 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -outform DER -out ec.der -subj "/CN=CNG EC" -days 30 2>/dev/null
openssl req -x509 -newkey ed25519 -nodes -keyout ed.key -outform DER -out ed.der -subj "/CN=CNG Ed25519" -days 30 2>/dev/null
openssl dsaparam -out dsa.param 2048 2>/dev/null
openssl req -x509 -newkey dsa:dsa.param -nodes -keyout dsa.key -outform DER -out dsa.der -subj "/CN=CNG DSA" -days 30 2>/dev/null
/usr/bin/python3 - <<'PY'
import struct
from cryptography.hazmat.primitives import serialization
key = serialization.load_pem_private_key(open("ec.key", "rb").read(), None)
numbers = key.private_numbers()
point = numbers.public_numbers
blob = b"ECS2" + struct.pack("<I", 32) + b"".join(
    v.to_bytes(32, "big") for v in (point.x, point.y, numbers.private_value))
open("ec.blob", "wb").write(blob)
open("ec.d", "w").write("%064x" % numbers.private_value)
PY
)";

const test::PeerDir& Files() {
  static const test::PeerDir& dir = test::PeerFilesMadeBy("certificate-store-cng", kScript);
  return dir;
}

std::string Bytes(const std::string& file) {
  return test::ReadWholeFile(Files().Host(file));
}

const uint8_t* U8(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}
int32_t Length(const std::string& s) {
  return static_cast<int32_t>(s.size());
}

TEST(CertificateStoreCNG, TheBlobTypeFollowsTheCertificatesKey) {
  const struct {
    const char* file;
    const char* blobType;  // null: no CNG export, the certificate alone
  } cases[] = {{"rsa.der", "RSAPRIVATEBLOB"},
               {"ec.der", "ECCPRIVATEBLOB"},
               {"dsa.der", nullptr},
               {"ed.der", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string der = Bytes(c.file);
    X509Certificate record;
    ASSERT_EQ(DecodeCertificate(der.data(), Length(der), record), 0);
    const char* type = CNGPrivateBlobTypeOf(record);
    if (c.blobType) {
      ASSERT_NE(type, nullptr);
      EXPECT_STREQ(type, c.blobType);
    } else {
      EXPECT_EQ(type, nullptr);
    }
  }
}

TEST(CertificateStoreCNG, ABlobAndItsCertificateLoadAsOneItemWithTheKey) {
  const std::string blob = Bytes("ec.blob"), der = Bytes("ec.der");
  ASSERT_EQ(blob.size(), 8u + 3 * 32);
  KeyStore store;
  ByteString errorText;
  ASSERT_EQ(
      LoadCNGKeyWithCertificate(store, U8(blob), Length(blob), U8(der), Length(der), &errorText), 0)
      << errorText.CStr();
  ASSERT_NE(store.GetCurrentCertificate(), nullptr);
  EXPECT_TRUE(store.GetCurrentCertificate()->encoding.EqualsBytes(U8(der), Length(der)));
  EXPECT_TRUE(store.HasPrivateKey());
  const KeyHolder* key = store.GetCurrentKey();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->keyType, kKeyEC);
  ByteString hex;
  ASSERT_EQ(HexEncodeCase(key->ecParts.d.CStr(), key->ecParts.d.Length(), false, hex), 0);
  EXPECT_EQ(std::string(hex.CStr()), Bytes("ec.d"));

  // A blob cut short or a certificate that does not decode loads nothing.
  KeyStore refused;
  EXPECT_NE(LoadCNGKeyWithCertificate(refused, U8(blob), 40, U8(der), Length(der), nullptr), 0);
  EXPECT_NE(LoadCNGKeyWithCertificate(refused, U8(blob), Length(blob), U8(der), 20, nullptr), 0);
  EXPECT_EQ(refused.GetCurrentCertificate(), nullptr);
}

}  // namespace
}  // namespace tavrel
