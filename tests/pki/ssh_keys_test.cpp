// SSH keys made by ssh-keygen at test time: openssh-key-v1 private keys (plain and
// bcrypt-encrypted with AES-CTR and AES-CBC), their one-line public keys and fingerprints, and
// the pyca OpenSSH vectors.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/base64.h"
#include "core/codec/hex.h"
#include "core/text/byte_buffer.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/ssh_keys.h"
#include "pki/formats/ssh_test_forms.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerDir;
using test::PeerLines;
using test::RunPeerCommand;
using test::SSHKeygenForm;

// A failed read is only a non-fatal failure here, because a fatal gtest assertion cannot be used
// in a function that returns a value. The caller goes on with whatever was read.
std::string ReadText(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// Takes off the PEM armour and hands the body to ReadOpenSSHPrivateKey. When the armour cannot be
// decoded, that code is returned as it stands and neither key nor errorText is touched.
int ReadOpenSSH(const std::string& text, const char* password, KeyHolder& key,
                ByteString* errorText = nullptr) {
  ByteString body;
  int result = DecodePEM(text.c_str(), "OPENSSH PRIVATE KEY", body, nullptr);
  if (result) return result;
  return ReadOpenSSHPrivateKey(key, body.CStr(), body.Length(), password, errorText);
}

struct KeygenCase {
  const char* name;
  const char* args;
  bool pkcs8;  // ssh-keygen can rewrite it as PKCS#8
};

// Each row yields one test instance named after its first field. With false in the last field, the
// PKCS#8 round trip is left out for that key type.
const KeygenCase kKeygenCases[] = {
    {"rsa", "-t rsa -b 1024", true},
    {"ecdsa256", "-t ecdsa -b 256", true},
    {"ecdsa521", "-t ecdsa -b 521", true},
    {"ed25519", "-t ed25519", false},
};

class SSHKeygen : public ::testing::TestWithParam<KeygenCase> {};

TEST_P(SSHKeygen, PrivateKeysPublicKeysAndFingerprintsMatchSSHKeygen) {
  const KeygenCase& c = GetParam();
  PeerDir dir(test::CurrentTestName());
  // The files ctr and cbc start as copies of plain and are re-encrypted in place, so all three
  // hold the same key and can be compared with Equals. In these commands -P is the old passphrase
  // and -N the new one.
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix + " && ssh-keygen -q " + c.args +
                              " -N '' -C note -f plain && cp plain ctr && ssh-keygen -q -p -P '' "
                              "-N pw -Z aes256-ctr -f ctr && cp plain cbc && ssh-keygen -q -p -P "
                              "'' -N pw -Z aes256-cbc -f cbc"));
  KeyHolder plain;
  ASSERT_EQ(0, ReadOpenSSH(ReadText(dir.Host("plain")), nullptr, plain));
  EXPECT_TRUE(plain.HasPrivateKey());
  for (const char* file : {"ctr", "cbc"}) {
    SCOPED_TRACE(file);
    KeyHolder decrypted;
    ASSERT_EQ(0, ReadOpenSSH(ReadText(dir.Host(file)), "pw", decrypted));
    EXPECT_TRUE(decrypted.Equals(plain));
    KeyHolder wrong;
    ByteString error;
    // The wrong password differs from the right one only in case, so this also shows that
    // passwords are compared exactly. Both the code and the full message are fixed here.
    EXPECT_EQ(280, ReadOpenSSH(ReadText(dir.Host(file)), "pW", wrong, &error));
    EXPECT_STREQ("Error decoding key: The specified password is not correct.", error.CStr());
  }
  if (c.pkcs8) {
    ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                                " && cp plain p8 && ssh-keygen -q -p -P '' -N '' -m PKCS8 -f p8"));
    KeyHolder fromPKCS8;
    // The rewritten file has an empty passphrase, so it can be read without a password and must
    // give the same key as the OpenSSH form.
    ASSERT_EQ(0, ReadKeyPEM(fromPKCS8, ReadText(dir.Host("p8")).c_str()));
    EXPECT_TRUE(fromPKCS8.Equals(plain));
  }

  std::string line = ReadText(dir.Host("plain.pub"));
  KeyHolder publicKey;
  // The whole line goes in, with its type name, the note comment and the line end, as a user's
  // file would have it.
  ASSERT_EQ(0, ParseSSHPublicKey(line.data(), static_cast<int32_t>(line.size()), publicKey));
  KeyHolder expectedPublic;
  // plain also holds the private half, so its public part is taken out first to compare like with
  // like.
  ASSERT_EQ(0, plain.GetPublicKey(expectedPublic));
  EXPECT_TRUE(publicKey.Equals(expectedPublic));
  // The blob written again is the blob of the line.
  ByteString blob, lineBlob(line.c_str() + line.find(' ') + 1);
  // The line reads "type base64 note". The constructor began after the first space, and cutting at
  // the next one leaves just the base64 field.
  lineBlob.SetLength(lineBlob.FindChar(' ', 0));
  // Decoding happens in place, so lineBlob holds binary data afterwards. Only a negative return
  // counts as failure, hence the folding to 0 or -1.
  ASSERT_EQ(0, Base64Decode(lineBlob, false, false, true) < 0 ? -1 : 0);
  ASSERT_EQ(0, EncodeSSHPublicKey(publicKey, blob));
  EXPECT_TRUE(blob.Equals(lineBlob));

  // RFC 4716 armour from ssh-keygen -e.
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix + " && ssh-keygen -e -f plain.pub > rfc4716.pub"));
  ByteString armoured;
  ASSERT_EQ(0, DecodePEM(ReadText(dir.Host("rfc4716.pub")).c_str(), "SSH2 PUBLIC KEY", armoured,
                         nullptr));
  KeyHolder fromArmour;
  // The same parser that took the text line now gets the body of the armour, which has no type
  // name or comment around it.
  ASSERT_EQ(0, ParseSSHPublicKey(armoured.CStr(), armoured.Length(), fromArmour));
  EXPECT_TRUE(fromArmour.Equals(publicKey));

  for (bool sha256 : {false, true}) {
    std::vector<std::string> lines =
        PeerLines(dir, std::string("ssh-keygen -l -E ") + (sha256 ? "sha256" : "md5") + " -f " +
                           dir.Unix("plain.pub"));
    ASSERT_EQ(1u, lines.size());
    ByteString fingerprint;
    ASSERT_EQ(0, SSHPublicKeyFingerprint(publicKey, fingerprint, sha256 ? "SHA256" : "MD5"));
    // The listing holds more than the fingerprint, so the expected form is searched for within the
    // line.
    EXPECT_NE(std::string::npos, lines[0].find(SSHKeygenForm(fingerprint, sha256))) << lines[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SSHKeygen, ::testing::ValuesIn(kKeygenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SSHVectors, PyCAOpenSSHKeysLoad) {
  const char* files[] = {"rsa-nopsw.key",     "rsa-psw.key",     "dsa-nopsw.key",
                         "dsa-psw.key",       "ecdsa-nopsw.key", "ecdsa-psw.key",
                         "ed25519-nopsw.key", "ed25519-psw.key"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::string text;
    // A vector file that cannot be read is passed over, as is one in another PEM form below.
    if (!test::ReadFile(test::VectorPath(std::string("pyca-vectors/asymmetric/OpenSSH/") + file),
                        text))
      continue;
    if (text.find("OPENSSH PRIVATE KEY") == std::string::npos) continue;
    KeyHolder key;
    // The password is given for the nopsw files too, so a plain key has to load even when a
    // password is supplied.
    ASSERT_EQ(0, ReadOpenSSH(text, "password", key));
    EXPECT_TRUE(key.HasPrivateKey());
    std::string pub;
    if (test::ReadFile(
            test::VectorPath(std::string("pyca-vectors/asymmetric/OpenSSH/") + file + ".pub"),
            pub)) {
      KeyHolder publicKey, expected;
      ASSERT_EQ(0, ParseSSHPublicKey(pub.data(), static_cast<int32_t>(pub.size()), publicKey));
      ASSERT_EQ(0, key.GetPublicKey(expected));
      EXPECT_TRUE(publicKey.Equals(expected));
    }
  }
}

TEST(SSHKeys, UnknownNamesAndShortInputGive280) {
  KeyHolder key;
  EXPECT_EQ(280, ParseSSHPublicKey("ssh-foo AAAAB3NzaC1mb28= c", 25, key));
  EXPECT_EQ(280, ParseSSHPublicKey("x", 1, key));
  // The length 0x13 is 19, the size of the name after it. The literals are split because a hex
  // escape would otherwise swallow the "e" of "ecdsa" as another digit. The array's own ending
  // null is left out of the length passed.
  const char blob[] =
      "\0\0\0\x13"
      "ecdsa-sha2-nistp999"
      "\0\0\0\x08"
      "nistp999";
  EXPECT_EQ(280, ParseSSHPublicKey(blob, sizeof(blob) - 1, key));
  // Fifteen bytes are the 14 characters and the ending null, so only the version digit differs
  // from the real magic.
  EXPECT_EQ(280, ReadOpenSSHPrivateKey(key, "openssh-key-v0", 15, nullptr));

  ByteBuffer buffer;
  // The prefix promises 5 bytes and only 2 follow. The read fails with -1 and leaves the cursor at
  // 0, so the prefix is not consumed.
  ASSERT_EQ(0, buffer.AssignBytes("\0\0\0\x05"
                                  "ab",
                                  0, 6));
  ByteString out;
  EXPECT_EQ(-1, buffer.ReadString(out));
  EXPECT_EQ(0, buffer.Cursor());
  // Two bytes cannot hold the 4-byte length prefix, which gives a different code from a short
  // body.
  ASSERT_EQ(0, buffer.AssignBytes("\0\0", 0, 2));
  EXPECT_EQ(1080, buffer.ReadString(out));
  // Here the prefix counts bits: 9 bits round up to 2 bytes, which is just what follows.
  ASSERT_EQ(0, buffer.AssignBytes("\0\0\0\x09\x01\x02", 0, 6));
  ASSERT_EQ(0, buffer.ReadBitCountMPInt(out));
  EXPECT_EQ(2, out.Length());
}

}  // namespace
}  // namespace tavrel
