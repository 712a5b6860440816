// The one-call AES routines, the GCM and XTS one-shots and the provider-driven AES blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "crypto/cipher/aes.h"
#include "crypto/cipher/aes_oneshot.h"
#include "crypto/cipher/aes_provider_blocks.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/gcm.h"
#include "crypto/cipher/xts.h"
#include "crypto/crypto_provider_results.h"
#include "crypto/provider_test_support.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

using test::Bytes;
using test::FromHex;
using test::ToHex;

// Each byte is the low eight bits of one generator draw, so a fixed seed repeats the same data in
// each run. An extra draw anywhere in a test shifts all the values drawn after it.
Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// guard_ is a member, so it is constructed before SetUp runs and destroyed only after the test
// body has ended.
class CipherOneShotTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureCryptoApis(); }
  test::SwitchesGuard guard_;
};

// `openssl enc` over data: the output bytes.
Bytes OpenSSL(const test::PeerDir& dir, const std::string& options, const Bytes& data) {
  {
    // The inner scope closes the stream, which flushes the file before the command below reads it.
    // Binary mode keeps 0x0A bytes from being translated on Windows.
    std::ofstream f(dir.Host("in.bin"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  // This process opens the files by their Host paths while the command line names them by their
  // Unix paths. The two file names are reused by each call, so calls sharing a directory must run
  // one after another.
  const std::string cmd =
      "openssl enc " + options + " -in " + dir.Unix("in.bin") + " -out " + dir.Unix("out.bin");
  // EXPECT is needed here because the ASSERT macros return without a value and so compile only in
  // void functions. After a failed command the function therefore still goes on to read out.bin.
  EXPECT_EQ(test::RunPeerCommand(cmd), 0) << cmd;
  std::string out;
  EXPECT_TRUE(test::ReadFile(dir.Host("out.bin"), out));
  return Bytes(out.begin(), out.end());
}

TEST_F(CipherOneShotTest, CFBEqualsOpenSSLAndDecryptsBack) {
  std::mt19937 rng(21);
  test::PeerDir dir(test::CurrentTestName());
  for (int32_t bits : {128, 192, 256}) {
    for (int n = 0; n < 4; ++n) {
      // Lengths run from 1 to 100, so most end inside a block. CFB needs no padding, and the
      // output stays as long as the input.
      const size_t length = 1 + rng() % 100;
      const Bytes key = Random(rng, static_cast<size_t>(bits / 8)), iv = Random(rng, 16);
      const Bytes data = Random(rng, length);
      Bytes buffer = data;
      // The buffer is encrypted in place. The iv is const, so the decryption below starts from the
      // same sixteen bytes.
      AESEncryptCFB(buffer.data(), static_cast<int32_t>(length), key.data(), bits, iv.data());
      EXPECT_EQ(ToHex(buffer), ToHex(OpenSSL(dir,
                                             "-aes-" + std::to_string(bits) + "-cfb -K " +
                                                 ToHex(key) + " -iv " + ToHex(iv),
                                             data)))
          << bits << " " << length;
      AESDecryptCFB(buffer.data(), static_cast<int32_t>(length), key.data(), bits, iv.data());
      EXPECT_EQ(ToHex(buffer), ToHex(data));
    }
  }
  // Key bits outside the three sizes and empty lengths do nothing.
  Bytes data(20, 0x42);
  // The key has 32 bytes, more than the 20 that 160 bits would need, so a routine that wrongly
  // accepted the size would show up as changed data. No result is looked at here; the untouched
  // buffer is the whole check.
  const Bytes key(32, 1), iv(16, 2);
  AESEncryptCFB(data.data(), 20, key.data(), 160, iv.data());
  AESEncryptCFB(data.data(), 0, key.data(), 128, iv.data());
  AESDecryptCFB(data.data(), -4, key.data(), 128, iv.data());
  EXPECT_EQ(data, Bytes(20, 0x42));
}

TEST_F(CipherOneShotTest, ECBPaddedEqualsOpenSSLAndRoundTrips) {
  std::mt19937 rng(3);
  test::PeerDir dir(test::CurrentTestName());
  const Bytes key = Random(rng, 16);
  for (size_t length : {0, 1, 15, 16, 20, 31, 32, 47}) {
    const Bytes data = Random(rng, length);
    Bytes buffer = data;
    // Padding adds 1 to 16 bytes, so sixteen spare bytes are enough for any length: 15 grows to
    // 16, and 16 grows to 32.
    buffer.resize(length + 16);
    int32_t n = static_cast<int32_t>(length);
    ASSERT_EQ(AESEncryptECBPadded(buffer.data(), n, key.data(), 128), 0);
    // n goes in as the plaintext length and comes back as the ciphertext length. For 20 bytes that
    // is (20 / 16 + 1) * 16 = 32; a whole number of blocks still gains one, so 32 becomes 48.
    EXPECT_EQ(n, static_cast<int32_t>((length / 16 + 1) * 16));
    buffer.resize(static_cast<size_t>(n));
    EXPECT_EQ(ToHex(buffer), ToHex(OpenSSL(dir, "-aes-128-ecb -K " + ToHex(key), data))) << length;
    ASSERT_EQ(AESDecryptECBPadded(buffer.data(), n, key.data(), 128), 0);
    EXPECT_EQ(n, static_cast<int32_t>(length));
    // Decryption has set n back to the plaintext length; cutting the buffer there leaves the
    // padding bytes out of the comparison.
    buffer.resize(length);
    EXPECT_EQ(ToHex(buffer), ToHex(data));
  }
  // 0 bytes give one block: the encryption of sixteen bytes 0x10.
  uint8_t empty[16];
  int32_t n = 0;
  // The array needs no initial value: with n at 0 there is no plaintext to read, and padding fills
  // the entire block.
  ASSERT_EQ(AESEncryptECBPadded(empty, n, key.data(), 128), 0);
  AESContext aes;
  ASSERT_EQ(aes.SetEncryptKey(key.data(), 16), 0);
  uint8_t sixteen[16];
  std::memset(sixteen, 0x10, 16);
  aes.EncryptBlock(sixteen, sixteen);
  EXPECT_EQ(n, 16);
  EXPECT_EQ(ToHex(empty, 16), ToHex(sixteen, 16));
}

// Lengths that are not a positive multiple of 16 and last bytes outside 1 to 16 are refused
// with the data and length as they were.
TEST_F(CipherOneShotTest, ECBPaddedDecryptionRefusals) {
  const Bytes key(16, 0x07);
  AESContext aes;
  ASSERT_EQ(aes.SetEncryptKey(key.data(), 16), 0);
  // -16 divides evenly by 16, so it is refused for its sign and not for its remainder.
  for (int32_t length : {0, 15, 17, -16}) {
    Bytes data(48, 0x33);
    int32_t n = length;
    EXPECT_EQ(AESDecryptECBPadded(data.data(), n, key.data(), 128), kCipherNotWholeBlocks);
    EXPECT_EQ(n, length);
    EXPECT_EQ(data, Bytes(48, 0x33));
  }
  for (int last : {0, 17, 0xFF}) {
    uint8_t plain[32] = {};
    plain[31] = static_cast<uint8_t>(last);
    Bytes data(32);
    // The blocks are encrypted without adding padding, so the last decrypted byte is exactly the
    // chosen value. 0 and 17 lie just outside the accepted range on either side.
    aes.EncryptBlocks(plain, data.data(), 2);
    const Bytes before = data;
    int32_t n = 32;
    EXPECT_EQ(AESDecryptECBPadded(data.data(), n, key.data(), 128), kCipherBadPadding) << last;
    EXPECT_EQ(n, 32);
    // The buffer must still hold the ciphertext after a refusal, so no decrypted block may be left
    // in it when the padding turns out to be bad.
    EXPECT_EQ(data, before);
  }
  Bytes data(32, 0);
  int32_t n = 16;
  // The length of 16 is acceptable to both calls, which leaves the key size as the reason for the
  // refusal.
  EXPECT_EQ(AESEncryptECBPadded(data.data(), n, key.data(), 100), kCipherBadKeySize);
  EXPECT_EQ(AESDecryptECBPadded(data.data(), n, key.data(), 64), kCipherBadKeySize);
  EXPECT_EQ(n, 16);
}

TEST_F(CipherOneShotTest, GCMMessagesOverWycheproof) {
  const test::Json root = test::ReadJsonVectors("wycheproof/testvectors_v1/aes_gcm_test.json");
  int checked = 0;
  for (const test::Json& group : root["testGroups"].items) {
    for (const test::Json& t : group["tests"].items) {
      SCOPED_TRACE(t["tcId"].text);
      const Bytes key = FromHex(t["key"].text), iv = FromHex(t["iv"].text);
      const Bytes aad = FromHex(t["aad"].text), msg = FromHex(t["msg"].text);
      const Bytes ct = FromHex(t["ct"].text), tag = FromHex(t["tag"].text);
      const bool valid = t["result"].text == "valid";
      const int32_t length = static_cast<int32_t>(msg.size());
      // The extra byte keeps out.data() pointing at real storage when the message is empty.
      Bytes out(msg.size() + 1), ourTag(16);
      GCMContext gcm;
      ASSERT_EQ(gcm.Init(key.data(), static_cast<int32_t>(key.size())), 0);
      // The tag length is passed in as the wanted size and read back afterwards, so the comparison
      // below covers just the bytes the call reports.
      int32_t tagLength = 16;
      const int enc = gcm.EncryptMessage(iv.data(), static_cast<int32_t>(iv.size()), aad.data(),
                                         static_cast<int32_t>(aad.size()), msg.data(), length,
                                         out.data(), ourTag.data(), tagLength);
      if (valid) {
        ASSERT_EQ(enc, 0);
        EXPECT_EQ(ToHex(out.data(), msg.size()), ToHex(ct));
        EXPECT_EQ(ToHex(ourTag.data(), static_cast<size_t>(tagLength)), ToHex(tag));
      }
      ASSERT_EQ(gcm.Init(key.data(), static_cast<int32_t>(key.size())), 0);
      // The byte 0xEE after the ciphertext length is a guard: it must survive the decryption.
      Bytes plain(ct.size() + 1, 0xEE);
      const int dec = gcm.DecryptMessage(iv.data(), static_cast<int32_t>(iv.size()), aad.data(),
                                         static_cast<int32_t>(aad.size()), ct.data(),
                                         static_cast<int32_t>(ct.size()), tag.data(),
                                         static_cast<int32_t>(tag.size()), plain.data());
      if (valid) {
        EXPECT_EQ(dec, 0);
        EXPECT_EQ(ToHex(plain.data(), ct.size()), ToHex(msg));
      } else {
        EXPECT_NE(dec, 0);
        // An invalid vector may also be refused with another code, for which the output is not
        // examined. After a tag mismatch the output must be zeros up to the ciphertext length: a
        // 16-byte ciphertext leaves sixteen zeros and then the guard.
        if (dec == kCipherTagMismatch) {
          EXPECT_EQ(plain, [&] {
            Bytes zeroed(ct.size(), 0);
            zeroed.push_back(0xEE);
            return zeroed;
          }());
        }
      }
      ++checked;
    }
  }
  // The lower bound catches a vector file that yields few or no cases, where the loops would
  // otherwise pass without testing anything.
  EXPECT_GT(checked, 200);
}

TEST_F(CipherOneShotTest, GCMMessageTamperingAndPhases) {
  const Bytes key(16, 0x10), iv(12, 0x20), aad = {1, 2, 3}, msg(40, 0x5A);
  GCMContext gcm;
  ASSERT_EQ(gcm.Init(key.data(), 16), 0);
  Bytes ct(40), tag(16);
  // 20 is more than a GCM tag can hold; the call succeeds and lowers the value to 16.
  int32_t tagLength = 20;
  ASSERT_EQ(gcm.EncryptMessage(iv.data(), 12, aad.data(), 3, msg.data(), 40, ct.data(), tag.data(),
                               tagLength),
            0);
  EXPECT_EQ(tagLength, 16);
  // A finished context refuses the next message until Init.
  EXPECT_EQ(gcm.EncryptMessage(iv.data(), 12, aad.data(), 3, msg.data(), 40, ct.data(), tag.data(),
                               tagLength),
            kCipherWrongPhase);
  // The first round flips one bit of ciphertext byte 17, in the second block, and the second round
  // flips one of tag byte 5. Both must give the same code and a fully zeroed output.
  for (int which = 0; which < 2; ++which) {
    Bytes badCt = ct, badTag = tag;
    (which ? badTag[5] : badCt[17]) ^= 1;
    ASSERT_EQ(gcm.Init(key.data(), 16), 0);
    Bytes plain(40, 0xEE);
    EXPECT_EQ(gcm.DecryptMessage(iv.data(), 12, aad.data(), 3, badCt.data(), 40, badTag.data(), 16,
                                 plain.data()),
              kCipherTagMismatch);
    EXPECT_EQ(plain, Bytes(40, 0));
  }
  // An empty plaintext checks the tag alone; a tag of no bytes is refused.
  ASSERT_EQ(gcm.Init(key.data(), 16), 0);
  tagLength = 16;
  // This overwrites tag with the one for the empty message, which the two decryptions that follow
  // depend on.
  ASSERT_EQ(
      gcm.EncryptMessage(iv.data(), 12, aad.data(), 3, nullptr, 0, nullptr, tag.data(), tagLength),
      0);
  ASSERT_EQ(gcm.Init(key.data(), 16), 0);
  EXPECT_EQ(gcm.DecryptMessage(iv.data(), 12, aad.data(), 3, nullptr, 0, tag.data(), 16, nullptr),
            0);
  tag[0] ^= 0x80;
  ASSERT_EQ(gcm.Init(key.data(), 16), 0);
  EXPECT_EQ(gcm.DecryptMessage(iv.data(), 12, aad.data(), 3, nullptr, 0, tag.data(), 16, nullptr),
            kCipherTagMismatch);
  ASSERT_EQ(gcm.Init(key.data(), 16), 0);
  Bytes plain(40, 0xEE);
  // The tag length is refused before any output is written, so plain keeps its 0xEE bytes. A tag
  // mismatch differs in that it zeroes the output.
  EXPECT_EQ(
      gcm.DecryptMessage(iv.data(), 12, aad.data(), 3, ct.data(), 40, tag.data(), 0, plain.data()),
      kCipherBadTagLength);
  EXPECT_EQ(plain, Bytes(40, 0xEE));
}

uint64_t LittleEndian(const Bytes& b) {
  uint64_t v = 0;
  // Going from the last byte down leaves b[0] in the lowest eight bits: {0x01, 0x02} gives 0x0201,
  // which is 513. An empty input gives 0, and more than eight bytes would push the highest ones
  // out.
  for (size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
  return v;
}

TEST_F(CipherOneShotTest, XTSDataUnitsOverWycheproofAndNIST) {
  int checked = 0;
  const test::Json root = test::ReadJsonVectors("wycheproof/testvectors_v1/aes_xts_test.json");
  for (const test::Json& group : root["testGroups"].items) {
    for (const test::Json& t : group["tests"].items) {
      SCOPED_TRACE(t["tcId"].text);
      const Bytes key = FromHex(t["key"].text), iv = FromHex(t["iv"].text);
      const Bytes msg = FromHex(t["msg"].text), ct = FromHex(t["ct"].text);
      if (iv.size() > 8) continue;  // a data-unit number is 64 bits
      const uint64_t unit = LittleEndian(iv);
      XTSContext xts;
      // The context is initialised for encryption, yet it serves DecryptDataUnit below as well.
      ASSERT_EQ(xts.Init(key.data(), static_cast<int32_t>(key.size()), true), 0);
      // The vectors differ in length, so the data-unit length is set to the size of each message
      // before it is processed.
      xts.SetDataUnitLength(static_cast<int32_t>(msg.size()));
      Bytes buffer = msg;
      const int32_t n = static_cast<int32_t>(msg.size());
      // The unit number travels as two 32-bit halves: 0x100000005 becomes low 5 and high 1.
      const uint32_t low = static_cast<uint32_t>(unit), high = static_cast<uint32_t>(unit >> 32);
      ASSERT_EQ(xts.EncryptDataUnit(buffer.data(), n, low, high), 0);
      EXPECT_EQ(ToHex(buffer), ToHex(ct));
      ASSERT_EQ(xts.DecryptDataUnit(buffer.data(), n, low, high), 0);
      EXPECT_EQ(ToHex(buffer), ToHex(msg));
      ++checked;
    }
  }
  for (const char* file : {"XTSGenAES128.rsp", "XTSGenAES256.rsp"}) {
    for (auto& r :
         test::ReadRsp(std::string("pyca-vectors/ciphers/AES/XTS/tweak-dataunitseqno/") + file)) {
      // DataUnitLen counts bits, and the calls take whole bytes. A record of 130 bits is skipped
      // because 130 % 8 is 2, while one of 256 bits runs as 32 bytes. Records without a plaintext
      // are skipped too.
      if (!r.count("PT") || std::stoi(r["DataUnitLen"]) % 8) continue;
      SCOPED_TRACE(r["COUNT"]);
      const Bytes key = FromHex(r["Key"]), pt = FromHex(r["PT"]), ct = FromHex(r["CT"]);
      // Only the presence of the ENCRYPT entry decides the direction; its value is not read.
      const bool encrypt = r.count("ENCRYPT") > 0;
      const uint64_t unit = std::stoull(r["DataUnitSeqNumber"]);
      XTSContext xts;
      ASSERT_EQ(xts.Init(key.data(), static_cast<int32_t>(key.size()), encrypt), 0);
      Bytes buffer = encrypt ? pt : ct;
      const int32_t n = static_cast<int32_t>(buffer.size());
      const uint32_t low = static_cast<uint32_t>(unit), high = static_cast<uint32_t>(unit >> 32);
      ASSERT_EQ(encrypt ? xts.EncryptDataUnit(buffer.data(), n, low, high)
                        : xts.DecryptDataUnit(buffer.data(), n, low, high),
                0);
      EXPECT_EQ(ToHex(buffer), ToHex(encrypt ? ct : pt));
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
  // 15 bytes are refused and left; 17 bytes take ciphertext stealing and come back.
  const Bytes key(32, 0x31);
  XTSContext xts;
  ASSERT_EQ(xts.Init(key.data(), 32, true), 0);
  Bytes short15(15, 0x44);
  // Ciphertext stealing needs at least one full block to borrow from, so anything under 16 bytes
  // has no valid result.
  EXPECT_EQ(xts.EncryptDataUnit(short15.data(), 15, 9, 0), kCipherNotWholeBlocks);
  EXPECT_EQ(short15, Bytes(15, 0x44));
  Bytes odd(17, 0x55);
  // 17 bytes are one block and one stolen-into byte. Decryption must be given the same unit
  // number, low 9 and high 1, to bring the data back.
  ASSERT_EQ(xts.EncryptDataUnit(odd.data(), 17, 9, 1), 0);
  EXPECT_NE(odd, Bytes(17, 0x55));
  ASSERT_EQ(xts.DecryptDataUnit(odd.data(), 17, 9, 1), 0);
  EXPECT_EQ(odd, Bytes(17, 0x55));
}

TEST_F(CipherOneShotTest, CounterKeystreamEqualsAESOfLittleEndianCounters) {
  AESCounterKeystream stream;
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f");
  ASSERT_EQ(stream.key.Assign(key.data(), 16), 0);
  const Bytes start = FromHex("ffff00aa000000000000000000000000");
  std::memcpy(stream.counter, start.data(), 16);
  test::PeerDir dir(test::CurrentTestName());
  const std::vector<std::string> blocks = test::PeerLines(
      dir, "/usr/bin/python3 " + std::string(TAVREL_SOURCE_DIR) +
               "/tests/crypto/cipher/counter_peer.py " + ToHex(key) + " " + ToHex(start) + " 5");
  ASSERT_EQ(blocks.size(), 5u);
  uint8_t out[16];
  // The block is made from the counter as it stands and the counter moves on afterwards, so the
  // first output belongs to the start value itself.
  ASSERT_EQ(stream.NextBlock(out), 0);
  EXPECT_EQ(ToHex(out, 16), blocks[0]);
  // FF FF 00 became 00 00 01, the following bytes unchanged.
  EXPECT_EQ(ToHex(stream.counter, 16), "000001aa000000000000000000000000");
  // 20 bytes take two counter values, the unused rest is dropped; the next call takes the fourth.
  Bytes buffer(24, 0);
  // Offset 2 and length 20 cover bytes 2 to 21. The buffer is zero, so the XOR leaves the bare
  // keystream: one whole block at 2, then the first four bytes of the next at 18. Bytes 0, 1, 22
  // and 23 must stay zero.
  ASSERT_EQ(stream.Apply(buffer.data(), 2, 20), 0);
  EXPECT_EQ(ToHex(buffer.data() + 2, 16), blocks[1]);
  EXPECT_EQ(ToHex(buffer.data() + 18, 4), blocks[2].substr(0, 8));
  EXPECT_EQ(ToHex(buffer.data(), 2) + ToHex(buffer.data() + 22, 2), "00000000");
  Bytes next(16, 0);
  ASSERT_EQ(stream.Apply(next.data(), 0, 16), 0);
  EXPECT_EQ(ToHex(next), blocks[3]);
  // All bytes FF wrap to zero.
  std::memset(stream.counter, 0xFF, 16);
  stream.IncrementCounter();
  EXPECT_EQ(ToHex(stream.counter, 16), std::string(32, '0'));
}

TEST_F(CipherOneShotTest, CBCDecryptorEqualsOpenSSL) {
  std::mt19937 rng(12);
  // 28 bytes need four bytes of padding to fill two blocks, hence the 32 ciphertext bytes and the
  // 04 values expected below.
  const Bytes key = Random(rng, 16), iv = Random(rng, 16), plain = Random(rng, 28);
  test::PeerDir dir(test::CurrentTestName());
  const std::string options = "-aes-128-cbc -K " + ToHex(key) + " -iv " + ToHex(iv);
  const Bytes ct = OpenSSL(dir, options, plain);
  ASSERT_EQ(ct.size(), 32u);
  EXPECT_EQ(ToHex(OpenSSL(dir, options + " -d", ct)), ToHex(plain));

  AESCBCDecryptor decryptor;
  ASSERT_EQ(decryptor.key.Assign(key.data(), 16), 0);
  ASSERT_EQ(decryptor.chainingValue.Assign(iv.data(), 16), 0);
  // The earlier content shows that the result replaces the string instead of being appended to it.
  ByteString out("old");
  ASSERT_EQ(decryptor.DecryptToString(ct.data(), 32, out), 0);
  EXPECT_EQ(ToHex(out), ToHex(plain));

  // The blocks with their padding; 40 bytes decrypt 32.
  Bytes withTail = ct;
  withTail.resize(40, 0x99);
  for (int32_t length : {32, 40}) {
    // Decrypting moves the chaining value on to the last ciphertext block, so it has to be set
    // back to the iv before the same message is decrypted again.
    ASSERT_EQ(decryptor.chainingValue.Assign(iv.data(), 16), 0);
    Bytes blocks(40, 0xEE);
    int32_t written = -1;
    ASSERT_EQ(decryptor.DecryptBlocks(withTail.data(), length, blocks.data(), written), 0);
    EXPECT_EQ(written, 32);
    EXPECT_EQ(ToHex(blocks.data(), 28), ToHex(plain));
    EXPECT_EQ(ToHex(blocks.data() + 28, 4), "04040404");
    EXPECT_EQ(ToHex(blocks.data() + 32, 8), std::string(16, 'e'));
  }
  // Consecutive calls continue one CBC stream; the chaining value is the last ciphertext block.
  ASSERT_EQ(decryptor.chainingValue.Assign(iv.data(), 16), 0);
  uint8_t first[16], second[16];
  std::memcpy(first, ct.data(), 16);
  std::memcpy(second, ct.data() + 16, 16);
  decryptor.DecryptChainedBlock(first);
  // The return value is the number of plaintext bytes in the block once its padding is taken off:
  // 16 - 4 = 12. The first block's value is not checked, since its last byte is random data and
  // not padding.
  EXPECT_EQ(decryptor.DecryptChainedBlock(second), 12);
  EXPECT_EQ(ToHex(decryptor.chainingValue), ToHex(ct.data() + 16, 16));
}

TEST_F(CipherOneShotTest, CBCDecryptorRefusesBadPaddingAndFailingBlocks) {
  std::mt19937 rng(13);
  const Bytes key = Random(rng, 16), iv = Random(rng, 16);
  AESContext aes;
  ASSERT_EQ(aes.SetEncryptKey(key.data(), 16), 0);
  for (int last : {0, 17, 0xFF}) {
    uint8_t block[32] = {};
    block[31] = static_cast<uint8_t>(last);
    uint8_t chain[16];
    // Encryption works on a copy of the iv, and the decryptor below starts from the original.
    std::memcpy(chain, iv.data(), 16);
    aes.EncryptCbc(chain, block, block, 2);
    AESCBCDecryptor decryptor;
    decryptor.key.Assign(key.data(), 16);
    decryptor.chainingValue.Assign(iv.data(), 16);
    ByteString out("old");
    EXPECT_EQ(decryptor.DecryptToString(block, 32, out), kCipherBadPadding) << last;
    EXPECT_EQ(out.Length(), 0);
  }
  // A 17-byte key: every operation returns the provider's code and changes nothing.
  const int expected = test::CNGLoaded() ? int{kProviderCNGBadKeyLength} : int{kCipherBadKeySize};
  const Bytes badKey(17, 0x01);
  AESCounterKeystream stream;
  stream.key.Assign(badKey.data(), 17);
  std::memset(stream.counter, 0x77, 16);
  Bytes buffer(40, 0x66);
  EXPECT_EQ(stream.Apply(buffer.data(), 0, 40), expected);
  EXPECT_EQ(buffer, Bytes(40, 0x66));
  // A failed call must not use up a counter value, or later output would no longer line up with
  // the stream.
  EXPECT_EQ(ToHex(stream.counter, 16), std::string(32, '7'));

  AESCBCDecryptor decryptor;
  decryptor.key.Assign(badKey.data(), 17);
  decryptor.chainingValue.Assign(iv.data(), 16);
  const Bytes ct(32, 0x12);
  Bytes out(32, 0x66);
  // Starting from -1 shows that the failing call itself sets the count to 0.
  int32_t written = -1;
  EXPECT_EQ(decryptor.DecryptBlocks(ct.data(), 32, out.data(), written), expected);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(out, Bytes(32, 0x66));
  ByteString text("old");
  EXPECT_EQ(decryptor.DecryptToString(ct.data(), 32, text), expected);
  EXPECT_EQ(text.Length(), 0);
  EXPECT_EQ(ToHex(decryptor.chainingValue), ToHex(iv));
  uint8_t block[16];
  std::memset(block, 0x12, 16);
  // The same int carries either a byte count or an error code, so a caller has to tell them apart
  // before using it as a length.
  EXPECT_EQ(decryptor.DecryptChainedBlock(block), expected);
  EXPECT_EQ(Bytes(block, block + 16), Bytes(16, 0x12));
}

}  // namespace
}  // namespace tavrel
