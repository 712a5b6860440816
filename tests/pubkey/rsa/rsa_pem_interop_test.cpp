// The RSA engine beside openssl through PEM files: a key made by `openssl genpkey` is read by
// the library, a key the library generates and writes is read and checked by `openssl pkey`,
// and signatures (PKCS#1 v1.5 and PSS) and OAEP ciphertexts cross in both directions.
#include <gtest/gtest.h>

#include <fstream>

#include "pki/formats/key_encoding.h"
#include "pubkey/rsa/rsa_test_support.h"
#include "support/peer_lines.h"

namespace tavrel::test {
namespace {

// Signatures and ciphertexts hold arbitrary bytes, so the stream is opened in binary mode: in text
// mode on Windows each 0x0A would be written as 0x0D 0x0A and the peer would read a longer file.
void WriteBytes(const std::string& path, const void* data, size_t length) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
}

// The read is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value; after a failed read the test is marked failed but the caller goes on with whatever
// content was filled.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string content;
  EXPECT_TRUE(ReadFile(path, content)) << path;
  return {content.begin(), content.end()};
}

// "abc" and its SHA-256.
const char kMessage[] = "abc";
// The engine is given this digest while openssl dgst hashes msg.txt itself, so the two constants
// must change together.
const char kMessageHash[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// openssl options of a signature: PKCS#1 v1.5, or PSS with its salt length.
std::string SignatureOptions(bool pss, int32_t salt) {
  // The text is joined straight after a file name, hence the leading space. For (true, 32) it ends
  // in rsa_pss_saltlen:32; for PKCS#1 v1.5 it is empty and the salt is ignored.
  return pss ? Cat(" -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:", std::to_string(salt))
             : "";
}

// Signatures and OAEP both ways between the engine (holding the key of key.pem) and openssl.
void CrossWithOpenssl(const PeerDir& dir, RSAEngine& engine) {
  // key.pem must already be in the directory and hold the engine's own key. Unix paths go into
  // peer commands, Host paths into file access by this process.
  ASSERT_EQ(RunPeerCommand(Cat("openssl pkey -in ", dir.Unix("key.pem"), " -pubout -out ",
                               dir.Unix("pub.pem"))),
            0);
  // Length 3 leaves out the terminating NUL, which would change the hash.
  WriteBytes(dir.Host("msg.txt"), kMessage, 3);
  const auto hash = HexBytes(kMessageHash);
  struct Row {
    bool pss;
    // A 32-byte salt is as long as the SHA-256 digest; a salt of 0 is the shortest PSS case and
    // makes the signature deterministic.
    int32_t salt;
  } rows[] = {{false, 0}, {true, 32}, {true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Cat(row.pss ? "PSS" : "PKCS#1 v1.5", " salt ", std::to_string(row.salt)));
    ByteString ours;
    ASSERT_EQ(engine.Sign(hash.data(), 32, "SHA256", ours, row.pss, row.salt), 0);
    WriteBytes(dir.Host("ours.sig"), ours.Bytes(), static_cast<size_t>(ours.Length()));
    // openssl dgst -verify exits with 0 only when the signature matches, so the exit code is the
    // verdict.
    EXPECT_EQ(RunPeerCommand(Cat("openssl dgst -sha256 -verify ", dir.Unix("pub.pem"),
                                 SignatureOptions(row.pss, row.salt), " -signature ",
                                 dir.Unix("ours.sig"), " ", dir.Unix("msg.txt"))),
              0);
    ASSERT_EQ(RunPeerCommand(Cat("openssl dgst -sha256 -sign ", dir.Unix("key.pem"),
                                 SignatureOptions(row.pss, row.salt), " -out ",
                                 dir.Unix("theirs.sig"), " ", dir.Unix("msg.txt"))),
              0);
    const auto theirs = ReadBytes(dir.Host("theirs.sig"));
    // Starts at false so that the expected true has to come from Verify.
    bool valid = false;
    ASSERT_EQ(engine.Verify(hash.data(), 32, "SHA256", theirs.data(),
                            static_cast<int32_t>(theirs.size()), valid, row.pss, row.salt, true),
              0);
    EXPECT_TRUE(valid);
    // A signature of another message is refused.
    const auto other = HexBytes(std::string(64, 'a'));
    // Set to true first, so a Verify that left the flag alone would fail the check below. The
    // other hash is 32 bytes of 0xAA; the return code is ignored because only the verdict matters
    // here.
    valid = true;
    engine.Verify(other.data(), 32, "SHA256", theirs.data(), static_cast<int32_t>(theirs.size()),
                  valid, row.pss, row.salt, true);
    EXPECT_FALSE(valid);
  }
  // OAEP with SHA-256 and MGF1-SHA-256, both ways.
  const std::string oaep =
      " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256";
  ASSERT_EQ(RunPeerCommand(Cat("openssl pkeyutl -encrypt -pubin -inkey ", dir.Unix("pub.pem"), oaep,
                               " -in ", dir.Unix("msg.txt"), " -out ", dir.Unix("theirs.ct"))),
            0);
  const auto ct = ReadBytes(dir.Host("theirs.ct"));
  ByteString plain;
  // The null label of length 0 matches the openssl commands, which set no label. Both digest names
  // must agree with the oaep options, or the padding check fails.
  ASSERT_EQ(engine.Decrypt(ct.data(), static_cast<int32_t>(ct.size()), plain, true, nullptr, 0,
                           "SHA256", "SHA256"),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain.Bytes()),
                        static_cast<size_t>(plain.Length())),
            kMessage);
  // OAEP is randomized, so the ciphertext cannot be compared with a fixed value; it is proved by
  // letting openssl decrypt it.
  ByteString ours;
  ASSERT_EQ(engine.Encrypt(reinterpret_cast<const uint8_t*>(kMessage), 3, ours, true, nullptr, 0,
                           "SHA256", "SHA256"),
            0);
  WriteBytes(dir.Host("ours.ct"), ours.Bytes(), static_cast<size_t>(ours.Length()));
  ASSERT_EQ(RunPeerCommand(Cat("openssl pkeyutl -decrypt -inkey ", dir.Unix("key.pem"), oaep,
                               " -in ", dir.Unix("ours.ct"), " -out ", dir.Unix("back.txt"))),
            0);
  const auto back = ReadBytes(dir.Host("back.txt"));
  EXPECT_EQ(std::string(back.begin(), back.end()), kMessage);
}

