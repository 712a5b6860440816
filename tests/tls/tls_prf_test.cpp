/*
 * Checks the TLS key derivation functions, first against independent results and then against each
 * other. TLSPRF is compared with openssl, with a Python hashlib script and with ACVP vectors, so
 * those tests need openssl and python3 to run. The later tests take TLSPRF as the reference: they
 * recompute a master secret or key block with it and compare the bytes with what
 * DeriveMasterSecret or FillState left in a ConnectionState. An error in TLSPRF can therefore fail
 * tests in both groups, and the direct comparisons are the ones to read first. The last tests pin
 * finished lengths, AEAD nonces, the key log line and HKDF labels.
 */
#include <gtest/gtest.h>

#include "tls/hkdf_label.h"
#include "tls/key_derivation.h"
#include "tls/tls_names.h"
#include "tls/tls_prf.h"
#include "tls/tls_test_support.h"

namespace tavrel {
namespace {

using test::tls::Append;
using test::tls::Bytes;
using test::tls::FromBytes;
using test::tls::Hex;
using test::tls::HexDigits;
using test::tls::PeerOutput;
using test::tls::ToHex;

// Steps of 7 wrap modulo 256 without repeating a byte within 256 positions, so a shifted or
// swapped slice shows up. Pattern(3, 3) gives 3, 10, 17.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

std::string OpensslPRF(const char* digest, const Bytes& secret, const std::string& label,
                       const Bytes& seed, int length) {
  // openssl takes a single seed, while TLSPRF takes label and seed apart. The PRF runs over label
  // then seed, so they are joined in that order, without a terminating zero.
  Bytes labelSeed(label.begin(), label.end());
  Append(labelSeed, seed);
  return HexDigits(PeerOutput(std::string("openssl kdf -keylen ") + std::to_string(length) +
                              " -kdfopt digest:" + digest + " -kdfopt hexsecret:" + ToHex(secret) +
                              " -kdfopt hexseed:" + ToHex(labelSeed) + " TLS1-PRF"));
}

// The digest is openssl's name for the PRF that version and prfHash select in TLSPRF, so the three
// must be changed together. Both lengths are in bytes.
struct PRFCase {
  const char* digest;
  uint16_t version;
  int32_t prfHash;
  size_t secretLength;
  int length;
};

// Every PRF against openssl's TLS1-PRF, with odd secret lengths (the halves of the TLS 1.0 PRF
// share the middle byte) and lengths that are not whole hash outputs.
TEST(TLSPRF, AgreesWithOpenssl) {
  const PRFCase cases[] = {
      {"MD5-SHA1", 0x0301, kPRFMD5SHA1, 48, 104}, {"MD5-SHA1", 0x0302, kPRFMD5SHA1, 129, 37},
      {"MD5-SHA1", 0x0301, kPRFMD5SHA1, 1, 12},   {"SHA256", 0x0303, kPRFSHA256, 48, 128},
      {"SHA256", 0x0303, kPRFSHA256, 33, 1},      {"SHA384", 0x0303, kPRFSHA384, 48, 200},
      {"SHA384", 0x0303, kPRFSHA384, 129, 12},
  };
  for (const PRFCase& c : cases) {
    // The different starting values keep secret and seed distinct, so exchanging the two arguments
    // would change the output.
    const Bytes secret = Pattern(c.secretLength, 3), seed = Pattern(64, 9);
    ByteString out;
    ASSERT_EQ(0, TLSPRF(c.version, c.prfHash, secret.data(), static_cast<int32_t>(secret.size()),
                        "key expansion", seed.data(), 64, c.length, out));
    EXPECT_EQ(OpensslPRF(c.digest, secret, "key expansion", seed, c.length),
              ToHex(out.Bytes(), static_cast<size_t>(out.Length())))
        << c.digest << " secret " << c.secretLength << " length " << c.length;
  }
}

// SSL 3.0: MD5(secret + SHA-1("A"/"BB"/"CCC"... + secret + seed)), by python's hashlib.
TEST(TLSPRF, SSL3DerivationMatchesHashlib) {
  const Bytes secret = Pattern(48, 1), seed = Pattern(64, 2);
  ByteString out;
  // Each SSL 3.0 round yields one 16-byte MD5. Six rounds give 96 bytes, so 100 bytes also take 4
  // from a seventh and test the cut.
  ASSERT_EQ(0, TLSPRF(0x0300, 0, secret.data(), 48, "", seed.data(), 64, 100, out));
  const std::string script =
      "import hashlib,sys\n"
      "s=bytes.fromhex(sys.argv[1]);d=bytes.fromhex(sys.argv[2]);o=b''\n"
      "for i in range(1,8):\n"
      " o+=hashlib.md5(s+hashlib.sha1(bytes([64+i])*i+s+d).digest()).digest()\n"
      "print(o[:100].hex())\n";
  const std::string dir = test::PeerTempDir("ssl3prf");
  FILE* f = std::fopen((dir + "/p.py").c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs(script.c_str(), f);
  // Closing the file flushes the script to disk, which must happen before Python opens it.
  std::fclose(f);
  EXPECT_EQ(HexDigits(PeerOutput("/usr/bin/python3 '" + test::PeerPath(dir + "/p.py") + "' " +
                                 ToHex(secret) + " " + ToHex(seed))),
            ToHex(out.Bytes(), 100));
}

// The ACVP TLS 1.2 KDF vectors: extended master secret from the session hash, then the key
// block from the master secret and both randoms.
TEST(TLSPRF, AcvpExtendedMasterSecretAndKeyBlock) {
  test::cipher::Json vectors, expected;
  ASSERT_TRUE(test::tls::LoadAcvp(test::PeerTempDir("acvp-tls12"), "TLS-v1.2", vectors, expected));
  int checked = 0;
  const auto& groups = vectors.items[1]["testGroups"].items;
  // Inputs and expected results are paired by position. Both loops count by index, so a skipped
  // group still advances g and the pairs stay aligned.
  for (size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    // TLS 1.2 suites name SHA-256 or SHA-384 as their PRF hash; SHA-512 is no suite's.
    if (group["hashAlg"].text != "SHA2-256" && group["hashAlg"].text != "SHA2-384") continue;
    const int32_t prf = group["hashAlg"].text == "SHA2-384" ? kPRFSHA384 : kPRFSHA256;
    // The vectors give the length in bits and TLSPRF takes bytes: 1024 would become 128.
    const int32_t blockLength = group["keyBlockLength"].Int() / 8;
    for (size_t i = 0; i < group["tests"].items.size(); ++i) {
      const auto& t = group["tests"].items[i];
      const auto& want = expected.items[1]["testGroups"].items[g]["tests"].items[i];
      ConnectionState state;
      state.version = 0x0303;
      state.prfHash = prf;
      state.clientRandom = FromBytes(t["clientRandom"].HexBytes());
      state.serverRandom = FromBytes(t["serverRandom"].HexBytes());
      // The transcript hash is given: HandshakeHash of it is not what the vector holds, so
      // the extended derivation is checked through the PRF it runs.
      const Bytes pms = t["preMasterSecret"].HexBytes(), hash = t["sessionHash"].HexBytes();
      ByteString master, block;
      ASSERT_EQ(0, TLSPRF(0x0303, prf, pms.data(), static_cast<int32_t>(pms.size()),
                          "extended master secret", hash.data(), static_cast<int32_t>(hash.size()),
                          48, master));
      EXPECT_EQ(want["masterSecret"].text, ToHex(master.Bytes(), 48));
      // Key expansion takes the server random first, then the client random. The fixed 64 below
      // relies on 32 bytes from each.
      Bytes seed = t["serverRandom"].HexBytes(), cr = t["clientRandom"].HexBytes();
      Append(seed, cr);
      ASSERT_EQ(0, TLSPRF(0x0303, prf, master.Bytes(), 48, "key expansion", seed.data(), 64,
                          blockLength, block));
      EXPECT_EQ(want["keyBlock"].text, ToHex(block.Bytes(), static_cast<size_t>(blockLength)));
      ++checked;
    }
  }
  // Without this the test would pass with nothing compared if the hash filter matched no group.
  EXPECT_GT(checked, 0);
}

// With the extended master secret the result follows the transcript, not the randoms.
TEST(TLSKeyDerivation, ExtendedMasterSecretFollowsTranscript) {
  const Bytes pms = Pattern(48, 5);
  ByteString transcript("ClientHello..ClientKeyExchange");
  ConnectionState a, b;
  for (ConnectionState* s : {&a, &b}) {
    s->version = 0x0303;
    s->prfHash = kPRFSHA256;
  }
  // The two states differ only in this random, so equal master secrets show that it does not enter
  // the extended derivation.
  a.clientRandom = FromBytes(Bytes(32, 1));
  b.clientRandom = FromBytes(Bytes(32, 2));
  ASSERT_EQ(0, DeriveMasterSecret(a, pms.data(), 48, true, transcript));
  ASSERT_EQ(0, DeriveMasterSecret(b, pms.data(), 48, true, transcript));
  EXPECT_TRUE(a.masterSecret.Equals(b.masterSecret));
  ByteString hash, expected;
  ASSERT_EQ(0, HandshakeHash(kPRFSHA256, transcript.Bytes(), transcript.Length(), hash));
  ASSERT_EQ(0, TLSPRF(0x0303, kPRFSHA256, pms.data(), 48, "extended master secret", hash.Bytes(),
                      hash.Length(), 48, expected));
  EXPECT_TRUE(a.masterSecret.Equals(expected));
  // Only b is derived again, now without the extended form. State a still holds the extended
  // secret, so the two must differ.
  ASSERT_EQ(0, DeriveMasterSecret(b, pms.data(), 48, false, transcript));
  EXPECT_FALSE(a.masterSecret.Equals(b.masterSecret));
}

// The lengths are in bytes and for one direction; the key block holds each of them twice.
struct SliceCase {
  uint32_t suite;
  int32_t mac, key, iv;
};

// The key block is cut into client MAC, server MAC, client key, server key, client IV, server
// IV; AEAD suites take keys and 4-byte IVs only.
TEST(TLSKeyDerivation, KeyBlockSlices) {
  const SliceCase cases[] = {
      {0x000A, 20, 24, 8},  // TLS_RSA_WITH_3DES_EDE_CBC_SHA
      {0x003C, 32, 16, 16}, {0xC028, 48, 32, 16}, {0x0004, 16, 16, 0},  // RC4-MD5
      {0xC02F, 0, 16, 4},  // ECDHE-RSA-AES128-GCM: a 40-byte block
  };
  for (const SliceCase& c : cases) {
    ConnectionState state;
    test::tls::FillState(state, true, c.suite, 0x0303);
    const bool aead = state.writeContext.suite.IsAEAD();
    // The PRF output is a stream, so asking for more bytes leaves the earlier ones unchanged. 256
    // covers the longest non-AEAD case here, 2 * (48 + 32 + 16) = 192.
    const int32_t total = aead ? 2 * c.key + 2 * c.iv : 256;
    ByteString seed(state.serverRandom), block;
    seed.AppendString(state.clientRandom);
    ASSERT_EQ(0, TLSPRF(0x0303, state.prfHash, state.masterSecret.Bytes(), 48, "key expansion",
                        seed.Bytes(), 64, total, block));
    // p moves past one pair at a time. For 0x000A the MAC keys start at 0 and 20, the keys at 40
    // and 64, the IVs at 88 and 96.
    const uint8_t* p = block.Bytes();
    const CipherSuiteInfo& w = state.writeContext.suite;  // a client writes with client keys
    const CipherSuiteInfo& r = state.readContext.suite;
    EXPECT_TRUE(w.macKey.EqualsBytes(p, c.mac)) << c.suite;
    EXPECT_TRUE(r.macKey.EqualsBytes(p + c.mac, c.mac)) << c.suite;
    p += 2 * c.mac;
    EXPECT_TRUE(w.key.EqualsBytes(p, c.key)) << c.suite;
    EXPECT_TRUE(r.key.EqualsBytes(p + c.key, c.key)) << c.suite;
    p += 2 * c.key;
    // AEAD suites keep their fixed IV part in a field of its own, so the comparison has to choose
    // the field.
    const ByteString& wiv = aead ? w.aeadIV : w.iv;
    const ByteString& riv = aead ? r.aeadIV : r.iv;
    EXPECT_TRUE(wiv.EqualsBytes(p, c.iv)) << c.suite;
    EXPECT_TRUE(riv.EqualsBytes(p + c.iv, c.iv)) << c.suite;
  }
}

// TLS_RSA_EXPORT_WITH_DES40_CBC_SHA: 5-byte keys from the block expanded to 8, IVs from the
// "IV block" PRF with an empty secret.
TEST(TLSKeyDerivation, ExportKeysAreExpanded) {
  ConnectionState state;
  test::tls::FillState(state, false, 0x0008, 0x0301);
  // The two orders are both needed: seed is server then client for the key block, randoms is
  // client then server for the export steps.
  ByteString seed(state.serverRandom), block, randoms(state.clientRandom), key, ivs;
  seed.AppendString(state.clientRandom);
  randoms.AppendString(state.serverRandom);
  ASSERT_EQ(0, TLSPRF(0x0301, 0, state.masterSecret.Bytes(), 48, "key expansion", seed.Bytes(), 64,
                      256, block));
  // Two 20-byte SHA-1 MAC keys fill bytes 0 to 39, so the client's 5 key bytes start at 40.
  ASSERT_EQ(
      0, TLSPRF(0x0301, 0, block.Bytes() + 40, 5, "client write key", randoms.Bytes(), 64, 8, key));
  // One 16-byte output serves both directions: the client's IV is the first 8 bytes, the server's
  // the last 8.
  ASSERT_EQ(0, TLSPRF(0x0301, 0, nullptr, 0, "IV block", randoms.Bytes(), 64, 16, ivs));
  // A server reads with the client's key.
  EXPECT_TRUE(state.readContext.suite.key.Equals(key));
  EXPECT_TRUE(state.readContext.suite.iv.EqualsBytes(ivs.Bytes(), 8));
  EXPECT_TRUE(state.writeContext.suite.iv.EqualsBytes(ivs.Bytes() + 8, 8));
  EXPECT_EQ(8, state.writeContext.suite.key.Length());
}

// The length depends on the version: 12 bytes for TLS 1.0 and 1.2, the hash length for TLS 1.3,
// and 36 for SSL 3.0, which joins a 16-byte MD5 and a 20-byte SHA-1.
TEST(TLSKeyDerivation, VerifyDataLengths) {
  ByteString transcript("messages"), out;
  ConnectionState state;
  test::tls::FillState(state, true, 0x002F, 0x0301);
  ASSERT_EQ(0, ComputeVerifyData(state, "client finished", true, transcript, out));
  EXPECT_EQ(12, out.Length());
  test::tls::FillState(state, true, 0xC030, 0x0303);
  ASSERT_EQ(0, ComputeVerifyData(state, "server finished", false, transcript, out));
  EXPECT_EQ(12, out.Length());
  test::tls::FillState(state, true, 0x1302, 0x0304);
  // TLS 1.3 verify data is an HMAC under a finished key, so one is set before the call. Suite
  // 0x1302 uses SHA-384, hence 48 bytes for both key and result.
  const Bytes finishedKey(48, 9);
  state.writeContext.suite.SetMACKey(finishedKey.data(), 48);
  ASSERT_EQ(0, ComputeVerifyData(state, "", true, transcript, out));
  EXPECT_EQ(48, out.Length());
  ConnectionState ssl3;
  test::tls::FillState(ssl3, true, 0x000A, 0x0300);
  ASSERT_EQ(0, ComputeVerifyData(ssl3, "CLNT", true, transcript, out));
  EXPECT_EQ(36, out.Length());
  // A hash id that HandshakeHash refuses must come back as error 276.
  EXPECT_EQ(276, HandshakeHash(7, transcript.Bytes(), transcript.Length(), out));
}

TEST(TLSKeyDerivation, AEADNonceAndKeyLogLine) {
  const Bytes iv = Pattern(12, 0x10);
  uint8_t nonce[12];
  // The sequence number is XORed big-endian into the last 8 of the 12 bytes. Number 1 touches only
  // the last one: 0x5D becomes 0x5C.
  MakeAEADNonce(iv.data(), 1, nonce);
  EXPECT_EQ(0, std::memcmp(iv.data(), nonce, 11));
  EXPECT_EQ(iv[11] ^ 1, nonce[11]);
  // With all 8 bytes in use, the top byte 0x01 lands on index 4, turning 0x2C into 0x2D, and the
  // first 4 bytes stay as in the IV.
  MakeAEADNonce(iv.data(), 0x0102030405060708ull, nonce);
  EXPECT_EQ(ToHex(iv.data(), 4), ToHex(nonce, 4));
  EXPECT_EQ(iv[4] ^ 1, nonce[4]);
  ByteString line;
  // The line has lower-case hex, single spaces and a closing newline.
  ASSERT_EQ(0, FormatKeyLogLine("CLIENT_RANDOM", FromBytes(Bytes{0xAB, 0x01}),
                                FromBytes(Bytes{0xFF}), line));
  EXPECT_STREQ("CLIENT_RANDOM ab01 ff\n", line.CStr());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(TLSKeyDerivation, HkdfLabelBytes) {
  ByteString label;
  // The label is a 2-byte output length, a length byte with prefix and name, then a length byte
  // with the context. Here 0x09 counts 6 + 3 characters, and the empty context still leaves its
  // zero length byte.
  ASSERT_EQ(0, BuildHkdfLabel(16, "tls13 ", "key", ByteString(), label));
  EXPECT_EQ(
      "001009746c73313320"
      "6b6579"
      "00",
      test::tls::ToHex(label.Bytes(), static_cast<size_t>(label.Length())));
  // A context adds its length and bytes: 0x12 is 6 + 12 characters, then 02 and the two bytes
  // 6162.
  ASSERT_EQ(0, BuildHkdfLabel(32, "tls13 ", "c hs traffic", ByteString("ab", 2), label));
  EXPECT_EQ(
      "002012746c73313320"
      "63206873207472616666696302"
      "6162",
      test::tls::ToHex(label.Bytes(), static_cast<size_t>(label.Length())));
}

}  // namespace
}  // namespace tavrel
