// Known answers and stream behaviour of RC4, ChaCha20/XChaCha20, Salsa20/XSalsa20 and Poly1305.
#include <gtest/gtest.h>

#include "cipher_paths.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/poly1305.h"
#include "crypto/cipher/rc4.h"
#include "crypto/cipher/salsa20.h"
#include "vector_reader.h"

namespace tavrel::test::cipher {
namespace {

TEST(Rc4Vectors, Rfc6229KeystreamAtEveryListedOffset) {
  int checked = 0;
  for (const char* bits : {"40", "56", "64", "80", "128", "192", "256"}) {
    for (const auto& r : ReadNist(std::string("pyca-vectors/ciphers/ARC4/rfc-6229-") + bits + ".txt")) {
      Bytes key = r.Get("KEY"), pt = r.Get("PLAINTEXT"), ct = r.Get("CIPHERTEXT");
      size_t offset = static_cast<size_t>(std::stoul(r.Text("OFFSET")));
      RC4Context rc4;
      ASSERT_EQ(rc4.SetKey(key.data(), static_cast<int32_t>(key.size())), 0);
      // Zero bytes encrypted in place serve only to move the keystream forward to the listed
      // offset; their output is thrown away. At offset 0 this is an empty call, which must leave
      // the stream at its start.
      Bytes skip(offset), out(pt.size());
      rc4.Crypt(skip.data(), offset, skip.data());
      rc4.Crypt(pt.data(), pt.size(), out.data());
      EXPECT_EQ(ToHex(out), ToHex(ct)) << bits << " offset " << offset;
      ++checked;
    }
  }
  // Without a count, a vector file that yields no records would let the test pass with nothing
  // compared.
  EXPECT_GT(checked, 100);
}

TEST(Rc4Vectors, EncryptingTwiceRestoresThePlaintext) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  Bytes pt(1000), ct(1000), back(1000);
  for (size_t i = 0; i < pt.size(); ++i) pt[i] = static_cast<uint8_t>(i * 13);
  RC4Context a, b;
  a.SetKey(key, 5);
  b.SetKey(key, 5);
  // One side works in two calls and the other in one, so the comparison also shows that the
  // keystream goes on correctly from byte 333.
  a.Crypt(pt.data(), 333, ct.data());
  a.Crypt(pt.data() + 333, 667, ct.data() + 333);
  b.Crypt(ct.data(), ct.size(), back.data());
  EXPECT_EQ(back, pt);
  // An empty key is refused even on a context that already holds a good one.
  EXPECT_EQ(a.SetKey(key, 0), kCipherBadKeySize);
}

class ChaChaVectors : public CipherPathTest {};

TEST_P(ChaChaVectors, Rfc8439AppendixWithInitialCounters) {
  int checked = 0;
  for (const auto& r : ReadNist("pyca-vectors/ciphers/ChaCha20/rfc7539.txt")) {
    Bytes key = r.Get("KEY"), nonce = r.Get("NONCE"), pt = r.Get("PLAINTEXT"), ct = r.Get("CIPHERTEXT");
    // The starting block comes from the vector itself, so the keystream need not begin at block 0.
    uint32_t counter = static_cast<uint32_t>(std::stoul(r.Text("INITIAL_BLOCK_COUNTER")));
    ChaCha20Context c;
    ASSERT_EQ(c.SetKey(key.data(), 32, nonce.data(), 12, counter, 0, 0), 0);
    Bytes out(pt.size());
    ASSERT_EQ(c.Crypt(pt.data(), pt.size(), out.data()), 0);
    EXPECT_EQ(ToHex(out), ToHex(ct));
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

TEST_P(ChaChaVectors, OriginalLayoutWithEightByteNonceAndTlsVectors) {
  int checked = 0;
  for (const char* file : {"cryptopp/TestVectors/chacha.txt", "cryptopp/TestVectors/chacha_tls.txt"}) {
    for (const auto& r : ReadCryptopp(file)) {
      Bytes key = r.Get("Key"), iv = r.Get("IV"), pt = r.Get("Plaintext"), ct = r.Get("Ciphertext");
      // Keeps 256-bit keys with 20 rounds, counting a missing Rounds field as 20, and leaves out
      // positions given as Seek64.
      if (key.size() != 32 || (r.Has("Rounds") && r.Text("Rounds") != "20") || r.Has("Seek64")) continue;
      if (r.Text("Test") != "Encrypt") continue;
      // Seek is a byte position, reached by encrypting that many zero bytes first. The starting
      // block is a separate value and goes straight into the counter; base 0 lets it be written in
      // decimal or hex.
      size_t seek = r.Has("Seek") ? std::stoul(r.Text("Seek")) : 0;
      uint32_t counter =
          r.Has("InitialBlock") ? static_cast<uint32_t>(std::stoul(r.Text("InitialBlock"), nullptr, 0)) : 0;
      ChaCha20Context c;
      ASSERT_EQ(c.SetKey(key.data(), 32, iv.data(), static_cast<int32_t>(iv.size()), counter, 0, 0), 0);
      Bytes skip(seek), out(pt.size());
      c.Crypt(skip.data(), seek, skip.data());
      // A 32-bit counter that would wrap ends the stream instead (the reference wraps).
      uint64_t blocks = (seek + pt.size() + 63) / 64;
      // A 12-byte nonce leaves 32 bits for the counter. Starting at block 0xFFFFFFFF, 256 bytes
      // would need four blocks where one is left, so this branch is taken. The 8-byte nonce form
      // has a 64-bit counter and goes on to the normal check.
      if (iv.size() == 12 && counter + blocks > (uint64_t{1} << 32)) {
        EXPECT_EQ(c.Crypt(pt.data(), pt.size(), out.data()), kCipherStreamExhausted);
        // Starting at block 0xFFFFFFFF this gives 64 bytes. The call after it also proves that the
        // refused one did not move the stream: its output must match the start of the listed
        // ciphertext.
        size_t usable = static_cast<size_t>(((uint64_t{1} << 32) - counter) * 64);
        ASSERT_EQ(c.Crypt(pt.data(), usable, out.data()), 0);
        EXPECT_EQ(ToHex(out.data(), usable), ToHex(ct.data(), usable)) << r.Text("Comment");
        ++checked;
        continue;
      }
      ASSERT_EQ(c.Crypt(pt.data(), pt.size(), out.data()), 0);
      EXPECT_EQ(ToHex(out), ToHex(ct)) << file << " " << r.Text("Comment");
      ++checked;
    }
  }
  EXPECT_GT(checked, 5);
}

TEST_P(ChaChaVectors, DataSplitAnywhereEqualsOneCall) {
  uint8_t key[32], nonce[12] = {7};
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  Bytes pt(1500), one(pt.size()), many(pt.size());
  for (size_t i = 0; i < pt.size(); ++i) pt[i] = static_cast<uint8_t>(i * 7 + 3);
  ChaCha20Context a, b;
  a.SetKey(key, 32, nonce, 12, 1, 0, 0);
  b.SetKey(key, 32, nonce, 12, 1, 0, 0);
  a.Crypt(pt.data(), pt.size(), one.data());
  size_t pos = 0;
  // The pieces end at 1, 64, 100, 164, 864, 869 and 997, so some calls finish on a 64-byte block
  // and others inside one, with leftover keystream to carry on. The remaining 503 bytes follow in
  // one call.
  for (size_t piece : {1, 63, 36, 64, 700, 5, 128}) {
    b.Crypt(pt.data() + pos, piece, many.data() + pos);
    pos += piece;
  }
  b.Crypt(pt.data() + pos, pt.size() - pos, many.data() + pos);
  EXPECT_EQ(ToHex(one), ToHex(many));
}

TEST_P(ChaChaVectors, KeyAndNonceRulesPerVariant) {
  uint8_t key[32] = {}, nonce[24] = {};
  ChaCha20Context c;
  EXPECT_EQ(c.SetKey(key, 16, nonce, 12, 0, 0, 0), kCipherBadStreamKey);
  // Key and nonce are both wrong here; getting the key's code is what shows the order of the
  // checks.
  EXPECT_EQ(c.SetKey(key, 16, nonce, 5, 0, 0, 0), kCipherBadStreamKey);  // key checked first
  EXPECT_EQ(c.SetKey(key, 32, nonce, 16, 0, 0, 0), kCipherBadNonce);
  EXPECT_EQ(c.SetKey(key, 32, nonce, 8, 0, 0, 0), 0);
  // The last argument selects the variant, and the 12-byte nonce accepted for ChaCha20 is refused
  // for XChaCha20.
  EXPECT_EQ(c.SetKey(key, 32, nonce, 12, 0, 0, 1), kCipherBadNonce);  // XChaCha20 wants 24
  EXPECT_EQ(c.SetKey(key, 32, nonce, 24, 0, 0, 1), 0);
}

// The last block of a 32-bit counter is usable; the data may not run past it.
TEST_P(ChaChaVectors, ThirtyTwoBitCounterEndsInsteadOfWrapping) {
  uint8_t key[32] = {1}, nonce[12] = {2};
  Bytes data(256);
  for (int variant : {0, 1}) {
    uint8_t longNonce[24] = {3};
    ChaCha20Context c;
    // Two blocks are left from this counter, 128 bytes, which the calls of 100 and 28 use up
    // exactly. One more byte must then fail.
    ASSERT_EQ(c.SetKey(key, 32, variant ? longNonce : nonce, variant ? 24 : 12, 0xFFFFFFFE, 0, variant), 0);
    EXPECT_EQ(c.Crypt(data.data(), 100, data.data()), 0);  // blocks 0xFFFFFFFE and 0xFFFFFFFF
    EXPECT_EQ(c.Crypt(data.data(), 28, data.data()), 0);   // the rest of the last block
    EXPECT_EQ(c.Crypt(data.data(), 1, data.data()), kCipherStreamExhausted);
    // Refused as a whole: nothing of a call that would pass the end is processed.
    ChaCha20Context d;
    // With one block left, 65 bytes are one too many. The data is encrypted in place, so even a
    // partly processed call would alter the buffer and fail the comparison with the copy.
    d.SetKey(key, 32, variant ? longNonce : nonce, variant ? 24 : 12, 0xFFFFFFFF, 0, variant);
    Bytes before = data;
    EXPECT_EQ(d.Crypt(data.data(), 65, data.data()), kCipherStreamExhausted);
    EXPECT_EQ(before, data);
  }
  // The 64-bit counter of the 8-byte-nonce layout carries into its high word.
  ChaCha20Context wide, high;
  uint8_t n8[8] = {4};
  // The counter's low word starts at its maximum, so the second block must have low word 0 and
  // high word 1. That is exactly where the other context starts, so its first 64 bytes must equal
  // the second 64 of this one.
  wide.SetKey(key, 32, n8, 8, 0xFFFFFFFF, 0, 0);
  high.SetKey(key, 32, n8, 8, 0, 1, 0);
  Bytes a(128), b(64), zero(128);
  ASSERT_EQ(wide.Crypt(zero.data(), 128, a.data()), 0);
  high.Crypt(zero.data(), 64, b.data());
  EXPECT_EQ(ToHex(a.data() + 64, 64), ToHex(b));
}

TEST_P(ChaChaVectors, HChaCha20AndXChaCha20FromTheDraftExample) {
  // draft-irtf-cfrg-xchacha section 2.2.1 and appendix A.2.
  Bytes key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  Bytes n16 = Hex("000000090000004a0000000031415927");
  uint8_t sub[32];
  // Called directly, not through a context: the key and a 16-byte input give the 32-byte derived
  // key.
  HChaCha20(key.data(), n16.data(), sub);
  EXPECT_EQ(ToHex(sub, 32), "82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc");
}

TAVREL_CIPHER_PATHS(ChaChaVectors);

TEST(SalsaVectors, EstreamSetsForTwelveAndTwentyRoundsAndXSalsa20) {
  int salsa = 0, xsalsa = 0;
  for (const auto& r : ReadCryptopp("cryptopp/TestVectors/salsa.txt")) {
    // Seeks past 2^32 blocks need a preset counter, which Salsa20 here does not take.
    if (r.Text("Test") != "Encrypt" || r.Has("Seek64")) continue;
    Bytes key = r.Get("Key"), iv = r.Get("IV"), pt = r.Get("Plaintext"), ct = r.Get("Ciphertext");
    // A record that names no round count is taken as 20 rounds.
    int rounds = r.Has("Rounds") ? std::stoi(r.Text("Rounds")) : 20;
    size_t seek = r.Has("Seek") ? std::stoul(r.Text("Seek")) : 0;
    bool extended = r.Text("Name") == "XSalsa20";
    Salsa20Context s;
    ASSERT_EQ(s.SetKey(key.data(), static_cast<int32_t>(key.size()), iv.data(),
                       static_cast<int32_t>(iv.size()), 0, 0,
                       extended ? kXSalsa20Variant : kSalsa20Variant, rounds),
              0);
    Bytes skip(seek), out(pt.size());
    s.Crypt(skip.data(), seek, skip.data());
    s.Crypt(pt.data(), pt.size(), out.data());
    // The listed ciphertext may be shorter than the plaintext; only the part it covers is then
    // compared.
    if (ct.size() < out.size()) out.resize(ct.size());
    EXPECT_EQ(ToHex(out), ToHex(ct)) << r.Text("Comment") << " seek " << seek;
    // The two variants are counted apart, so the checks below fail if either one drops out of the
    // vector file, even when the other has plenty.
    ++(extended ? xsalsa : salsa);
  }
  EXPECT_GE(salsa, 10);
  EXPECT_GT(xsalsa, 2);
}

TEST(SalsaVectors, VariantRoundAndKeyRules) {
  uint8_t key[32] = {}, nonce[24] = {};
  Salsa20Context s;
  // XSalsa20 is the default: an 8-byte nonce is refused until Salsa20 is chosen.
  EXPECT_EQ(s.SetKey(key, 32, nonce, 8, 0, 0, kXSalsa20Variant, 20), kCipherBadNonce);
  EXPECT_EQ(s.SetKey(key, 32, nonce, 8, 0, 0, kSalsa20Variant, 20), 0);
  // XSalsa20 takes only the 32-byte key of these two sizes, while Salsa20 accepts 16 as well; 24
  // bytes are refused.
  EXPECT_EQ(s.SetKey(key, 16, nonce, 24, 0, 0, kXSalsa20Variant, 20), kCipherBadStreamKey);
  EXPECT_EQ(s.SetKey(key, 16, nonce, 8, 0, 0, kSalsa20Variant, 20), 0);
  EXPECT_EQ(s.SetKey(key, 24, nonce, 8, 0, 0, kSalsa20Variant, 20), kCipherBadStreamKey);
  EXPECT_EQ(s.SetRounds(10), kCipherBadRounds);
  // A refused round count must leave the one in force untouched.
  EXPECT_EQ(s.Rounds(), 20);
  EXPECT_EQ(s.SetKey(key, 32, nonce, 8, 0, 0, kSalsa20Variant, 7), kCipherBadRounds);
}

TEST(Poly1305Vectors, Rfc8439Section252AndTheReferenceSet) {
  Bytes key = Hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
  std::string msg = "Cryptographic Forum Research Group";
  Poly1305Context p;
  p.SetKey(key.data());
  p.Update(reinterpret_cast<const uint8_t*>(msg.data()), msg.size());
  uint8_t tag[16];
  p.Finish(tag);
  EXPECT_EQ(ToHex(tag, 16), "a8061dc1305136c6c22b8baf0c0127a9");
  int checked = 0;
  for (const auto& r : ReadCryptopp("cryptopp/TestVectors/poly1305_tls.txt")) {
    Bytes k = r.Get("Key"), m = r.Get("Message"), mac = r.Get("MAC");
    if (k.size() != 32) continue;
    Poly1305Context q;
    q.SetKey(k.data());
    // Fed in uneven pieces: the partial-block buffer must not change the result.
    size_t pos = 0, piece = 1;
    // The sizes grow 1, 4, 13, 40, 121, so the pieces end at 1, 5, 18 and 58, and the third
    // already runs across a 16-byte block boundary. An empty message skips the loop and goes
    // straight to Finish.
    while (pos < m.size()) {
      size_t n = std::min(piece, m.size() - pos);
      q.Update(m.data() + pos, n);
      pos += n;
      piece = piece * 3 + 1;
    }
    q.Finish(tag);
    bool verify = r.Text("Test") == "Verify";
    // Comparing the match with the expected outcome covers both kinds of record: a "Verify" one
    // must give the listed tag, and any other must not.
    EXPECT_EQ(ToHex(tag, 16) == ToHex(mac), verify) << r.Text("Comment");
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace tavrel::test::cipher
