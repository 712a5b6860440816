// The NIST SHAKE128 and SHAKE256 tests (message, variable output and Monte Carlo), through the
// hash classes of HashObject and through the sponge one-shots; the SHA-3 one-shots on the SHA-3
// message tests.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hash/hash_test_support.h"
#include "crypto/hash/keccak_hash.h"
#include "crypto/hash/keccak_sponge.h"

namespace tavrel::test {
namespace {

struct ShakeFile {
  const char* name;  // SHAKE128 or SHAKE256
  uint32_t id;
  // Arguments are the output, its offset and length, then the message, its offset and length.
  // Lengths are in bytes, whereas outputBits of the hash context is in bits.
  int (*oneShot)(uint8_t*, int32_t, int32_t, const uint8_t*, int32_t, int32_t);
};

const ShakeFile kShakeFiles[] = {{"SHAKE128", kHashSHAKE128, SHAKE128},
                                 {"SHAKE256", kHashSHAKE256, SHAKE256}};

class NistShake : public ::testing::TestWithParam<ShakeFile> {
 protected:
  std::vector<Record> Read(const char* kind) {
    return ReadRsp(std::string("pyca-vectors/hashes/SHAKE/") + GetParam().name + kind + ".rsp");
  }

  // Through HashObject with the context's output length set to `bits`.
  Bytes ViaHashObject(const Bytes& msg, int32_t bits, std::size_t piece) {
    HashObject h;
    h.SetAlgorithm(GetParam().id);
    // Set once the algorithm is chosen and before any input goes in.
    h.KeccakContext()->outputBits = bits;
    // A piece of 0 means the whole message. One more than its size makes the loop run once for a
    // non-empty message; an empty one gets no Update at all and is hashed by Final alone.
    if (piece == 0) piece = msg.size() + 1;
    for (std::size_t off = 0; off < msg.size(); off += piece)
      h.Update(msg.data() + off, static_cast<uint32_t>(std::min(piece, msg.size() - off)));
    EXPECT_EQ(h.Final(), 0);
    return Bytes(h.digest.Bytes(), h.digest.Bytes() + h.digest.Length());
  }

