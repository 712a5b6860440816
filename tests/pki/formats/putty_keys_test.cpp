// PuTTY keys made by puttygen at test time: PPK version 2 and version 3 (Argon2id, Argon2i,
// Argon2d) files, encrypted and plain, compared with the OpenSSH form puttygen exports and with
// its fingerprints; SSH2 (ssh.com) private keys puttygen exports, and handmade EC ones.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/process_switches.h"
#include "core/text/byte_buffer.h"
#include "pki/formats/key_compare.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/ssh_keys.h"
#include "pki/formats/ssh_test_forms.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::ExpectSameKey;
using test::PeerDir;
using test::PeerLines;
using test::RunPeerCommand;
using test::SSHKeygenForm;

// A read failure is recorded without ending the test; the message names the path so that it can be
// told from a later parse failure.
std::string ReadText(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// prefix, the number and suffix ("k3.ppk").
std::string FileName(const char* prefix, std::ptrdiff_t number, const char* suffix) {
  std::string name(prefix);
  name += std::to_string(number);
  name += suffix;
  return name;
}

// Pass "" as password for a plain file. errorText may be left null by callers that check the
// result code alone.
int ReadPPKText(const std::string& text, const char* password, KeyHolder& key,
                ByteString* errorText = nullptr) {
  return ReadPPK(key, text.data(), static_cast<int32_t>(text.size()), password, errorText);
}

// Makes a directory with two passphrase files that the tests hand to puttygen. Where puttygen
// isn't installed, the skip leaves SetUp early and the test body doesn't run, so dir_ is never
// used while null.
class PuTTYKeys : public testing::Test {
 protected:
  void SetUp() override {
    if (RunPeerCommand("command -v puttygen >/dev/null") != 0)
      GTEST_SKIP() << "puttygen (putty-tools) is not installed";
    dir_ = std::make_unique<PeerDir>(test::CurrentTestName());
    // puttygen reads the passphrase up to the line end, so the tests pass "pass phrase" without
    // the newline. An empty passphrase file makes puttygen write an unencrypted key without
    // prompting.
    std::ofstream(dir_->Host("pw.txt")) << "pass phrase\n";
    std::ofstream(dir_->Host("empty.txt")) << "";
  }

  // Runs puttygen in the test directory.
  int PuTTYgen(const std::string& args) {
    // puttygen's error output is dropped, so a failure shows up as a nonzero result alone.
    return RunPeerCommand("cd " + dir_->unix + " && puttygen -q " + args + " 2>/dev/null");
  }

  // The key of the OpenSSH form puttygen exports from a PPK file.
  void ExportedKey(const std::string& ppk, const char* passFile, KeyHolder& key) {
    // The export gets an empty new passphrase even if the PPK file is encrypted, so the reference
    // key below is read without a password and doesn't depend on OpenSSH decryption.
    ASSERT_EQ(
        0, PuTTYgen(ppk + " --old-passphrase " + passFile +
                    " -O private-openssh-new --new-passphrase empty.txt -o " + ppk + ".openssh"));
    ByteString body;
    ASSERT_EQ(0, DecodePEM(ReadText(dir_->Host(ppk + ".openssh")).c_str(), "OPENSSH PRIVATE KEY",
                           body, nullptr));
    ASSERT_EQ(0, ReadOpenSSHPrivateKey(key, body.CStr(), body.Length(), ""));
  }

  std::unique_ptr<PeerDir> dir_;
};

TEST_F(PuTTYKeys, PPKFilesEqualTheirOpenSSHFormAndFingerprints) {
  // Spreads version 2 and 3, plain and encrypted, and the three Argon2 variants over the key
  // types. The memory values are in KiB and small, to keep each derivation short.
  struct Case {
    const char* name;
    const char* keyArgs;
    const char* ppkParams;
    bool encrypted;
  } cases[] = {
      {"rsa v2", "-t rsa -b 1024", "version=2", true},
      {"rsa v3 argon2id", "-t rsa -b 1024", "kdf=argon2id,memory=1024,passes=2", true},
      {"dsa v2 plain", "-t dsa -b 1024", "version=2", false},
      {"ecdsa256 v3 argon2i", "-t ecdsa -b 256", "kdf=argon2i,memory=512,passes=1", true},
      {"ecdsa521 v3 plain", "-t ecdsa -b 521", "version=3", false},
      {"ed25519 v3 argon2d", "-t ed25519", "kdf=argon2d,memory=512,passes=1,parallelism=2", true},
      {"ed448 v2", "-t ed448", "version=2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case comes from pointer arithmetic, which works because the loop takes c by
    // reference; a copy would lie outside the array. The first file is k0.ppk.
    const std::string file = FileName("k", &c - cases, ".ppk");
    const char* passFile = c.encrypted ? "pw.txt" : "empty.txt";
    ASSERT_EQ(0, PuTTYgen(std::string(c.keyArgs) + " --new-passphrase " + passFile +
                          " --ppk-param " + c.ppkParams + " -o " + file));
    const std::string text = ReadText(dir_->Host(file));
    KeyHolder key;
    ByteString error;
    ASSERT_EQ(0, ReadPPKText(text, c.encrypted ? "pass phrase" : "", key, &error)) << error.CStr();
    KeyHolder expected;
    ExportedKey(file, passFile, expected);
    EXPECT_TRUE(key.HasPrivateKey());
    // Two independent paths meet here: our reader on the PPK file, and puttygen's export read
    // through the OpenSSH reader.
    EXPECT_TRUE(key.Equals(expected));
    for (bool sha256 : {false, true}) {
      ByteString fingerprint;
      ASSERT_EQ(0, SSHPublicKeyFingerprint(key, fingerprint, sha256 ? "SHA256" : "MD5"));
      std::vector<std::string> printed = PeerLines(
          *dir_, "puttygen -l -E " + std::string(sha256 ? "sha256 " : "md5 ") + dir_->Unix(file));
      // Exactly one line is expected, so a warning or prompt in the output would fail here instead
      // of confusing the search below.
      ASSERT_EQ(1u, printed.size());
      std::string ours = SSHKeygenForm(fingerprint, sha256);
      // Drops the four characters "MD5:", so "MD5:ab:cd" becomes "ab:cd".
      if (!sha256) ours = ours.substr(4);  // puttygen prints MD5 without its prefix
      // The leading space ties the match to the start of a field, so a value that merely ends in
      // the same characters doesn't pass.
      EXPECT_NE(std::string::npos, printed[0].find(" " + ours)) << printed[0] << " / " << ours;
    }
    // A plain file has no password to get wrong, so the check below would not fail for it.
    if (!c.encrypted) continue;
    KeyHolder wrong;
    // Emptied so that the text compared below must come from this call.
    error.Clear();
    // Differs from the right passphrase in the case of its last letter. Decryption itself can't
    // tell; the MAC over the decrypted key is what shows the password to be wrong.
    EXPECT_EQ(280, ReadPPKText(text, "pass phrasE", wrong, &error));
    EXPECT_STREQ(kPPKPasswordText, error.CStr());
  }
}

TEST_F(PuTTYKeys, PPKDamageAndCostLimits) {
  ASSERT_EQ(0, PuTTYgen("-t ed25519 --new-passphrase empty.txt --ppk-param version=2 -o "
                        "plain.ppk"));
  // The replacements below search for these exact values, memory 256 and passes 1, so both places
  // have to change together.
  ASSERT_EQ(0, PuTTYgen("-t ed25519 --new-passphrase pw.txt --ppk-param "
                        "kdf=argon2id,memory=256,passes=1 -o v3.ppk"));
  const std::string plain = ReadText(dir_->Host("plain.ppk"));
  const std::string v3 = ReadText(dir_->Host("v3.ppk"));
  KeyHolder key;
  ASSERT_EQ(0, ReadPPKText(plain, "", key));
  // The MAC of a plain file is keyed by the fixed text alone: any password reads it.
  KeyHolder any;
  EXPECT_EQ(0, ReadPPKText(plain, "ignored", any));

  // Takes the text by value, so the original file text stays intact for the next case, and changes
  // the first match only. If the text to replace is missing the test fails, as the case would
  // otherwise run on an undamaged file.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // CR LF line ends read the same.
  std::string crlf;
  // The MAC and the base64 must come out the same although each line now ends in two characters.
  for (char ch : v3) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  KeyHolder fromCRLF;
  ASSERT_EQ(0, ReadPPKText(crlf, "pass phrase", fromCRLF));

  // The changed comment is caught by the MAC, which covers it. The memory case is one KiB above
  // the limit: 1 GiB is 1048576 KiB. The three cost cases must report their own text, not a wrong
  // password. The altered salt gains a leading zero byte, which derives another key and so looks
  // just like a wrong password.
  struct Case {
    const char* name;
    std::string text;
    const char* password;
    const char* errorPart;  // null: no text expected
  } cases[] = {
      {"comment changed", replaced(plain, "Comment: ", "Comment: x"), "", nullptr},
      {"unknown encryption", replaced(plain, "Encryption: none", "Encryption: aes128-cbc"), "",
       nullptr},
      {"unknown version", replaced(plain, "PuTTY-User-Key-File-2", "PuTTY-User-Key-File-4"), "",
       nullptr},
      {"unknown kdf", replaced(v3, "Argon2id", "Argon2x"), "pass phrase", nullptr},
      {"memory above 1 GiB", replaced(v3, "Argon2-Memory: 256", "Argon2-Memory: 1048577"),
       "pass phrase", "Argon2 parameters above"},
      {"101 passes", replaced(v3, "Argon2-Passes: 1", "Argon2-Passes: 101"), "pass phrase",
       "Argon2 parameters above"},
      {"17 lanes", replaced(v3, "Argon2-Parallelism: 1", "Argon2-Parallelism: 17"), "pass phrase",
       "Argon2 parameters above"},
      {"salt changed", replaced(v3, "Argon2-Salt: ", "Argon2-Salt: 00"), "pass phrase",
       "password is not correct"},
      {"no MAC", plain.substr(0, plain.find("Private-MAC")), "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyHolder out;
    ByteString error;
    EXPECT_EQ(280, ReadPPKText(c.text, c.password, out, &error));
    // Cases without an expected text check the result code alone.
    if (c.errorPart) {
      EXPECT_NE(nullptr, std::strstr(error.CStr(), c.errorPart)) << error.CStr();
    }
  }
  // Null data of length 0 is refused with the same code as a damaged file.
  EXPECT_EQ(280, ReadPPK(key, nullptr, 0, "", nullptr));
}

// FIPS mode refuses the Argon2 key of version 3 and EdDSA keys before any derivation.
TEST_F(PuTTYKeys, FIPSModeRefusesVersion3EncryptionAndEdDSA) {
  // An ECDSA key, so that a refusal can come from the Argon2 derivation and not from the key type.
  // The Ed25519 file below is the reverse: plain version 2, with nothing but its key type to
  // refuse.
  ASSERT_EQ(0, PuTTYgen("-t ecdsa -b 256 --new-passphrase pw.txt --ppk-param "
                        "kdf=argon2id,memory=256,passes=1 -o v3.ppk"));
  ASSERT_EQ(0, PuTTYgen("-t ed25519 --new-passphrase empty.txt --ppk-param version=2 -o ed.ppk"));
  ASSERT_EQ(0, PuTTYgen("-t ecdsa -b 256 --new-passphrase empty.txt --ppk-param version=3 -o "
                        "plain3.ppk"));
  const std::string v3 = ReadText(dir_->Host("v3.ppk"));
  const std::string ed = ReadText(dir_->Host("ed.ppk"));
  const std::string plain3 = ReadText(dir_->Host("plain3.ppk"));
  // The switch is shared by the whole process. It is on just for the three reads, and their
  // results are checked after it is off again, so a failed check can't leave FIPS mode on for
  // later tests.
  Switches().useFIPSCompliantAPI = true;
  KeyHolder a, b, c;
  ByteString errorA, errorB;
  const int v3Result = ReadPPKText(v3, "pass phrase", a, &errorA);
  const int edResult = ReadPPKText(ed, "", b, &errorB);
  const int plainResult = ReadPPKText(plain3, "", c);
  Switches().useFIPSCompliantAPI = false;
  // FIPS refusals have their own code, 9999, so callers can tell them from the 280 of a damaged
  // file or a wrong password.
  EXPECT_EQ(9999, v3Result);
  EXPECT_STREQ(
      "Cannot open certificate store: PPK version 3 is not supported in FIPS compliance mode.",
      errorA.CStr());
#ifdef _WIN32
  // The MAC goes through CNG in FIPS mode, which only the Windows build has.
  EXPECT_EQ(9999, edResult);
  EXPECT_STREQ("Cannot open certificate store: EdDSA is not supported in FIPS compliance mode.",
               errorB.CStr());
  // A plain version-3 file has no key derivation to refuse.
  EXPECT_EQ(0, plainResult);
#else
  // Without CNG the reads must still fail in FIPS mode, but the code and text are left open.
  EXPECT_NE(0, edResult);
  EXPECT_NE(0, plainResult);
#endif
}

TEST_F(PuTTYKeys, SSH2PrivateKeysFromPuTTYgen) {
  struct Case {
    const char* name;
    const char* keyArgs;
    bool encrypted;
  } cases[] = {{"rsa 3des", "-t rsa -b 1024", true},
               {"rsa plain", "-t rsa -b 1024", false},
               {"dsa 3des", "-t dsa -b 1024", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ppk = FileName("s", &c - cases, ".ppk");
    const char* passFile = c.encrypted ? "pw.txt" : "empty.txt";
    ASSERT_EQ(0, PuTTYgen(std::string(c.keyArgs) + " --new-passphrase " + passFile + " -o " + ppk));
    // The same passphrase file serves as old and new one, so an encrypted PPK gives an encrypted
    // ssh.com file and a plain one stays plain.
    ASSERT_EQ(
        0, PuTTYgen(ppk + " --old-passphrase " + passFile + " -O private-sshcom --new-passphrase " +
                    passFile + " -o " + ppk + ".sshcom"));
    const std::string text = ReadText(dir_->Host(ppk + ".sshcom"));
    StringList labels, headers, bodies;
    ByteString error;
    ASSERT_EQ(0, PEMReader::ReadBlocks(text.data(), static_cast<int32_t>(text.size()), labels,
                                       headers, bodies, error));
    // The label says ENCRYPTED for the plain key too, so it can't be used to decide whether a
    // password is needed.
    ASSERT_STREQ("SSH2 ENCRYPTED PRIVATE KEY", labels.Item(0));
    KeyHolder expected;
    ExportedKey(ppk, passFile, expected);
    KeyHolder key;
    ASSERT_EQ(0, ReadSSH2PrivateKey(key, bodies.Item(0), bodies.ItemLength(0),
                                    c.encrypted ? "pass phrase" : ""));
    EXPECT_TRUE(key.HasPrivateKey());
    // Bit-count numbers carry no sign byte, OpenSSH's mpints do.
    ExpectSameKey(key, expected);
    // qi exists for RSA keys only. It depends on which prime is p and which is q, so a reader that
    // swapped the two would be caught here even though the modulus is the same.
    if (key.keyType == kKeyRSA) {
      EXPECT_TRUE(
          key.rsaParts.qi.EqualsBytes(expected.rsaParts.qi.CStr(), expected.rsaParts.qi.Length()));
    }
  }
}

// The key data of an SSH2 EC key written by hand around an openssl key.
TEST(SSH2PrivateKey, ECKeysAndUnknownNames) {
  // Needs openssl but not puttygen, so it stands outside the fixture and also runs where puttygen
  // is missing.
  PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, RunPeerCommand("cd " + dir.unix +
                              " && openssl genpkey -algorithm EC -pkeyopt "
                              "ec_paramgen_curve:P-384 -out ec.pem"));
  KeyHolder expected;
  ASSERT_EQ(0, ReadKeyPEM(expected, ReadText(dir.Host("ec.pem")).c_str()));
  // Builds the two layers of the file: the inner key data, and around it the header with the names
  // of key type and cipher. The four parameters are the parts the bad cases vary. The data holds
  // the curve name and the private number but no public point.
  auto build = [&](const char* type, const char* cipher, const char* curve, uint32_t magic) {
    ByteBuffer data, file;
    const ByteString& d = expected.ecParts.d;
    EXPECT_EQ(0, data.WriteUInt32(0));
    EXPECT_EQ(0, data.WriteUInt32(1));
    EXPECT_EQ(0, data.WriteBlockCStr(curve));
    // The number is preceded by its size in bits, not bytes: 48 bytes of a P-384 key give 384. Its
    // bytes follow directly, without a block length of their own.
    EXPECT_EQ(0, data.WriteUInt32(static_cast<uint32_t>(d.Length() * 8)));
    EXPECT_EQ(0, data.WriteBytes(d.CStr(), 0, d.Length()));
    EXPECT_EQ(0, data.WriteBytes("\0\0\0", 0, 3));  // padding after the last field
    EXPECT_EQ(0, file.WriteUInt32(magic));
    EXPECT_EQ(0, file.WriteUInt32(100));
    EXPECT_EQ(0, file.WriteBlockCStr(type));
    EXPECT_EQ(0, file.WriteBlockCStr(cipher));
    EXPECT_EQ(0, file.WriteBlock(data.Data(), data.Size()));
    // The size is given explicitly, as the file is full of zero bytes and would be cut at the
    // first one otherwise.
    return std::string(reinterpret_cast<const char*>(file.Data()),
                       static_cast<size_t>(file.Size()));
  };
  const char kType[] = "ec-modp{sign{ecdsa-nist-sha2},dh{plain}}";
  KeyHolder key;
  // The curve name is in upper case here and in lower case in the bad cases, so a successful read
  // also shows that upper case is accepted.
  std::string binary = build(kType, "none", "NISTP384", 0x3f6ff9eb);
  ASSERT_EQ(0, ReadSSH2PrivateKey(key, binary.data(), static_cast<int32_t>(binary.size()), ""));
  EXPECT_EQ(1, key.ecParts.curveId);
  EXPECT_TRUE(key.Equals(expected));
  // The same as base64.
  ByteString text;
  ASSERT_EQ(
      0, Base64Encode(text, binary.data(), static_cast<int32_t>(binary.size()), true, 70, false));
  KeyHolder fromText;
  ASSERT_EQ(0, ReadSSH2PrivateKey(fromText, text.CStr(), text.Length(), ""));
  EXPECT_TRUE(fromText.Equals(expected));

  // Each entry departs from the good file in one respect; the magic differs by one in its last
  // byte. The truncated file loses 30 bytes at the end: the 3 of padding and 27 of the private
  // number, so the inner block's length runs past the input.
  struct Bad {
    const char* name;
    std::string bytes;
  } bad[] = {{"curve", build(kType, "none", "nistp999", 0x3f6ff9eb)},
             {"cipher", build(kType, "blowfish-cbc", "nistp384", 0x3f6ff9eb)},
             {"type", build("if-modx{sign{rsa}}", "none", "nistp384", 0x3f6ff9eb)},
             {"magic", build(kType, "none", "nistp384", 0x3f6ff9ec)},
             {"truncated", binary.substr(0, binary.size() - 30)}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    KeyHolder out;
    // All five get the general code 280, the same that a damaged PPK file gets.
    EXPECT_EQ(280,
              ReadSSH2PrivateKey(out, b.bytes.data(), static_cast<int32_t>(b.bytes.size()), ""));
  }
}

}  // namespace
}  // namespace tavrel
