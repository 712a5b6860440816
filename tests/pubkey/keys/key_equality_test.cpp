// KeyHolder::Equals on keys read from different encodings of one key (a PKCS #8 private key and
// its SubjectPublicKeyInfo made by openssl), and on different keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pki/formats/key_encoding.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

struct KeyPair {
  KeyHolder privateKey;  // as the PKCS #8 file holds it
  KeyHolder publicKey;   // as the SubjectPublicKeyInfo holds it
};

// genpkey options of each key; DSA keys of several sizes, so that some of their numbers (p, q,
// g, y, x) have a top byte below 0x80 or a leading zero byte after a width change.
const char* const kKeys[] = {
    "-algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160",
    "-algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:224",
    "-algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:256",
    "-algorithm RSA -pkeyopt rsa_keygen_bits:1024",
    "-algorithm EC -pkeyopt ec_paramgen_curve:P-256",
    "-algorithm ED25519",
};
constexpr int kDSAKeys = 3;
constexpr int kCopies = 4;  // generated keys of each kind
constexpr int kCount = static_cast<int>(std::size(kKeys)) * kCopies;

// "k<kind>_<copy>", built by appending (g++ warns falsely on a literal + a temporary).
std::string KeyName(int kind, int copy) {
  std::string name = "k";
  name += std::to_string(kind);
  name += '_';
  name += std::to_string(copy);
  return name;
}

class KeyEquality : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::PeerDir("key-equality");
    pairs_ = new KeyPair[kCount];
    std::string script = "cd " + dir_->unix;
    for (int kind = 0; kind < static_cast<int>(std::size(kKeys)); ++kind) {
      for (int copy = 0; copy < kCopies; ++copy) {
        const std::string name = KeyName(kind, copy);
        // DSA keys need their parameters first; each key has parameters of its own.
        const std::string options = kKeys[kind];
        if (kind < kDSAKeys) {
          script += " && openssl genpkey -genparam " + options + " -out " + name +
                    ".par 2>/dev/null && openssl genpkey -paramfile " + name + ".par";
        } else {
          script += " && openssl genpkey " + options;
        }
        script += " -out " + name + ".key 2>/dev/null && openssl pkey -in " + name +
                  ".key -pubout -out " + name + ".pub";
      }
    }
    ASSERT_EQ(test::RunPeerCommand(script), 0);
    for (int kind = 0; kind < static_cast<int>(std::size(kKeys)); ++kind) {
      for (int copy = 0; copy < kCopies; ++copy) {
        const std::string name = KeyName(kind, copy);
        KeyPair& pair = pairs_[kind * kCopies + copy];
        ASSERT_EQ(ReadKeyPEM(pair.privateKey, test::ReadWholeFile(dir_->Host(name + ".key")).c_str()), 0)
            << name;
        ASSERT_EQ(ReadKeyPEM(pair.publicKey, test::ReadWholeFile(dir_->Host(name + ".pub")).c_str()), 0)
            << name;
      }
    }
  }
  static void TearDownTestSuite() {
    delete[] pairs_;
    delete dir_;
    pairs_ = nullptr;
    dir_ = nullptr;
  }
  static test::PeerDir* dir_;
  static KeyPair* pairs_;
};

test::PeerDir* KeyEquality::dir_ = nullptr;
KeyPair* KeyEquality::pairs_ = nullptr;

TEST_F(KeyEquality, ThePublicPartOfAPrivateKeyEqualsItsPublicKeyFile) {
  for (int i = 0; i < kCount; ++i) {
    KeyPair& pair = pairs_[i];
    KeyHolder publicPart;
    ASSERT_EQ(pair.privateKey.GetPublicKey(publicPart), 0) << kKeys[i / kCopies];
    EXPECT_TRUE(publicPart.Equals(pair.publicKey)) << kKeys[i / kCopies] << " #" << i % kCopies;
    EXPECT_FALSE(pair.privateKey.Equals(pair.publicKey)) << kKeys[i / kCopies];
    KeyHolder copy;
    ASSERT_EQ(copy.Copy(pair.privateKey), 0);
    EXPECT_TRUE(copy.Equals(pair.privateKey)) << kKeys[i / kCopies];
  }
}

TEST_F(KeyEquality, DifferentKeysDiffer) {
  for (int i = 0; i < kCount; ++i) {
    for (int j = 0; j < kCount; ++j) {
      if (i == j) continue;
      EXPECT_FALSE(pairs_[i].publicKey.Equals(pairs_[j].publicKey)) << i << " " << j;
    }
  }
}

// A number written with extra leading zero bytes is the same number; one with a changed byte
// is not.
TEST_F(KeyEquality, DSANumbersCompareByValue) {
  for (int i = 0; i < kDSAKeys * kCopies; ++i) {
    const KeyHolder& key = pairs_[i].publicKey;
    ASSERT_EQ(key.keyType, kKeyDSA);
    ByteString DSAKeyParts::*const numbers[] = {&DSAKeyParts::p, &DSAKeyParts::q, &DSAKeyParts::g,
                                                &DSAKeyParts::y};
    for (ByteString DSAKeyParts::*number : numbers) {
      KeyHolder padded;
      ASSERT_EQ(padded.Copy(key), 0);
      ByteString wide;
      ASSERT_EQ(wide.AppendRepeated('\0', 2), 0);
      ASSERT_EQ(wide.AppendString(padded.dsaParts.*number), 0);
      ASSERT_EQ((padded.dsaParts.*number).AssignString(wide), 0);
      EXPECT_TRUE(padded.Equals(key));
      EXPECT_TRUE(key.Equals(padded));
      ByteString& bytes = padded.dsaParts.*number;
      bytes.Bytes()[bytes.Length() - 1] ^= 1;
      EXPECT_FALSE(padded.Equals(key));
    }
  }
}

}  // namespace
}  // namespace tavrel
