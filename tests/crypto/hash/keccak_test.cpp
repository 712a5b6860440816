// The Keccak hash classes and sponge beyond the NIST files: long SHAKE outputs, piecewise
// absorbing, the output-buffer checks of the one-shots, copies.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hash/hash_test_support.h"
#include "crypto/hash/keccak_f1600.h"
#include "crypto/hash/keccak_hash.h"
#include "crypto/hash/keccak_sponge.h"

namespace tavrel::test {
namespace {

// Python: hashlib.shake_256(bytes(range(200))).hexdigest(272), two SHAKE256 rates of output.
const char kShake256Long[] =
    "4ee1ca03272b05d3bfb1e1c79a967f823b9fc5e4bb3987b1ba9e9cb5afb07a5ee3a07fbd457a94364964a841e7f4"
    "66e5a022e21ab7f673c18ba98cdb1d5aecfae62268b068f1e4bf9ee9853bcce08dcd491c629aa218b60d3d453e83"
    "a554eb176cfef9729e99ff3a8127c49e3c3cf19ad26018ed796fedce98c5f867ec2bacbdb8012cc52b76e6d24a80"
    "fa3692d02a03634b34b2fb336232e4c027dca0cc4bd03a01f1cec8c35ad0e51687fad4e18ebc23a75851d466979d"
    "59db7391b61702a7fc85a1162bdbaaeab699499162f551da8b0c839f88ff96b8dd79015606526ab78fd1c101660d"
    "e85653340f3d1dac2a22bcf1a2bef88d742de9006c2d5b6d8acd586b6bee76f85cccbf94e387c53c23e7";

// The cast wraps at 256, so byte 256 is 0 again. Up to 256 bytes the result equals Python's
// bytes(range(n)), which the SHAKE256 constant relies on.
Bytes Counting(std::size_t n) {
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

// Reset lets one object serve several requests in a row. The output size is set before Final,
// which produces that many bits, and the hex length is read from h.output, so a wrong size shows
// as well as wrong bytes.
std::string Squeeze(SHAKE256Hash& h, int32_t bits, const Bytes& msg) {
  h.Reset();
  h.outputBits = bits;
  h.Absorb(msg.data(), static_cast<uint32_t>(msg.size()));
  const uint8_t* out = h.Final();
  EXPECT_NE(out, nullptr);
  return ToHex(out, static_cast<std::size_t>(h.output.Length()));
}

TEST(KeccakHash, Shake256OutputOf912And2176Bits) {
  SHAKE256Hash h;
  Bytes msg = Counting(200);
  // 912 bits are 114 bytes or 228 hex digits, less than one 136-byte rate. 2176 bits are 272
  // bytes, so the next call needs a second block of output. A shorter SHAKE output is a prefix of
  // a longer one, so one constant serves all.
  EXPECT_EQ(Squeeze(h, 912, msg), std::string(kShake256Long).substr(0, 228));
  EXPECT_EQ(Squeeze(h, 2176, msg), kShake256Long);
  // Asking for less after the long output checks that h.output shrinks again.
  EXPECT_EQ(Squeeze(h, 512, msg), std::string(kShake256Long).substr(0, 128));
  EXPECT_EQ(Squeeze(h, 7, msg), "");  // fewer than 8 bits give no byte
}

TEST(KeccakHash, PiecesOfAnySizeGiveTheSameOutput) {
  Bytes msg = Counting(1000);
  SHA3_256Hash whole;
  whole.Absorb(msg.data(), 1000);
  const std::string expected = ToHex(whole.Final(), 32);
  // The sizes 135, 136 and 137 lie around the SHA3-256 rate of 136, and 200 fills a block and runs
  // into the next within one call. 1000 bytes are 7 full blocks and 48 bytes left for Final.
  for (std::size_t piece : {1, 7, 135, 136, 137, 200}) {
    SHA3_256Hash h;
    for (std::size_t off = 0; off < msg.size(); off += piece)
      h.Absorb(msg.data() + off, static_cast<uint32_t>(std::min(piece, msg.size() - off)));
    EXPECT_EQ(ToHex(h.Final(), 32), expected) << piece;
  }
  SHA3_256Hash ignored;
  // A null pointer is ignored even with a nonzero length, and so is a zero length: nothing is
  // buffered.
  ignored.Absorb(nullptr, 5);
  ignored.Absorb(msg.data(), 0);
  EXPECT_EQ(ignored.buffered, 0);
}

TEST(KeccakHash, ClassTableValues) {
  struct Row {
    KeccakHash* hash;
    int32_t rate, bits, strength;
  };
  KeccakHash sha3_512;
  SHA3_384Hash sha3_384;
  SHA3_256Hash sha3_256;
  SHA3_224Hash sha3_224;
  SHAKEHash shake;
  SHAKE256Hash shake256;
  SHAKE128Hash shake128;
  // The rate in bytes is (1600 - 2 * security bits) / 8. For SHA3-512 that is (1600 - 1024) / 8 =
  // 72, and for SHAKE128 (1600 - 256) / 8 = 168. The base class KeccakHash itself carries the
  // SHA3-512 values, and strengthBits is 0 for the fixed-length hashes.
  const Row kRows[] = {{&sha3_512, 72, 512, 0},   {&sha3_384, 104, 384, 0},
                       {&sha3_256, 136, 256, 0},  {&sha3_224, 144, 224, 0},
                       {&shake, 136, 512, 256},   {&shake256, 136, 512, 256},
                       {&shake128, 168, 256, 128}};
  for (const Row& r : kRows) {
    EXPECT_EQ(r.hash->rate, r.rate);
    EXPECT_EQ(r.hash->outputBits, r.bits);
    EXPECT_EQ(r.hash->strengthBits, r.strength);
    EXPECT_EQ(r.hash->keccakPadding, 0);
  }
}

TEST(KeccakHash, CopyContinuesAndCopyWithStrengthTakesTheStrength) {
  Bytes msg = Counting(300);
  SHAKE128Hash source;
  // 150 bytes are less than the rate of 168, so they are still buffered when the copy is made. The
  // copy has to take the buffer as well as the state.
  source.Absorb(msg.data(), 150);
  SHAKE256Hash target;
  ASSERT_EQ(target.CopyWithStrength(source), 0);
  EXPECT_EQ(target.strengthBits, 128);
  // The target was built with a rate of 136 and must take 168 along with the strength, or it would
  // cut the remaining input into different blocks.
  EXPECT_EQ(target.rate, 168);
  // The source goes on first, so a buffer shared between the two objects would spoil the target's
  // output.
  source.Absorb(msg.data() + 150, 150);
  target.Absorb(msg.data() + 150, 150);
  EXPECT_EQ(ToHex(target.Final(), 32), ToHex(source.Final(), 32));
}

TEST(KeccakSponge, OneShotsRefuseAMissingOrSmallOutputBuffer) {
  uint8_t out[64];
  std::memset(out, 0xcc, sizeof out);
  // The input length is 0 throughout, so the refusals can only concern the output: one byte short
  // here, null further down.
  EXPECT_EQ(SHA3_256(out, 31, out, 0, 0), kResultOutputTooSmall);
  EXPECT_EQ(SHA3_512(out, 63, out, 0, 0), kResultOutputTooSmall);
  EXPECT_EQ(SHA3_256(nullptr, 32, out, 0, 0), kResultOutputTooSmall);
  EXPECT_EQ(SHA3_512(nullptr, 64, out, 0, 0), kResultOutputTooSmall);
  EXPECT_EQ(SHAKE128(nullptr, 0, 16, out, 0, 0), kResultOutputTooSmall);
  EXPECT_EQ(SHAKE256(nullptr, 0, 16, out, 0, 0), kResultOutputTooSmall);
  // The fill pattern proves that a refused call writes nothing.
  for (uint8_t b : out) EXPECT_EQ(b, 0xcc);
  // A null input is accepted when its length is 0. The result is the digest of the empty message.
  EXPECT_EQ(SHA3_256(out, 32, nullptr, 0, 0), 0);
  EXPECT_EQ(ToHex(out, 32), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
}

TEST(KeccakSponge, AbsorbAndSqueezeInPiecesMatchTheOneShot) {
  Bytes msg = Counting(200);
  Bytes expected(300);
  ASSERT_EQ(SHAKE128(expected.data(), 0, 300, msg.data(), 0, 200), 0);
  KeccakSponge s;
  s.Init(168);
  // 24 pieces of 7 bytes fill the 168-byte rate exactly, and the 200 bytes end with a piece of 4.
  for (int32_t off = 0; off < 200; off += 7) s.Absorb(msg.data(), off, std::min(7, 200 - off));
  s.Absorb(msg.data(), 0, 0);
  // 0x1f joins the SHAKE suffix bits to the first padding bit. Pad closes the input and switches
  // the sponge to squeezing, so it has to follow the last Absorb.
  s.Pad(0x1f);
  EXPECT_EQ(s.squeezing, 1);
  Bytes out(300);
  // The fourth call takes bytes 150 to 199 and so crosses the end of the first output block at
  // 168.
  for (int32_t off = 0; off < 300; off += 50) s.Squeeze(out.data(), off, 50);
  EXPECT_EQ(ToHex(out), ToHex(expected));
}

TEST(KeccakSponge, FipsExampleMessageOf1600Bits) {
  Bytes msg(200, 0xa3);
  uint8_t out[64];
  // A buffer larger than the digest is fine: SHA3-256 gets 64 bytes of room, and only the first 32
  // are compared.
  ASSERT_EQ(SHA3_256(out, 64, msg.data(), 0, 200), 0);
  EXPECT_EQ(ToHex(out, 32), "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787");
  ASSERT_EQ(SHA3_512(out, 64, msg.data(), 0, 200), 0);
  EXPECT_EQ(ToHex(out, 64),
            "e76dfad22084a8b1467fcf2ffa58361bec7628edf5f3fdc0e4805dc48caeeca81b7c13c30adf52a3659584"
            "739a2df46be589c51ca1a4a8416df6545a1ce8ba00");
  ASSERT_EQ(SHAKE128(out, 0, 32, msg.data(), 0, 200), 0);
  EXPECT_EQ(ToHex(out, 32), "131ab8d2b594946b9c81333f9bb6e0ce75c3b93104fa3469d3917457385da037");
  EXPECT_EQ(ToHex(HashInPieces(kHashSHA3_224, msg, 17)),
            "9376816aba503f72f96ce7eb65ac095deee3be4bf9bbc2a1cb7e11e0");
  EXPECT_EQ(ToHex(HashInPieces(kHashSHAKE256, msg)),
            "cd8a920ed141aa0407a22d59288652e9d9f1a7ee0c1e7c1ca699424da84a904d2d700caae7396ece966044"
            "40577da4f3aa22aeb8857f961c4cd8e06f0ae6610b");
}

// Four states side by side give what four single permutations give, over several rounds of
// the same states (the states differ, so a mixed-up lane or state shows).
TEST(KeccakF1600, FourStatesAtOnceMatchOneAtATime) {
  // The two layouts are transposed: four is indexed by lane and then state, single by state and
  // then lane.
  uint64_t four[25][4];
  uint64_t single[4][25];
  // The shifted term is 0 for state 0, 1 << 10 for state 1, 2 << 17 for state 2 and 3 << 24 for
  // state 3, so the same lane differs between states.
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 25; ++i)
      four[i][s] = single[s][i] = 0x0123456789abcdefULL * static_cast<uint64_t>(i + 1) ^
                                  (static_cast<uint64_t>(s) << (7 * s + 3));
  // Each round permutes the previous round's result, so the later rounds start from well-mixed
  // states instead of the regular pattern above.
  for (int round = 0; round < 3; ++round) {
    KeccakF1600Times4(four);
    for (auto& state : single) KeccakF1600(state);
    for (int s = 0; s < 4; ++s)
      for (int i = 0; i < 25; ++i)
        ASSERT_EQ(four[i][s], single[s][i]) << round << " " << s << " " << i;
  }
}

}  // namespace
}  // namespace tavrel::test
