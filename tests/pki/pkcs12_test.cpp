// PKCS#12 files from openssl pkcs12 -export in the OpenSSL 3 default, the legacy form, other
// MAC digests, without MAC and unencrypted; the pyca PKCS#12 vectors; damaged and wrong-password
// files.
#include <gtest/gtest.h>

#include <string>

#include "pki/formats/key_encoding.h"
#include "pki/formats/pkcs12.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::RunPeerCommand;

// A file that can't be read is reported with its path and doesn't end the test here: EXPECT_ is
// used because the ASSERT_ macros need a function returning void. The caller then goes on with
// whatever was read.
std::string ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// DER holds zero bytes, so the length goes along with the pointer. The password stays a plain
// pointer so that a case can pass null for a file made without one.
int Parse(const std::string& der, const char* password, PFXContent& pfx, ByteString& error) {
  return pfx.Parse(der.data(), static_cast<int32_t>(der.size()), password, error);
}

TEST(PKCS12OpenSSL, ExportsOpenWithTheirKeyAndCertificates) {
  PeerDir dir(test::CurrentTestName());
  // The key and both certificates are made once and shared by all the cases. With -nodes the key
  // is written unencrypted, which lets ReadKeyPEM below open it without a password.
  ASSERT_EQ(0, RunPeerCommand(
                   "cd " + dir.unix +
                   " && openssl req -x509 -newkey rsa:1024 -nodes -keyout key.pem -subj /CN=leaf "
                   "-days 2 -out cert.pem 2>/dev/null && openssl req -x509 -newkey ec -pkeyopt "
                   "ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=extra -days 2 -out "
                   "extra.pem 2>/dev/null"));
  KeyHolder expected;
  ASSERT_EQ(0, ReadKeyPEM(expected, ReadBytes(dir.Host("key.pem")).c_str()));
  struct Case {
    const char* name;
    const char* options;
    int32_t keys;
    int32_t certificates;
  } cases[] = {
      {"default", "", 1, 1},
      {"legacy", "-legacy", 1, 1},
      {"sha1", "-macalg sha1", 1, 1},
      {"sha512", "-macalg sha512", 1, 1},
      {"nomac", "-nomac", 1, 1},
      {"plain", "-keypbe NONE -certpbe NONE", 1, 1},
      {"certfile", "-certfile extra.pem", 1, 2},
  };
  // Each case exports to a file of its own name, such as legacy.p12. With certfile the certificate
  // count is 2 while the key count stays 1, because ca.key is never handed to the export.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(c.name) + ".p12";
    ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                                " && openssl pkcs12 -export -inkey key.pem -in cert.pem " +
                                c.options + " -passout pass:secret -out " + file));
    std::string der = ReadBytes(dir.Host(file));
    PFXContent pfx;
    ByteString error;
    ASSERT_EQ(0, Parse(der, "secret", pfx, error)) << error.CStr();
    // Fatal, because GetKey(0) below needs an entry to return.
    ASSERT_EQ(c.keys, pfx.keys.Count());
    EXPECT_EQ(c.certificates, pfx.certificates.Count());
    ASSERT_NE(nullptr, pfx.GetKey(0));
    EXPECT_TRUE(pfx.GetKey(0)->holder.Equals(expected));

    // Without a MAC there is no integrity check that a wrong password could fail, so the 500
    // expected below would not apply. The unencrypted file is left out of these checks as well.
    if (std::string(c.name) == "plain" || std::string(c.name) == "nomac") continue;
    PFXContent wrong;
    // The password differs only in the case of its first letter. The refusal must also leave no
    // key behind in the content object.
    EXPECT_EQ(500, Parse(der, "Secret", wrong, error));
    EXPECT_STREQ(kPFXIntegrityText, error.CStr());
    EXPECT_EQ(0, wrong.keys.Count());
    std::string damaged = der;
    // One bit flips and the size stays the same, so the file is corrupted, not cut short. What
    // lies at the middle byte varies with the options and with the fresh key, hence the three
    // codes accepted below.
    damaged[damaged.size() / 2] ^= 0x01;
    PFXContent changed;
    int result = Parse(damaged, "secret", changed, error);
    EXPECT_TRUE(result == 500 || result == 446 || result == 447) << result;
  }
}

TEST(PKCS12Vectors, PyCAFilesPairKeysAndCertificates) {
  struct Case {
    const char* file;
    const char* password;
    int32_t keys;
    int32_t certificates;
  } cases[] = {
      {"cert-key-aes256cbc.p12", "cryptography", 1, 1},
      {"cert-none-key-none.p12", "cryptography", 1, 1},
      {"cert-rc2-key-3des.p12", "cryptography", 1, 1},
      {"no-password.p12", nullptr, 1, 1},
      {"cert-aes256cbc-no-key.p12", "cryptography", 0, 1},
      {"no-cert-key-aes256cbc.p12", "cryptography", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string der;
    // A vector that can't be read passes over its case without failing the test.
    if (!test::ReadFile(test::VectorPath(std::string("pyca-vectors/pkcs12/") + c.file), der))
      continue;
    PFXContent pfx;
    ByteString error;
    ASSERT_EQ(0, Parse(der, c.password, pfx, error)) << error.CStr();
    // Either count may be 0: a file with only a certificate, or only a key, still has to parse
    // with result 0.
    EXPECT_EQ(c.keys, pfx.keys.Count());
    EXPECT_EQ(c.certificates, pfx.certificates.Count());
  }
}

}  // namespace
}  // namespace tavrel
