// Block modes, paddings, ciphertext stealing and XTS: the edge cases of each and the public sets.
#include <gtest/gtest.h>

#include <random>

#include "cipher_paths.h"
#include "cipher_test_util.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/block_padding.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/xts.h"

namespace tavrel::test::cipher {
namespace {

// The direction and mode go into SetKey along with the key, so a context serves only the use it
// was made for, and tests that do both directions build two. EXPECT_EQ is used because gtest's
// ASSERT macros need a function that returns void.
AESContext MakeAes(const Bytes& key, bool encrypting, int mode) {
  AESContext aes;
  EXPECT_EQ(aes.SetKey(key.data(), static_cast<int32_t>(key.size()), encrypting, mode), 0);
  return aes;
}

// 16 bytes select AES-128. The IV below is one AES block, as the chaining modes need.
const Bytes kKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes kIv = Hex("000102030405060708090a0b0c0d0e0f");

// One Final call (with padding) in the given direction.
int FinalOnce(int mode, int padding, bool enc, const Bytes& in, Bytes& out, const Bytes& iv = kIv) {
  // Key schedule and mode state are new on each call, so a run starts from the IV and nothing
  // carries over from an earlier case.
  AESContext aes = MakeAes(kKey, enc, mode);
  BlockModeState st;
  st.Reset(iv.data(), static_cast<int32_t>(iv.size()), 16);
  // The third setting is the feedback size in bits. It matters to CFB and OFB, where 8 selects
  // byte-wise feedback, and the other modes here pass 0.
  BlockModeSettings s{mode, padding, 0, enc};
  ByteString o;
  int rc = st.Final(aes, s, in.data(), static_cast<int32_t>(in.size()), o);
  // The output is copied before the code is returned, on failure too, so a caller can check that a
  // refused call wrote nothing.
  out = ToBytes(o);
  return rc;
}

TEST(BlockPadding, WritesThePadBytesOfEachCode) {
  const struct {
    int code;
    const char* expect;  // for n = 4; "??" where the byte is random
  } cases[] = {{kPaddingNone, "eeeeeeee"},
               {kPaddingPKCS7, "04040404"},
               {kPaddingZeros, "00000000"},
               {kPaddingANSIX923, "00000004"},
               {kPaddingISO10126, "??????04"},
               {0, "eeeeeeee"},
               {6, "eeeeeeee"}};
  for (const auto& c : cases) {
    // The fill value is none of the expected pad bytes, so a byte that AddBlockPadding leaves
    // alone shows as ee. That is how "no padding" and the unknown codes 0 and 6 are told from zero
    // padding.
    uint8_t area[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    AddBlockPadding(area, 4, c.code);
    std::string got = ToHex(area, 4), want = c.expect;
    // The comparison runs over hex digits, two per byte. Only the ISO 10126 filler is skipped, and
    // its last byte must still be the count 04.
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i] != '?') {
        EXPECT_EQ(got[i], want[i]) << "code " << c.code;
      }
  }
}

TEST(BlockPadding, RemovalFindsEachPaddingAndRefusesBadOnes) {
  // The kept column is the length after the call: the data without its pad on success, the full
  // input length on a refusal. For example, 414200000003 has count 3, so 6 - 3 = 3 bytes stay, and
  // the 00 that belongs to the data survives.
  const struct {
    const char* data;
    int code;
    int result;
    int32_t kept;
  } cases[] = {
      {"4142434404040404", kPaddingPKCS7, 0, 4},
      {"41424344040404", kPaddingPKCS7, kCipherBadPadding, 7},    // only three of four
      {"4142434400040404", kPaddingPKCS7, kCipherBadPadding, 8},  // an inner pad byte is wrong
      {"41424300", kPaddingPKCS7, kCipherBadPadding, 4},          // 0 is no PKCS#7 count
      {"4142434490", kPaddingPKCS7, kCipherBadPadding, 5},        // more than the data
      {"414243440000", kPaddingZeros, 0, 4},
      {"00000000", kPaddingZeros, 0, 0},
      {"414200000003", kPaddingANSIX923, 0, 3},
      {"4142ab3c2903", kPaddingISO10126, 0, 3},
      {"414243ff", kPaddingANSIX923, kCipherBadPadding, 4},  // negative count
      {"4143", kPaddingNone, 0, 2},
      {"", kPaddingPKCS7, kCipherBadPadding, 0},  // no pad at all
      {"", kPaddingZeros, 0, 0},
      {"4143", 0, kCipherBadPadding, 2},
      {"4143", 9, kCipherBadPadding, 2},
  };
  for (const auto& c : cases) {
    Bytes d = Hex(c.data);
    // The length is passed by reference: it goes in as the data size and comes back as the size
    // without the pad.
    int32_t len = static_cast<int32_t>(d.size());
    EXPECT_EQ(RemoveBlockPadding(d.data(), len, c.code, 16), c.result) << c.data;
    EXPECT_EQ(len, c.kept) << c.data;
  }
  // A PKCS#7 count larger than the block is refused even when the bytes agree.
  Bytes big(40, 17);
  // The last 17 of the 40 bytes all hold 17, and the count fits the data, so only the limit of one
  // block, 16, can refuse this input.
  int32_t len = 40;
  EXPECT_EQ(RemoveBlockPadding(big.data(), len, kPaddingPKCS7, 16), kCipherBadPadding);
}

TEST(BlockPadding, CodesOutsideOneToFiveAreRefusedBeforeAnyData) {
  for (int code : {-1, 0, 6, 100}) {
    EXPECT_EQ(CheckPaddingCode(code), kCipherBadPadding);
    Bytes out;
    // The input is exactly one block, so its length cannot be the cause of the error. The code has
    // to be refused before the block is encrypted, or the output would not be empty.
    EXPECT_EQ(FinalOnce(kModeCBC, code, true, Bytes(16, 1), out), kCipherBadPadding);
    EXPECT_TRUE(out.empty());
  }
  for (int code = 1; code <= 5; ++code) EXPECT_EQ(CheckPaddingCode(code), 0);
}

// This is a value-parameterized fixture: its TEST_P bodies run only once the suite is
// instantiated, which is why the class is named again at the end of the namespace.
class ModeEdges : public CipherPathTest {};

TEST_P(ModeEdges, CbcPaddingsOnTheFinalPiece) {
  Bytes out, back;
  // PKCS#7: a whole block of padding after 16 bytes.
  ASSERT_EQ(FinalOnce(kModeCBC, kPaddingPKCS7, true, Bytes(16, 0x61), out), 0);
  EXPECT_EQ(out.size(), 32u);
  ASSERT_EQ(FinalOnce(kModeCBC, kPaddingPKCS7, false, out, back), 0);
  EXPECT_EQ(back, Bytes(16, 0x61));
  // Zero padding: trailing zero bytes of the plaintext go with the pad.
  Bytes withZeros = Hex("41424300000000");
  // The 7 bytes become 16 by adding 9 zeros. Removal strips every trailing zero, the 4 of the
  // message included, so 3 bytes come back instead of 7.
  ASSERT_EQ(FinalOnce(kModeCBC, kPaddingZeros, true, withZeros, out), 0);
  ASSERT_EQ(FinalOnce(kModeCBC, kPaddingZeros, false, out, back), 0);
  EXPECT_EQ(ToHex(back), "414243");
  ASSERT_EQ(FinalOnce(kModeCBC, kPaddingZeros, true, Bytes(16, 1), out), 0);
  // Zero padding also adds a whole block to a message that already fills its blocks, just as
  // PKCS#7 does.
  EXPECT_EQ(out.size(), 32u);
  // No padding: the final piece must be whole blocks.
  EXPECT_EQ(FinalOnce(kModeCBC, kPaddingNone, true, Bytes(15, 1), out), kCipherNotWholeBlocks);
  // When decrypting, the length is checked ahead of the pad, so 15 bytes give the block error and
  // not kCipherBadPadding.
  EXPECT_EQ(FinalOnce(kModeCBC, kPaddingPKCS7, false, Bytes(15, 1), out), kCipherNotWholeBlocks);
}

TEST_P(ModeEdges, DecryptedPkcs7PadIsCheckedByteByByte) {
  // Encrypt a block whose plaintext ends like a pad, then decrypt with PKCS#7.
  const struct {
    // Here 00 is no count, 11 (17) and 90 (144) exceed the block, and 0303 claims three pad bytes
    // but has only two.
    const char* tail;
    int result;
  } cases[] = {{"00", kCipherBadPadding},   {"11", kCipherBadPadding},
               {"90", kCipherBadPadding},   {"01", 0},
               {"0303", kCipherBadPadding}, {"030303", 0}};
  for (const auto& c : cases) {
    Bytes tail = Hex(c.tail);
    // The filler must differ from the pad bytes under test. With 03 as filler, the tail 0303 would
    // read as a correct pad of three.
    Bytes pt(16 - tail.size(), 0x02);
    pt.insert(pt.end(), tail.begin(), tail.end());
    Bytes ct, back;
    // Encrypting without padding puts the crafted tail at the very end of the block, where the
    // PKCS#7 check will look for it.
    ASSERT_EQ(FinalOnce(kModeCBC, kPaddingNone, true, pt, ct), 0);
    EXPECT_EQ(FinalOnce(kModeCBC, kPaddingPKCS7, false, ct, back), c.result) << c.tail;
  }
}

TEST_P(ModeEdges, StreamModesTakeAnyFinalLength) {
  Bytes out, back;
  // 21 is one block and 5 bytes, so the end of the message falls inside a block.
  ASSERT_EQ(FinalOnce(kModeCFB, kPaddingNone, true, Bytes(21, 3), out), 0);
  EXPECT_EQ(out.size(), 21u);
  ASSERT_EQ(FinalOnce(kModeCFB, kPaddingNone, false, out, back), 0);
  EXPECT_EQ(back, Bytes(21, 3));
  ASSERT_EQ(FinalOnce(kModeCFB, kPaddingPKCS7, true, Bytes(21, 3), out), 0);
  EXPECT_EQ(out.size(), 32u);  // CFB pads when asked
  ASSERT_EQ(FinalOnce(kModeOFB, kPaddingPKCS7, true, Bytes(21, 3), out), 0);
  EXPECT_EQ(out.size(), 21u);  // OFB never pads
  ASSERT_EQ(FinalOnce(kModeCTR, kPaddingNone, true, Bytes(5, 3), out), 0);
  EXPECT_EQ(out.size(), 5u);
  // CFB-8: one block operation per byte.
  AESContext aes = MakeAes(kKey, true, kModeCFB);
  Bytes three = RunMode(aes, kModeCFB, true, kIv, Bytes(3, 9), 8);
  EXPECT_EQ(three.size(), 3u);
}

TEST_P(ModeEdges, CtrIsAByteStreamAndTheCounterCarries) {
  AESContext aes = MakeAes(kKey, true, kModeCTR);
  Bytes pt(25);
  for (size_t i = 0; i < pt.size(); ++i) pt[i] = static_cast<uint8_t>(i);
  Bytes one = RunMode(aes, kModeCTR, true, kIv, pt);
  BlockModeState st;
  st.Reset(kIv.data(), 16, 16);
  BlockModeSettings s{kModeCTR, kPaddingNone, 0, true};
  ByteString out;
  // The first call stops 5 bytes into a block. The state has to keep the other 11 key stream bytes
  // for the next call, or the output would differ from byte 5 on.
  ASSERT_EQ(st.CryptBlocks(aes, s, pt.data(), 5, out), 0);
  ASSERT_EQ(st.CryptBlocks(aes, s, pt.data() + 5, 20, out), 0);
  EXPECT_EQ(ToHex(ToBytes(out)), ToHex(one));
  // A counter ending in FF carries into the byte before it: block 2 uses ...0100.
  Bytes iv = Hex("000000000000000000000000000000ff"), zeros(32);
  // Encrypting zeros in CTR mode yields the bare key stream, which can be compared with a directly
  // encrypted counter block.
  Bytes ks = RunMode(aes, kModeCTR, true, iv, zeros);
  uint8_t next[16] = {}, e[16];
  // The counter after ...00ff is ...0100: byte 15 wraps to 0 and byte 14 becomes 1.
  next[14] = 1;
  aes.EncryptBlock(next, e);
  EXPECT_EQ(ToHex(ks.data() + 16, 16), ToHex(e, 16));
  uint8_t all[3] = {0xFF, 0xFF, 0xFF};
  // A counter of all FF wraps to zero, and the carry out of the first byte is dropped.
  IncrementCounterBE(all, 3);
  EXPECT_EQ(ToHex(all, 3), "000000");
}

TEST_P(ModeEdges, CiphertextStealingCs3) {
  AESContext enc = MakeAes(kKey, true, kModeCTS), dec = MakeAes(kKey, false, kModeCTS);
  Bytes pt(48);
  for (size_t i = 0; i < pt.size(); ++i) pt[i] = static_cast<uint8_t>(i * 5 + 1);
  // Runs a whole message through a single Final call from a fresh state. The context passed in
  // must have been keyed for the same direction as the flag.
  auto cts = [&](AESContext& c, bool e, const Bytes& in, int* rc) {
    BlockModeState st;
    st.Reset(kIv.data(), 16, 16);
    BlockModeSettings s{kModeCTS, kPaddingNone, 0, e};
    ByteString out;
    *rc = st.Final(c, s, in.data(), static_cast<int32_t>(in.size()), out);
    return ToBytes(out);
  };
  int rc;
  // 17 bytes: the encryption of the zero-padded tail first, then the stolen 1 byte.
  Bytes p17(pt.begin(), pt.begin() + 17);
  Bytes c17 = cts(enc, true, p17, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(c17.size(), 17u);
  // The expected result is built by hand from plain CBC: first the ordinary encryption of block
  // one.
  Bytes cbc = RunMode(enc, kModeCBC, true, kIv, Bytes(p17.begin(), p17.begin() + 16));
  Bytes tail(16, 0);
  tail[0] = p17[16];
  // The ciphertext of block one serves as the IV here, which continues the CBC chain over the
  // zero-padded tail.
  Bytes last = RunMode(enc, kModeCBC, true, cbc, tail);
  EXPECT_EQ(ToHex(c17.data(), 16), ToHex(last));
  // Only as many bytes of the first CBC block are sent as the tail had, here one. Decryption
  // recovers the other 15 from the block before it.
  EXPECT_EQ(c17[16], cbc[0]);
  EXPECT_EQ(ToHex(cts(dec, false, c17, &rc)), ToHex(p17));
  // 32 bytes: the two CBC blocks swapped.
  Bytes p32(pt.begin(), pt.begin() + 32);
  Bytes c32 = cts(enc, true, p32, &rc), plain = RunMode(enc, kModeCBC, true, kIv, p32);
  EXPECT_EQ(ToHex(c32.data(), 16), ToHex(plain.data() + 16, 16));
  EXPECT_EQ(ToHex(c32.data() + 16, 16), ToHex(plain.data(), 16));
  EXPECT_EQ(ToHex(cts(dec, false, c32, &rc)), ToHex(p32));
  // One block or less is refused, and nothing is written.
  Bytes c16 = cts(enc, true, Bytes(pt.begin(), pt.begin() + 16), &rc);
  EXPECT_EQ(rc, kCipherCtsTooShort);
  EXPECT_TRUE(c16.empty());
}

TEST_P(ModeEdges, CiphertextStealingKerberosVectors) {
  Json j = Json::Parse(ReadVectorFile("transcribed/kerberos-rfc3962.json"))["cbc_cts"];
  Bytes key = j["key_hex"].HexBytes();
  std::string text = j["plaintext_ascii"].text;
  int checked = 0;
  for (const Json& t : j["tests"].items) {
    size_t n = static_cast<size_t>(t["length"].Int());
    // The tests share one key and one text, and each takes a prefix of that text with an all-zero
    // IV.
    Bytes pt(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n)), zero(16, 0);
    for (bool e : {true, false}) {
      AESContext aes = MakeAes(key, e, kModeCTS);
      BlockModeState st;
      st.Reset(zero.data(), 16, 16);
      BlockModeSettings s{kModeCTS, kPaddingNone, 0, e};
      ByteString out;
      // Fed as whole blocks first, the rest on the final call.
      Bytes in = e ? pt : t["ciphertext"].HexBytes();
      // Leaves the last whole block and any remainder for Final: 17 bytes give a head of 0, 47
      // give 16 and 64 give 48. With 32 bytes, Final sees just 16, so the state must hold back
      // what it was given earlier and judge the length of the whole message.
      int32_t head = static_cast<int32_t>(in.size()) / 16 * 16 - 16;
      // Inputs under 16 bytes would make the head -16.
      if (head < 0) head = 0;
      ASSERT_EQ(st.CryptBlocks(aes, s, in.data(), head, out), 0);
      ASSERT_EQ(st.Final(aes, s, in.data() + head, static_cast<int32_t>(in.size()) - head, out), 0);
      EXPECT_EQ(ToHex(ToBytes(out)), e ? t["ciphertext"].text : ToHex(pt)) << n;
    }
    ++checked;
  }
  // A loop over an empty or misread list would pass without testing anything, so the count is
  // checked as well.
  EXPECT_EQ(checked, 6);
}

TEST_P(ModeEdges, UnservedModesAreRefused) {
  AESContext aes = MakeAes(kKey, true, kModeCBC);
  int rc;
  // The braces around the constants give every element the type int, which a range-for over a
  // braced list needs. XTS is refused by this state because it has a context of its own,
  // XTSContext.
  for (int mode : {0, int{kModeGCM}, int{kModeXTS}, int{kModeOCB}, 10}) {
    RunMode(aes, mode, true, kIv, Bytes(16), 0, &rc);
    EXPECT_EQ(rc, kCipherModeNotSupported) << mode;
  }
  DESContext des;
  uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  des.SetKey(key, 8, true, kModeECB);
  BlockModeState st;
  // ECB has no chaining, so it is reset without an IV. The block size is now 8, for DES.
  st.Reset(nullptr, 0, 8);
  BlockModeSettings s{kModeECB, kPaddingNone, 0, true};
  ByteString out;
  // The key bytes double as one block of plaintext; only the return code matters.
  EXPECT_EQ(st.Final(des, s, key, 8, out), 0);
  Bytes twelve(12);
  EXPECT_EQ(st.Final(des, s, twelve.data(), 12, out), kCipherNotWholeBlocks);
}

// Any split of the input gives the bytes of one call, in every mode.
TEST_P(ModeEdges, ManyCallsEqualOneCall) {
  std::mt19937 rng(7);
  const int modes[] = {kModeECB, kModeCBC, kModeOFB, kModeCFB, kModeCTR};
  for (int mode : modes) {
    for (int fb : {0, 8}) {
      if (fb == 8 && mode != kModeOFB && mode != kModeCFB) continue;
      for (int trial = 0; trial < 8; ++trial) {
        // CTR, CFB and OFB stream bytes across calls: a call may end inside a block.
        bool streamy = mode == kModeCTR || mode == kModeOFB || mode == kModeCFB;
        bool anyTail = streamy;
        // Block modes get 16 to 640 bytes in whole blocks. The streaming modes get up to 15 bytes
        // more, so their last block may be cut short.
        size_t len = 16 * (1 + rng() % 40) + (anyTail ? rng() % 16 : 0);
        Bytes pt(len);
        for (auto& b : pt) b = static_cast<uint8_t>(rng());
        for (bool enc : {true, false}) {
          AESContext aes = MakeAes(kKey, enc, mode);
          // Decryption also runs on the random bytes directly: the test compares one call with
          // many, so the input need not be real ciphertext.
          Bytes one = RunMode(aes, mode, enc, kIv, pt, fb);
          BlockModeState st;
          st.Reset(kIv.data(), 16, 16);
          BlockModeSettings s{mode, kPaddingNone, fb, enc};
          ByteString out;
          size_t pos = 0;
          while (pos < len) {
            size_t piece = 1 + rng() % 100;
            if (!streamy) piece = 16 * (1 + rng() % 5);  // the last piece may be partial
            // For ECB and CBC both the length and the position are multiples of 16, so cutting the
            // piece to what is left still gives whole blocks.
            piece = std::min(piece, len - pos);
            // Final is never called here: CryptBlocks alone has to put out every byte, a partial
            // tail in the streaming modes included.
            ASSERT_EQ(st.CryptBlocks(aes, s, pt.data() + pos, static_cast<int32_t>(piece), out), 0);
            pos += piece;
          }
          EXPECT_EQ(ToHex(ToBytes(out)), ToHex(one)) << "mode " << mode << " fb " << fb;
        }
      }
    }
  }
}

TEST_P(ModeEdges, WycheproofCbcPkcs5) {
  Json doc = ReadWycheproof("aes_cbc_pkcs5_test.json");
  int valid = 0, invalid = 0;
  for (const Json& g : doc["testGroups"].items) {
    for (const Json& t : g["tests"].items) {
      Bytes key = t["key"].HexBytes(), iv = t["iv"].HexBytes(), msg = t["msg"].HexBytes(),
            ct = t["ct"].HexBytes();
      AESContext d;
      ASSERT_EQ(d.SetKey(key.data(), static_cast<int32_t>(key.size()), false, kModeCBC), 0);
      BlockModeState st;
      st.Reset(iv.data(), static_cast<int32_t>(iv.size()), 16);
      BlockModeSettings s{kModeCBC, kPaddingPKCS7, 0, false};
      ByteString out;
      // Each vector is decrypted first, since a bad pad or length can only show in that direction.
      // Valid ones are then encrypted again and must give the same ciphertext.
      int rc = st.Final(d, s, ct.data(), static_cast<int32_t>(ct.size()), out);
      if (t["result"].text == "valid") {
        EXPECT_EQ(rc, 0) << t["tcId"].Int();
        EXPECT_EQ(ToHex(ToBytes(out)), ToHex(msg)) << t["tcId"].Int();
        AESContext e;
        e.SetKey(key.data(), static_cast<int32_t>(key.size()), true, kModeCBC);
        BlockModeState st2;
        st2.Reset(iv.data(), 16, 16);
        ByteString enc;
        BlockModeSettings se{kModeCBC, kPaddingPKCS7, 0, true};
        ASSERT_EQ(st2.Final(e, se, msg.data(), static_cast<int32_t>(msg.size()), enc), 0);
        EXPECT_EQ(ToHex(ToBytes(enc)), ToHex(ct));
        ++valid;
      } else {
        // Every result other than "valid" lands here and must be refused with an error code.
        EXPECT_NE(rc, 0) << t["tcId"].Int();
        ++invalid;
      }
    }
  }
  EXPECT_GT(valid, 50);
  EXPECT_GT(invalid, 50);
}

// Runs one XTS message as a single final call. The tweak is either a data unit number or raw
// bytes, as useUnit says, and the other argument is ignored. A refused key or tweak returns its
// code and leaves the output as it was.
int XtsRun(const Bytes& key, bool enc, const Bytes& tweak, uint64_t unit, bool useUnit,
           const Bytes& in, Bytes& out, int32_t unitLength = 0) {
  XTSContext x;
  int rc = x.Init(key.data(), static_cast<int32_t>(key.size()), enc);
  if (rc) return rc;
  rc = useUnit ? x.SetTweak(unit)
               : x.SetTweakBytes(tweak.data(), static_cast<int32_t>(tweak.size()));
  if (rc) return rc;
  // With no unit length given, the unit is made at least as long as the input, so the message is
  // one data unit and the tweak never advances to the next.
  x.SetDataUnitLength(unitLength ? unitLength
                                 : std::max<int32_t>(512, static_cast<int32_t>(in.size())));
  out.assign(in.size(), 0);
  int32_t len = static_cast<int32_t>(in.size());
  return x.Process(in.data(), len, out.data(), true);
}

TEST_P(ModeEdges, XtsNistAndWycheproof) {
  int checked = 0;
  for (const char* bits : {"128", "256"}) {
    for (const char* form : {"tweak-dataunitseqno", "tweak-128hexstr"}) {
      std::string path =
          std::string("pyca-vectors/ciphers/AES/XTS/") + form + "/XTSGenAES" + bits + ".rsp";
      for (const auto& r : ReadNist(path)) {
        // Records without a plaintext are not test cases.
        if (!r.Has("PT")) continue;
        int unitBits = std::stoi(r.Text("DATAUNITLEN"));
        if (unitBits % 8) continue;  // bit-granular data units are outside a byte interface
        Bytes key = r.Get("KEY"), pt = r.Get("PT"), ct = r.Get("CT"), tweak, out;
        // The two vector forms differ in how they give the tweak: as a decimal sequence number or
        // as 16 bytes under "I".
        bool byUnit = r.Has("DATAUNITSEQNUMBER");
        uint64_t unit = byUnit ? std::stoull(r.Text("DATAUNITSEQNUMBER")) : 0;
        if (!byUnit) tweak = r.Get("I");
        bool enc = r.section == "ENCRYPT";
        ASSERT_EQ(XtsRun(key, enc, tweak, unit, byUnit, enc ? pt : ct, out), 0);
        EXPECT_EQ(ToHex(out), ToHex(enc ? ct : pt)) << path << " " << r.Text("COUNT");
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500);
  Json doc = ReadWycheproof("aes_xts_test.json");
  for (const Json& g : doc["testGroups"].items) {
    for (const Json& t : g["tests"].items) {
      Bytes key = t["key"].HexBytes(), iv = t["iv"].HexBytes(), msg = t["msg"].HexBytes(),
            ct = t["ct"].HexBytes(), out;
      int rc = XtsRun(key, true, iv, 0, false, msg, out);
      if (t["result"].text == "valid") {
        ASSERT_EQ(rc, 0) << t["tcId"].Int();
        EXPECT_EQ(ToHex(out), ToHex(ct)) << t["tcId"].Int();
        ASSERT_EQ(XtsRun(key, false, iv, 0, false, ct, out), 0);
        EXPECT_EQ(ToHex(out), ToHex(msg));
      } else {
        // A bad vector may be caught in two ways: the key, tweak or length is refused, or the
        // ciphertext simply does not match.
        EXPECT_TRUE(rc != 0 || ToHex(out) != ToHex(ct)) << t["tcId"].Int();
      }
    }
  }
}

TEST_P(ModeEdges, XtsDataUnitsAndLengthRules) {
  Bytes key(32);
  // The bytes run from 1 to 32, so the two 16-byte halves, which XTS uses as separate keys,
  // differ.
  for (size_t i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i + 1);
  Bytes pt(1024), whole, first, second;
  for (size_t i = 0; i < pt.size(); ++i) pt[i] = static_cast<uint8_t>(i);
  // 1024 bytes in one call are two 512-byte units, the second with unit number 1.
  ASSERT_EQ(XtsRun(key, true, {}, 0, true, pt, whole, 512), 0);
  ASSERT_EQ(XtsRun(key, true, {}, 0, true, Bytes(pt.begin(), pt.begin() + 512), first, 512), 0);
  ASSERT_EQ(XtsRun(key, true, {}, 1, true, Bytes(pt.begin() + 512, pt.end()), second, 512), 0);
  EXPECT_EQ(ToHex(whole.data(), 512), ToHex(first));
  EXPECT_EQ(ToHex(whole.data() + 512, 512), ToHex(second));
  XTSContext x;
  ASSERT_EQ(x.Init(key.data(), 32, true), 0);
  uint8_t buf[32] = {};
  int32_t len = 15;
  // Stealing needs at least one whole block, so 15 bytes are refused even on the final call, and
  // the length comes back as 0.
  EXPECT_EQ(x.Process(buf, len, buf, true), kCipherNotWholeBlocks);
  EXPECT_EQ(len, 0);
  len = 20;
  // 20 bytes would be fine on a final call, with the last 4 handled by stealing. In a non-final
  // call only whole blocks are accepted.
  EXPECT_EQ(x.Process(buf, len, buf, false), kCipherNotWholeBlocks);
  len = 0;
  EXPECT_EQ(x.Process(buf, len, buf, true), 0);
  // An XTS key is two AES keys of equal size, 32 or 64 bytes together, so the single AES key sizes
  // 16 and 24 are refused too.
  for (int bad : {16, 24, 40, 63})
    EXPECT_EQ(x.Init(key.data(), bad, true), kCipherBadKeySize) << bad;
}

TAVREL_CIPHER_PATHS(ModeEdges);

}  // namespace
}  // namespace tavrel::test::cipher
