// WritePFX and PFXContent::Parse in FIPS mode, where PBKDF2 and AES go through CNG: 16-byte
// salts, no MacData, PBES2 files read back and the PKCS#12 schemes refused with 9999.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pki/asn1/asn1_element.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pkcs12.h"
#include "pki/x509/x509_decode.h"
#include "support/fips_mode.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

std::string ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// The order matters: everything that needs the PKCS#12 schemes is prepared before FIPS mode is
// switched on, since the same calls are refused afterwards.
TEST(PFXWriterFIPS, PBES2WithoutMacAndSchemesRefused) {
  PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem "
                              "-subj /CN=fips -days 2 -out cert.pem 2>/dev/null && openssl x509 "
                              "-in cert.pem -outform DER -out cert.der"));
  KeyHolder key;
  ASSERT_EQ(0, ReadKeyPEM(key, ReadBytes(dir.Host("key.pem")).c_str()));
  std::string der = ReadBytes(dir.Host("cert.der"));
  X509Certificate certificate;
  ASSERT_EQ(0, DecodeCertificate(der.data(), static_cast<int32_t>(der.size()), certificate));
  // This file is kept for the last check, where reading it has to fail although its password is
  // right.
  ByteString legacy;
  ASSERT_EQ(0, WritePFX(certificate, "pw", key, "1.2.840.113549.1.12.1.3",
                        "1.2.840.113549.1.12.1.3", legacy));

  test::FIPSMode fips;
  ByteString pfx;
  ASSERT_EQ(0, WritePFX(certificate, "pw", key, "2.16.840.1.101.3.4.1.42",
                        "2.16.840.1.101.3.4.1.42", pfx));
  Asn1Element tree(pfx.CStr(), pfx.Length());
  ASSERT_EQ(0, tree.Parse());
  EXPECT_EQ(2, tree.ChildCount());  // version and authSafe, no MacData
  // The salt of the key bag: the OCTET STRING 04 10 after the PBKDF2 OID.
  const std::string bytes(pfx.CStr(), pfx.Length());
  // The length 12 covers the OID tag and length, its nine content bytes and the SEQUENCE tag 30 of
  // the parameters.
  const std::string pbkdf2("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0c\x30", 12);
  size_t at = bytes.find(pbkdf2);
  ASSERT_NE(std::string::npos, at);
  // The + 1 steps over the length byte of that SEQUENCE, leaving the OCTET STRING tag and its
  // length, 0x10 = 16.
  EXPECT_EQ(std::string("\x04\x10", 2), bytes.substr(at + pbkdf2.size() + 1, 2));

  PFXContent back;
  ByteString error;
  ASSERT_EQ(0, ParsePFX(pfx.CStr(), pfx.Length(), "pw", back, error)) << error.CStr();
  ASSERT_EQ(1, back.keys.Count());
  EXPECT_TRUE(back.GetKey(0)->holder.Equals(key));
  EXPECT_EQ(1, back.certificates.Count());

  // One PKCS#12 scheme is enough for a refusal: the certificate cipher here is the AES one
  // accepted above.
  ByteString refused;
  EXPECT_EQ(9999, WritePFX(certificate, "pw", key, "1.2.840.113549.1.12.1.3",
                           "2.16.840.1.101.3.4.1.42", refused));
  PFXContent old;
  EXPECT_EQ(9999, ParsePFX(legacy.CStr(), legacy.Length(), "pw", old, error));
}

}  // namespace
}  // namespace tavrel