TEST(RSAPemInterop, OpensslKeyIsReadAndCrossesBothWays) {
  const PeerDir dir(CurrentTestName());
  ASSERT_EQ(RunPeerCommand(Cat("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 ",
                               "-out ", dir.Unix("key.pem"))),
            0);
  std::string pem;
  ASSERT_TRUE(ReadFile(dir.Host("key.pem"), pem));
  KeyHolder key;
  ASSERT_EQ(ReadKeyPEM(key, pem.c_str()), 0);
  RSAEngine engine;
  ASSERT_EQ(engine.SetKey(key.rsaParts), 0);
  // The size is counted in bits and must equal the rsa_keygen_bits given to genpkey.
  EXPECT_EQ(engine.KeySize(), 2048);
  CrossWithOpenssl(dir, engine);
}

TEST(RSAPemInterop, GeneratedKeyWrittenAsPEMPassesOpensslAndCrossesBothWays) {
  const PeerDir dir(CurrentTestName());
  RSAEngine engine;
  ASSERT_EQ(engine.SetKeySize(2048), 0);
  RSAKeyParts parts;
  ASSERT_EQ(engine.Generate(true, parts, 0), 0);
  // The engine is loaded from the same parts that are encoded below, so key.pem and the engine
  // hold one key, as CrossWithOpenssl needs.
  ASSERT_EQ(engine.SetKey(parts), 0);
  ByteString pem;
  ASSERT_EQ(EncodeRSAKeyInfo(parts, true, pem), 0);
  WriteBytes(dir.Host("key.pem"), pem.Bytes(), static_cast<size_t>(pem.Length()));
  // The -check option tests the consistency of the private key's numbers, beyond the PEM merely
  // parsing.
  EXPECT_EQ(RunPeerCommand(Cat("openssl pkey -in ", dir.Unix("key.pem"), " -check -noout")), 0);
  CrossWithOpenssl(dir, engine);
}

}  // namespace
}  // namespace tavrel::test