  // Writes at offset 3 of a buffer filled with 0xee and returns only what follows. For 16 output
  // bytes the buffer has 19, and the first three must still be 0xee afterwards.
  Bytes ViaOneShot(const Bytes& msg, int32_t bytes) {
    Bytes out(static_cast<std::size_t>(bytes) + 3, 0xee);
    EXPECT_EQ(
        GetParam().oneShot(out.data(), 3, bytes, msg.data(), 0, static_cast<int32_t>(msg.size())),
        0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], 0xee) << "wrote before the offset";
    return Bytes(out.begin() + 3, out.end());
  }
};

TEST_P(NistShake, ShortAndLongMessages) {
  for (const char* kind : {"ShortMsg", "LongMsg"}) {
    auto records = Read(kind);
    ASSERT_GT(records.size(), 50u) << kind;
    for (const Record& r : records) {
      Bytes msg = RecordMessage(r);
      // The files give output lengths in bits. The one-shot takes bytes, so the division by 8
      // below relies on whole-byte lengths.
      const int32_t bits = std::stoi(r.at("Outputlen"));
      const std::string& expected = r.at("Output");
      EXPECT_EQ(ToHex(ViaHashObject(msg, bits, 0)), expected) << kind << " Len " << r.at("Len");
      EXPECT_EQ(ToHex(ViaHashObject(msg, bits, 1)), expected) << kind << " Len " << r.at("Len");
      EXPECT_EQ(ToHex(ViaOneShot(msg, bits / 8)), expected) << kind << " Len " << r.at("Len");
    }
  }
}

// Here the output length is what varies, so the message goes in whole on both routes and is not
// split into single bytes.
TEST_P(NistShake, VariableOutputLengths) {
  auto records = Read("VariableOut");
  ASSERT_GT(records.size(), 1000u);
  for (const Record& r : records) {
    Bytes msg = FromHex(r.at("Msg"));
    const int32_t bits = std::stoi(r.at("Outputlen"));
    const std::string& expected = r.at("Output");
    EXPECT_EQ(ToHex(ViaHashObject(msg, bits, 0)), expected) << "COUNT " << r.at("COUNT");
    EXPECT_EQ(ToHex(ViaOneShot(msg, bits / 8)), expected) << "COUNT " << r.at("COUNT");
  }
}

TEST_P(NistShake, MonteCarlo) {
  auto records = Read("Monte");
  ASSERT_FALSE(records.empty());
  const int32_t minBytes = std::stoi(records[0].at("Minimum Output Length (bits)")) / 8;
  const int32_t maxBytes = std::stoi(records[0].at("Maximum Output Length (bits)")) / 8;
  // Both limits can occur, hence the 1. Limits of 128 and 1120 bits, for instance, give 16 and 140
  // bytes and a range of 125 lengths.
  const int32_t range = maxBytes - minBytes + 1;
  Bytes output = FromHex(records[0].at("Msg"));
  // The first output has the maximum length; each later length comes from the output before it.
  int32_t outBytes = maxBytes;
  HashObject h;
  h.SetAlgorithm(GetParam().id);
  int checked = 0;
  for (const Record& r : records) {
    // Records without a COUNT, such as one holding only the limits or the first message, are not
    // checkpoints.
    if (!r.count("COUNT")) continue;
    int32_t usedBytes = 0;
    for (int i = 0; i < 1000; ++i) {
      Bytes msg(16, 0);  // the leftmost 128 bits of the previous output, zero-padded
      std::copy_n(output.begin(), std::min<std::size_t>(16, output.size()), msg.begin());
      // The length changes on every round, so it must be set again before each HashData call on
      // the reused object.
      h.KeccakContext()->outputBits = outBytes * 8;
      ByteString out;
      ASSERT_EQ(h.HashData(msg.data(), 16, out), 0);
      output.assign(out.Bytes(), out.Bytes() + out.Length());
      // Kept because outBytes already holds the next round's length when the inner loop ends,
      // while the record states the length of the last output produced.
      usedBytes = outBytes;
      // The last two bytes, read big-endian, pick the next length, so an output must have at least
      // two bytes. With a minimum of 16 and a range of 125, an ending of 12 34 hex is 4660, 4660 %
      // 125 is 35, and the next output has 51 bytes.
      const int32_t rightmost = (output[output.size() - 2] << 8) | output[output.size() - 1];
      outBytes = minBytes + rightmost % range;
    }
    // The length is compared first, so a wrong length choice shows up as such and not merely as
    // different output. Both output and outBytes carry on into the next record.
    ASSERT_EQ(usedBytes * 8, std::stoi(r.at("Outputlen"))) << "COUNT " << r.at("COUNT");
    ASSERT_EQ(ToHex(output), r.at("Output")) << "COUNT " << r.at("COUNT");
    ++checked;
  }
  EXPECT_EQ(checked, 100);
}

INSTANTIATE_TEST_SUITE_P(BothShakes, NistShake, ::testing::ValuesIn(kShakeFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sha3OneShots, MatchTheNistMessageTests) {
  struct File {
    const char* path;
    // Unlike the SHAKE one-shots these take no output offset: the arguments are output, output
    // size, message, message offset and message length.
    int (*oneShot)(uint8_t*, int32_t, const uint8_t*, int32_t, int32_t);
    int32_t size;
  };
  const File kFiles[] = {
      {"pyca-vectors/hashes/SHA3/SHA3_256ShortMsg.rsp", SHA3_256, 32},
      {"pyca-vectors/hashes/SHA3/SHA3_256LongMsg.rsp", SHA3_256, 32},
      {"pyca-vectors/hashes/SHA3/SHA3_512ShortMsg.rsp", SHA3_512, 64},
      {"pyca-vectors/hashes/SHA3/SHA3_512LongMsg.rsp", SHA3_512, 64},
  };
  for (const File& f : kFiles) {
    for (const Record& r : ReadRsp(f.path)) {
      Bytes msg = RecordMessage(r);
      // A 3-byte message becomes 8 bytes and is passed with offset 5 and length 3. If the offset
      // were ignored, the 0x55 filler would enter the hash and the digest would differ.
      msg.insert(msg.begin(), 5, 0x55);  // data offset 5
      Bytes out(static_cast<std::size_t>(f.size));
      ASSERT_EQ(f.oneShot(out.data(), f.size, msg.data(), 5, static_cast<int32_t>(msg.size()) - 5),
                0);
      EXPECT_EQ(ToHex(out), r.at("MD")) << f.path << " Len " << r.at("Len");
    }
  }
}

}  // namespace
}  // namespace tavrel::test
