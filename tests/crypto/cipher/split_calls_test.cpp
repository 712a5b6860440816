// The same message through SymmetricCipher in one call and split over several: the AEAD ciphers
// and XTS must give the same bytes whatever the split, and (natively) what the Python
// `cryptography` package gives for the whole message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cipher_test_util.h"
#include "crypto/symmetric_cipher.h"
#include "support/test_paths.h"

namespace tavrel::test::cipher {
namespace {

// The shifted term adds one every 32 bytes. Without it the bytes would repeat after 256; with it
// they repeat only after 8192, so a block taken from the wrong place is more likely to show.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 11 + (i >> 5));
  return b;
}

// The AEAD runs use the first 32 bytes of this key, XTS all 64 as its two halves.
const Bytes kKey = Pattern(64, 0x17);
const Bytes kNonce = Pattern(12, 0x29);
// Not a multiple of 16, so the associated data ends inside a block.
const Bytes kAad = Pattern(21, 0x3B);

struct Aead {
  const char* name;
  int32_t algorithm;
  const char* peer;
};

const Aead kAeads[] = {{"AES-GCM", kSymAESGCM, "gcm"},
                       {"ChaCha20-Poly1305", kSymChaCha20Poly1305, "chapoly"},
                       {"AES-OCB", kSymAESOCB, "ocb"}};

// The pieces of each split; the last one is the final call.
const std::vector<std::vector<int32_t>> kSplits = {
    {100}, {10, 40, 50}, {1, 15, 17, 67}, {16, 16, 68}, {0, 100}, {99, 1}, {100, 0}, {3, 3, 3, 91},
};

// Encrypts (ciphertext then tag) or decrypts, one call per piece.
int RunAead(const Aead& a, bool decrypt, const Bytes& in, const std::vector<int32_t>& pieces,
            ByteString& out) {
  // A new cipher for each run, so that nothing carries over from one split to the next.
  SymmetricCipher cipher;
  int rc = cipher.Init(a.algorithm, kKey.data(), 32, kNonce.data(), 12, decrypt ? 1 : 0, 0, 0, "");
  if (!rc) rc = cipher.StartAEAD(kNonce.data(), 12, 16, kAad.data(), 21, 0);
  int32_t at = 0;
  // The first nonzero code stops the loop and is returned. The final piece is whatever remains and
  // not the listed size: decrypting 116 bytes as {10, 40, 50} makes calls of 10, 40 and 66, the
  // last being 50 bytes of data and the 16-byte tag.
  for (size_t i = 0; !rc && i < pieces.size(); ++i) {
    const bool final = i + 1 == pieces.size();
    // Decrypting, the tag rides along with the final piece.
    const int32_t n = final ? static_cast<int32_t>(in.size()) - at : pieces[i];
    rc = decrypt ? cipher.DecryptAEAD(in.data(), at, n, out, final)
                 : cipher.EncryptAEAD(in.data(), at, n, out, final);
    at += n;
  }
  return rc;
}

TEST(SplitCalls, EveryAeadGivesInEverySplitWhatOneCallGives) {
  const Bytes plain = Pattern(100, 5);
  for (const Aead& a : kAeads) {
    ByteString whole;
    ASSERT_EQ(RunAead(a, false, plain, {100}, whole), 0);
    // 100 bytes of ciphertext and a 16-byte tag.
    ASSERT_EQ(whole.Length(), 116);
    const Bytes sealed = ToBytes(whole);
    for (const auto& split : kSplits) {
      SCOPED_TRACE(::testing::Message() << a.name << " split " << ::testing::PrintToString(split));
      ByteString out, opened;
      // Both directions are run with the same split, and decryption always starts from the
      // one-call result, so an error in split encryption cannot hide behind a matching one in
      // decryption.
      ASSERT_EQ(RunAead(a, false, plain, split, out), 0);
      EXPECT_EQ(ToHex(ToBytes(out)), ToHex(sealed));
      ASSERT_EQ(RunAead(a, true, sealed, split, opened), 0);
      EXPECT_EQ(ToHex(ToBytes(opened)), ToHex(plain));
    }
  }
}

// Data units of 4096 and 512 bytes fed in pieces that cross unit boundaries mid-unit.
struct XtsCase {
  // The pieces must add up to `total`, and each is a multiple of 16. In the first case they end at
  // 1808, 15600, 20464 and 20480, so the second starts inside unit 0 and stops inside unit 3.
  int32_t unitLength;
  int32_t total;
  std::vector<int32_t> pieces;
};

const XtsCase kXtsCases[] = {
    {4096, 20480, {1808, 13792, 4864, 16}},
    {512, 1024, {16, 1008}},
    {512, 1536, {16, 496, 32, 480, 512}},
    {512, 1040, {512, 16, 512}},
};

ByteString RunXts(const XtsCase& c, bool decrypt, const Bytes& in, bool split) {
  SymmetricCipher cipher;
  // The unit length reaches the cipher only through this option string, and it must be there when
  // Init runs.
  const std::string options = "AESXTSDataUnitLength=" + std::to_string(c.unitLength);
  EXPECT_EQ(cipher.Init(kSymAES, kKey.data(), 64, nullptr, 0, decrypt ? 1 : 0, kModeXTS, 0,
                        options.c_str()),
            0);
  ByteString out;
  const std::vector<int32_t> pieces = split ? c.pieces : std::vector<int32_t>{c.total};
  int32_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Kept in a variable of its own because Encrypt may change the count; the check after the call
    // demands that the whole piece was taken.
    int32_t n = pieces[i];
    // The same method serves both directions here: the flag given to Init decides which one it is.
    EXPECT_EQ(cipher.Encrypt(in.data(), at, n, out, i + 1 == pieces.size()), 0);
    EXPECT_EQ(n, pieces[i]);
    at += n;
  }
  return out;
}

