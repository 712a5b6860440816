// HMAC over every hash it serves (RFC 2202, 2286 and 4231 and the Wycheproof HMAC files) and
// MGF1, against values computed with Python's hmac and hashlib where no file has them.
#include "crypto/hash/hmac_object.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/hash/hash_test_support.h"

namespace tavrel::test {
namespace {

// The third Update argument of 1 finishes the MAC in the same call, which is why no Final comes
// before the read. The length comes from MACLength(), so the comparison with a vector also checks
// how many bytes the object reports.
std::string Mac(int32_t hashId, const Bytes& key, const Bytes& msg) {
  HMACObject h;
  EXPECT_EQ(h.Init(hashId, key.data(), static_cast<int32_t>(key.size())), 0);
  EXPECT_EQ(h.Update(msg.data(), static_cast<int32_t>(msg.size()), 1), 0);
  return ToHex(h.MAC(), static_cast<std::size_t>(h.MACLength()));
}

TEST(HMAC, RfcVectors) {
  struct File {
    const char* name;
    int32_t hashId;
  };
  const File kFiles[] = {{"rfc-2202-md5", kHashMD5},
                         {"rfc-2202-sha1", kHashSHA1},
                         {"rfc-2286-ripemd160", kHashRIPEMD160},
                         {"rfc-4231-sha224", kHashSHA224},
                         {"rfc-4231-sha256", kHashSHA256},
                         {"rfc-4231-sha384", kHashSHA384},
                         {"rfc-4231-sha512", kHashSHA512}};
  for (const File& f : kFiles) {
    // The name in the table is only the stem: "rfc-2202-md5" becomes
    // pyca-vectors/HMAC/rfc-2202-md5.txt.
    auto records = ReadRsp(std::string("pyca-vectors/HMAC/") + f.name + ".txt");
    // Without this floor, a file that parses to no records would pass with nothing compared.
    ASSERT_GE(records.size(), 5u) << f.name;
    for (const Record& r : records) {
      Bytes key = FromHex(r.at("Key")), msg = FromHex(r.at("Msg"));
      // The whole MAC is compared, not a prefix, so each record's MD has to hold an untruncated
      // value.
      EXPECT_EQ(Mac(f.hashId, key, msg), r.at("MD")) << f.name << " key " << key.size();
    }
  }
}

// The file member does two jobs: it is the stem of the JSON path and the suffix of the test's
// name.
struct WycheproofFile {
  const char* file;
  int32_t hashId;
};

class WycheproofHMAC : public ::testing::TestWithParam<WycheproofFile> {};

// Every test: the MAC cut to the group's tag size equals the tag exactly when the test is valid.
TEST_P(WycheproofHMAC, TagsCutToTheTagSize) {
  Json file =
      ReadJsonVectors(std::string("wycheproof/testvectors_v1/") + GetParam().file + "_test.json");
  int checked = 0;
  for (const Json& group : file["testGroups"].items) {
    // tagSize is in bits. A group with 128 gives 16 bytes, which is 32 hex digits in the cut
    // below.
    const std::size_t tagBytes = static_cast<std::size_t>(group["tagSize"].Number() / 8);
    for (const Json& t : group["tests"].items) {
      Bytes key = FromHex(t["key"].text), msg = FromHex(t["msg"].text);
      std::string mac = Mac(GetParam().hashId, key, msg).substr(0, 2 * tagBytes);
      const bool valid = t["result"].text == "valid";
      // The check works both ways: a valid tag must match, and a tag marked otherwise must differ.
      // A Mac that returned a constant would therefore fail on the valid tests.
      EXPECT_EQ(mac == t["tag"].text, valid) << GetParam().file << " tcId " << t["tcId"].text;
      ++checked;
    }
  }
  // The file states its own number of tests, so a group or test skipped by the loops shows here.
  EXPECT_EQ(checked, file["numberOfTests"].Number());
}

const WycheproofFile kWycheproofFiles[] = {
    {"hmac_sha1", kHashSHA1},
    {"hmac_sha224", kHashSHA224},
    {"hmac_sha256", kHashSHA256},
    {"hmac_sha384", kHashSHA384},
    {"hmac_sha512", kHashSHA512},
    {"hmac_sha512_224", kHashSHA512_224},
    {"hmac_sha512_256", kHashSHA512_256},
    {"hmac_sha3_224", kHashSHA3_224},
    {"hmac_sha3_256", kHashSHA3_256},
    {"hmac_sha3_384", kHashSHA3_384},
    {"hmac_sha3_512", kHashSHA3_512},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the stems must keep
// to them. A hyphen as in "rfc-2202-md5" would be refused.
INSTANTIATE_TEST_SUITE_P(AllFiles, WycheproofHMAC, ::testing::ValuesIn(kWycheproofFiles),
                         [](const auto& info) { return std::string(info.param.file); });

TEST(HMAC, BlockSizes) {
  // The hash id is the index, so the order must follow the id numbering. An id added without an
  // entry gets 0 from the array initialisation and fails the loop.
  const int32_t kExpected[kHashIdCount] = {64, 64, 64, 64,  128, 128, 128, 128, 64,
                                           64, 64, 64, 144, 136, 104, 72,  64,  64};
  for (int32_t id = 0; id < static_cast<int32_t>(kHashIdCount); ++id)
    EXPECT_EQ(HMACBlockSize(id), kExpected[id]) << id;
  // An unknown id gets 64 rather than an error. The refusal comes later, from Update, as
  // UnknownHashIdFailsAtTheFirstUpdate shows.
  EXPECT_EQ(HMACBlockSize(99), 64);
}

// HMAC hashes a key only when it is longer than the block. 64 bytes for SHA-256 and MD5 and 128
// for SHA-384 are the last lengths used directly, so comparing with >= instead of > would change
// all three MACs.
TEST(HMAC, KeyOfExactlyTheBlockSizeIsUsedAsItIs) {
  Bytes k64, k128;
  for (int i = 0; i < 128; ++i) k128.push_back(static_cast<uint8_t>(i));
  k64.assign(k128.begin(), k128.begin() + 64);
  const Bytes abc = {'a', 'b', 'c'};
  // Python: hmac.new(bytes(range(64)), b"abc", hashlib.sha256) and friends.
  EXPECT_EQ(Mac(kHashSHA256, k64, abc),
            "6ab541b4869dca71c4ca11d8bb1b02533b789a557583161429292c7404bc21f6");
  EXPECT_EQ(Mac(kHashMD5, k64, abc), "a0d72bdfa6e9cd3a56e660eca892bfb0");
  EXPECT_EQ(Mac(kHashSHA384, k128, abc),
            "627b513f45ba31b9d7e018298deef523ba93e0268c77c633b5ccc049ce41ec940c33e508f0742db23b94d0"
            "7ec7ce86f0");
}

// The first test of the Wycheproof HMAC-SHA256 file: an empty message.
const char kEmptyKey[] = "1e225cafb90339bba1b24076d4206c3e79c355805d851682bc818baa4f5a7779";
const char kEmptyTag[] = "b175b57d89ea6cb606fb3363f2538abd73a4c00b4a1386905bac809004cf1933";

TEST(HMAC, EmptyMessageThroughTheUpdateSlotStillGetsTheKeyPad) {
  Bytes key = FromHex(kEmptyKey);
  HMACObject h;
  // The calls go through the base class reference, so they reach HMACObject by way of the
  // MACEngine interface.
  MACEngine& engine = h;
  ASSERT_EQ(engine.Init(kHashSHA256, key.data(), static_cast<int32_t>(key.size())), 0);
  // A null pointer with length 0 is valid input here. The finishing call still has to hash the
  // inner key pad first, or the result would not be the MAC of an empty message.
  ASSERT_EQ(engine.Update(nullptr, 0, 1), 0);
  EXPECT_EQ(ToHex(engine.MAC(), static_cast<std::size_t>(engine.MACLength())), kEmptyTag);
  // A direct Final with nothing fed gives the same MAC.
  ASSERT_EQ(h.Final(), 0);
  // Neither Init nor Reset ran since the last MAC, so the key must have outlived it.
  EXPECT_EQ(ToHex(h.MAC(), 32), kEmptyTag);
}

TEST(HMAC, TwoMacsInARowWithoutResetWithAKeyLongerThanTheBlock) {
  // RFC 4231 test case 6: a 131-byte key, hashed first.
  Bytes key(131, 0xaa);
  const std::string msg = "Test Using Larger Than Block-Size Key - Hash Key First";
  const char* expected = "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54";
  HMACObject h;
  // 131 bytes exceed the 64-byte block of SHA-256, so the key is first reduced to its 32-byte
  // digest.
  ASSERT_EQ(h.Init(kHashSHA256, key.data(), 131), 0);
  // The second round starts with no Init or Reset between, so Final must leave the object ready
  // for a new message under the same key. Leftover state would show as a mismatch in round 1.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(h.Update(msg.data(), static_cast<uint32_t>(msg.size())), 0);
    ASSERT_EQ(h.Final(), 0);
    EXPECT_EQ(ToHex(h.MAC(), 32), expected) << "round " << round;
  }
  // ComputeMAC must replace this content. If it appended, the hex would begin with the three bytes
  // of "old".
  ByteString out("old");
  ASSERT_EQ(h.ComputeMAC(msg.data(), static_cast<uint32_t>(msg.size()), out), 0);
  EXPECT_EQ(ToHex(out), expected);
}

TEST(HMAC, ResetAbandonsTheMacInProgress) {
  Bytes key = FromHex(kEmptyKey);
  HMACObject h;
  ASSERT_EQ(h.Init(kHashSHA256, key.data(), static_cast<int32_t>(key.size())), 0);
  // The last argument of 0 leaves the MAC open, so these 7 bytes are pending when Reset runs.
  ASSERT_EQ(h.Update("garbage", 7, 0), 0);
  ASSERT_EQ(h.Reset(), 0);
  // Init is not repeated: Reset drops the pending bytes but keeps the hash and the key.
  ASSERT_EQ(h.Update(nullptr, 0, 1), 0);
  EXPECT_EQ(ToHex(h.MAC(), 32), kEmptyTag);
}

TEST(HMAC, UnknownHashIdFailsAtTheFirstUpdate) {
  HMACObject h;
  // Init accepts id 99 and returns 0, so a caller learns of a bad id only from Update, with data
  // or with an empty finishing call.
  EXPECT_EQ(h.Init(99, "k", 1), 0);
  EXPECT_EQ(h.Update("x", 1, 0), kResultUnknownHash);
  EXPECT_EQ(h.Update(nullptr, 0, 1), kResultUnknownHash);
}

TEST(MGF1, MasksMatchPython) {
  struct Case {
    Bytes seed;
    const char* hash;
    int32_t length;
    const char* mask;
  };
  Bytes counting;
  for (int i = 0; i < 20; ++i) counting.push_back(static_cast<uint8_t>(i));
  // The lengths cover how the mask is cut. 33 bytes of SHA-1 are one 20-byte block and 13 bytes of
  // a second, 100 of SHA-256 are three blocks and 4 bytes, and 64 of SHA-512 are exactly one. The
  // names also vary in case and hyphen, and all must be recognised.
  const Case kCases[] = {
      {{'s', 'e', 'e', 'd'},
       "SHA1",
       33,
       "09d8db2214e56d4dec8f9a3099b851a46886fe3f682e3c4f6a35ff98dd072c1124"},
      {counting, "sha-256", 100,
       "4e28bae1afb369dc4acfeea5e8568cdffd25cca5975eedad2f362dda26afcd0db67b9cbd115437869c4b1fe5"
       "f7329c8ab3cad8ec5bd482eda6f804621544db4a31c0671cb4716ca44e178848e46755898a286fd932cc0c2b"
       "7b489b16c46802688ce7498c"},
      {{},
       "SHA512",
       64,
       "ec2d57691d9b2d40182ac565032054b7d784ba96b18bcb5be0bb4e70e3fb041eff582c8af66ee50256539f21"
       "81d7f9e53627c0189da7e75a4d5ef10ea93b20b3"},
  };
  for (const Case& c : kCases) {
    ByteString out;
    // data() of an empty vector may be null, so the empty seed is passed as a pointer to a real
    // byte with length 0.
    const uint8_t empty = 0;
    ASSERT_EQ(MGF1(c.seed.empty() ? &empty : c.seed.data(), static_cast<int32_t>(c.seed.size()),
                   c.hash, c.length, out),
              0);
    EXPECT_EQ(ToHex(out), c.mask) << c.hash;
  }
}

TEST(MGF1, AppendsBehindExistingContentAndRefusesBadArguments) {
  ByteString out("keep");
  ASSERT_EQ(MGF1("seed", 4, "SHA1", 33, out), 0);
  // 4 bytes of "keep" and 33 of mask make 37.
  ASSERT_EQ(out.Length(), 37);
  EXPECT_EQ(std::string(out.CStr(), 4), "keep");
  EXPECT_EQ(ToHex(out.Bytes() + 4, 33),
            "09d8db2214e56d4dec8f9a3099b851a46886fe3f682e3c4f6a35ff98dd072c1124");

  ByteString untouched("x");
  // A zero length succeeds and adds nothing, while -1 below is an error.
  EXPECT_EQ(MGF1("seed", 4, "SHA1", 0, untouched), 0);
  EXPECT_EQ(MGF1(nullptr, 4, "SHA1", 10, untouched), kResultBadMGF1Argument);
  EXPECT_EQ(MGF1("seed", 4, "SHA1", -1, untouched), kResultBadMGF1Argument);
  // MGF1 does not take this hash name, although HMAC above serves SHA3-256 by id.
  EXPECT_EQ(MGF1("seed", 4, "SHA3-256", 10, untouched), kResultUnknownHash);
  // None of the calls above, successful or refused, may have changed the output.
  EXPECT_EQ(std::string(untouched.CStr()), "x");
}

}  // namespace
}  // namespace tavrel::test
