// The NIST CAVP SHA-1, SHA-2 and SHA-3 message and Monte Carlo tests, through HashObject, on
// every code path.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "crypto/hash/hash_test_support.h"

namespace tavrel::test {
namespace {

struct ShaFile {
  const char* prefix;  // e.g. "SHA2/SHA256"
  uint32_t id;
  bool sha3;  // SHA-3 Monte Carlo rule instead of the SHA-1/SHA-2 one
};

const ShaFile kShaFiles[] = {
    {"SHA1/SHA1", kHashSHA1, false},
    {"SHA2/SHA224", kHashSHA224, false},
    {"SHA2/SHA256", kHashSHA256, false},
    {"SHA2/SHA384", kHashSHA384, false},
    {"SHA2/SHA512", kHashSHA512, false},
    {"SHA2/SHA512_224", kHashSHA512_224, false},
    {"SHA2/SHA512_256", kHashSHA512_256, false},
    {"SHA3/SHA3_224", kHashSHA3_224, true},
    {"SHA3/SHA3_256", kHashSHA3_256, true},
    {"SHA3/SHA3_384", kHashSHA3_384, true},
    {"SHA3/SHA3_512", kHashSHA3_512, true},
};

// path_ is built before a test body starts and destroyed after it ends, so the HashObjects made
// inside a body live wholly within the chosen code path.
class NistSha : public ::testing::TestWithParam<std::tuple<ShaFile, CodePath>> {
 protected:
  const ShaFile& File() const { return std::get<0>(GetParam()); }
  CodePathScope path_{std::get<1>(GetParam())};
};

// Joins without adding a separator: "SHA2/SHA256" and "ShortMsg" give
// "pyca-vectors/hashes/SHA2/SHA256ShortMsg.rsp".
std::string Path(const ShaFile& f, const char* kind) {
  return std::string("pyca-vectors/hashes/") + f.prefix + kind + ".rsp";
}

TEST_P(NistSha, ShortMessagesWholeAndByteByByte) {
  auto records = ReadRsp(Path(File(), "ShortMsg"));
  // Without this floor an empty or cut-off record list would let the loop below pass without
  // comparing anything.
  ASSERT_GT(records.size(), 60u);
  for (const Record& r : records) {
    Bytes msg = RecordMessage(r);
    EXPECT_EQ(ToHex(HashInPieces(File().id, msg)), r.at("MD")) << "Len " << r.at("Len");
    EXPECT_EQ(ToHex(HashInPieces(File().id, msg, 1)), r.at("MD")) << "Len " << r.at("Len");
  }
}

TEST_P(NistSha, LongMessagesWholeAndInOddPieces) {
  auto records = ReadRsp(Path(File(), "LongMsg"));
  ASSERT_GT(records.size(), 60u);
  for (const Record& r : records) {
    Bytes msg = RecordMessage(r);
    EXPECT_EQ(ToHex(HashInPieces(File().id, msg)), r.at("MD")) << "Len " << r.at("Len");
    EXPECT_EQ(ToHex(HashInPieces(File().id, msg, 1)), r.at("MD")) << "Len " << r.at("Len");
    // 67 is prime, so piece ends drift through the block instead of falling on its edges. With
    // 64-byte blocks the first piece ends 3 bytes into the second block and the second piece 6
    // bytes into the third.
    EXPECT_EQ(ToHex(HashInPieces(File().id, msg, 67)), r.at("MD")) << "Len " << r.at("Len");
  }
}

TEST_P(NistSha, MonteCarlo) {
  auto records = ReadRsp(Path(File(), "Monte"));
  ASSERT_FALSE(records.empty());
  // The seed is read once. Afterwards it carries each record's final digest into the next record,
  // so one wrong digest spoils all later ones; hence the ASSERT on the comparison.
  Bytes seed = FromHex(records[0].at("Seed"));
  HashObject h;
  h.SetAlgorithm(File().id);
  int checked = 0;
  for (const Record& r : records) {
    if (!r.count("MD")) continue;
    if (File().sha3) {
      // Each message is the previous digest. It is copied into seed first, so the input of
      // HashData is never the h.digest buffer being written.
      for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(h.HashData(seed.data(), static_cast<uint32_t>(seed.size()), h.digest), 0);
        seed.assign(h.digest.Bytes(), h.digest.Bytes() + h.digest.Length());
      }
    } else {
      // M_i = MD_{i-3} || MD_{i-2} || MD_{i-1}, fed as three updates.
      Bytes md[3] = {seed, seed, seed};
      // The two swaps rotate the window without copying digests: {A, B, C} becomes {B, A, C}, then
      // {B, C, A}, and the oldest value A is overwritten by the new digest D, leaving {B, C, D}.
      for (int i = 0; i < 1000; ++i) {
        h.Reset();
        for (const Bytes& part : md) h.Update(part.data(), static_cast<uint32_t>(part.size()));
        ASSERT_EQ(h.Final(), 0);
        md[0].swap(md[1]);
        md[1].swap(md[2]);
        md[2].assign(h.digest.Bytes(), h.digest.Bytes() + h.digest.Length());
      }
      // Only the last digest moves on; the next record starts again with three copies of it.
      seed = md[2];
    }
    ASSERT_EQ(ToHex(seed), r.at("MD")) << "COUNT " << r.at("COUNT");
    ++checked;
  }
  // One checkpoint stands for 1000 chained hashes. The count also catches records skipped above
  // for lacking an MD.
  EXPECT_EQ(checked, 100);
}

// GoogleTest allows only letters, digits and underscores here, so the part up to the slash is
// dropped: "SHA2/SHA512_224" becomes "SHA512_224_Accelerated". The suffix keeps the two cases of
// one file distinct, as names must be unique.
std::string ParamName(const ::testing::TestParamInfo<std::tuple<ShaFile, CodePath>>& info) {
  std::string name = std::get<0>(info.param).prefix;
  name = name.substr(name.find('/') + 1);
  return name + (std::get<1>(info.param) == CodePath::kPortable ? "_Portable" : "_Accelerated");
}

// Every file on the default path; those with an accelerated form also on the portable one.
std::vector<std::tuple<ShaFile, CodePath>> Cases() {
  // Eleven files on the default path and three repeated on the portable one make fourteen cases.
  std::vector<std::tuple<ShaFile, CodePath>> cases;
  for (const ShaFile& f : kShaFiles) {
    cases.emplace_back(f, CodePath::kAccelerated);
    if (f.id == kHashSHA1 || f.id == kHashSHA224 || f.id == kHashSHA256)
      cases.emplace_back(f, CodePath::kPortable);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllShaFiles, NistSha, ::testing::ValuesIn(Cases()), ParamName);

}  // namespace
}  // namespace tavrel::test