TEST(SplitCalls, XtsKeepsItsPlaceInTheDataUnitAcrossCalls) {
  for (const XtsCase& c : kXtsCases) {
    SCOPED_TRACE(::testing::Message()
                 << "unit " << c.unitLength << " pieces " << ::testing::PrintToString(c.pieces));
    const Bytes plain = Pattern(static_cast<size_t>(c.total), 3);
    const Bytes once = ToBytes(RunXts(c, false, plain, false));
    EXPECT_EQ(ToHex(ToBytes(RunXts(c, false, plain, true))), ToHex(once));
    EXPECT_EQ(ToHex(ToBytes(RunXts(c, true, once, true))), ToHex(plain));
  }
}

#ifndef _WIN32

// One line per case for tests/crypto/cipher/cipher_peer.py; the results in order.
std::vector<std::string> RunPeer(const std::vector<std::string>& lines) {
  const std::string dir = MakeTempDir("split-calls-peer");
  const std::string in = dir + "/cases.txt", out = dir + "/results.txt";
  {
    // Closed at the end of this block, before the peer reads the file.
    std::ofstream f(in);
    for (const std::string& line : lines) f << line << "\n";
  }
  const std::string cmd = "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
                          "/tests/crypto/cipher/cipher_peer.py " + in + " " + out;
  // A function that returns a value cannot use ASSERT, so a failed run is only recorded here and
  // the caller checks the number of results before using them.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::string> results;
  std::ifstream r(out);
  for (std::string line; std::getline(r, line);) results.push_back(line);
  EXPECT_EQ(results.size(), lines.size());
  return results;
}

TEST(SplitCalls, OneCallMatchesThePeer) {
  const Bytes plain = Pattern(100, 5);
  std::vector<std::string> lines;
  for (const Aead& a : kAeads) {
    // The key is cut to the 32 bytes that RunAead passes, or the two sides would encrypt under
    // different keys.
    lines.push_back(std::string(a.peer) + " " + ToHex(kKey.data(), 32) + " " + ToHex(kNonce) + " " +
                    ToHex(kAad) + " " + ToHex(plain));
  }
  // XTS: the peer takes one data unit per call, its tweak the unit number little-endian.
  for (const XtsCase& c : kXtsCases) {
    const Bytes data = Pattern(static_cast<size_t>(c.total), 3);
    // A total of 1040 with units of 512 gives three lines, of 512, 512 and 16 bytes, numbered 0 to
    // 2.
    for (int32_t at = 0, unit = 0; at < c.total; at += c.unitLength, ++unit) {
      Bytes tweak(16, 0);
      // One byte is enough for the unit number, since no case has more than five units.
      tweak[0] = static_cast<uint8_t>(unit);
      const int32_t n = std::min(c.unitLength, c.total - at);
      lines.push_back("xts " + ToHex(kKey) + " " + ToHex(tweak) + " - " +
                      ToHex(data.data() + at, static_cast<size_t>(n)));
    }
  }
  const std::vector<std::string> results = RunPeer(lines);
  ASSERT_EQ(results.size(), lines.size());
  // Walks the results in the order the lines were pushed: one for each AEAD, then one for each
  // data unit of each XTS case. Both loops below must keep that order.
  size_t next = 0;
  for (const Aead& a : kAeads) {
    SCOPED_TRACE(a.name);
    ByteString out;
    ASSERT_EQ(RunAead(a, false, plain, {10, 40, 50}, out), 0);
    EXPECT_EQ(ToHex(ToBytes(out)), results[next++]);
  }
  for (const XtsCase& c : kXtsCases) {
    SCOPED_TRACE(::testing::Message() << "XTS unit " << c.unitLength << " total " << c.total);
    std::string expected;
    // Joining the hex of the separate units gives the hex of the whole message, because each
    // result covers full bytes.
    for (int32_t at = 0; at < c.total; at += c.unitLength) expected += results[next++];
    const Bytes data = Pattern(static_cast<size_t>(c.total), 3);
    EXPECT_EQ(ToHex(ToBytes(RunXts(c, false, data, true))), expected);
  }
}

#endif

}  // namespace
}  // namespace tavrel::test::cipher
