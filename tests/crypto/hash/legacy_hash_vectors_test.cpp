// The published vectors of MD2, MD4 (RFC 1319/1320), MD5 (RFC 1321), RIPEMD-160 (its authors'
// page), the hash-test-vectors set, and one million 'a' for every hash id.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hash/hash_test_support.h"

namespace tavrel::test {
namespace {

TEST(LegacyHashVectors, MD2AndMD4FromTheirRfcs) {
  Json file = ReadJsonVectors("transcribed/md2-md4-rfc1319-1320.json");
  const Json& tests = file["tests"];
  // Both RFCs use the same seven messages, so each entry carries an MD2 and an MD4 digest. The
  // exact count keeps a shortened file from passing.
  ASSERT_EQ(tests.items.size(), 7u);
  for (const Json& t : tests.items) {
    const std::string& text = t["message_ascii"].text;
    // The text's bytes are hashed as they stand, with no terminating zero. The empty string
    // becomes an empty message.
    Bytes msg(text.begin(), text.end());
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
      EXPECT_EQ(ToHex(HashInPieces(kHashMD2, msg, piece)), t["md2"].text) << text;
      EXPECT_EQ(ToHex(HashInPieces(kHashMD4, msg, piece)), t["md4"].text) << text;
    }
  }
}

struct RspFile {
  const char* path;
  uint32_t id;
};

TEST(LegacyHashVectors, MD5AndRIPEMD160ResponseFiles) {
  const RspFile kFiles[] = {{"pyca-vectors/hashes/MD5/rfc-1321.txt", kHashMD5},
                            {"pyca-vectors/hashes/ripemd160/ripevectors.txt", kHashRIPEMD160}};
  for (const RspFile& f : kFiles) {
    auto records = ReadRsp(f.path);
    // This guards against a file that yields few or no records, which the loop below would pass in
    // silence.
    ASSERT_GE(records.size(), 7u) << f.path;
    for (const Record& r : records) {
      Bytes msg = RecordMessage(r);
      EXPECT_EQ(ToHex(HashInPieces(f.id, msg)), r.at("MD")) << f.path << " Len " << r.at("Len");
      // The second run feeds single bytes, so each block is gathered in the buffer and never
      // arrives complete in one update.
      EXPECT_EQ(ToHex(HashInPieces(f.id, msg, 1)), r.at("MD")) << f.path;
    }
  }
}

TEST(LegacyHashVectors, HashTestVectorsSet) {
  struct Column {
    const char* key;
    uint32_t id;
  };
  // The key is both the JSON member that holds the expected digest and the label in a failure
  // message, so it has to match the spelling used in the file.
  const Column kColumns[] = {
      {"md4", kHashMD4},       {"md5", kHashMD5},       {"ripemd160", kHashRIPEMD160},
      {"sha1", kHashSHA1},     {"sha224", kHashSHA224}, {"sha256", kHashSHA256},
      {"sha384", kHashSHA384}, {"sha512", kHashSHA512}};
  Json file = ReadJsonVectors("hash-test-vectors/index.json");
  ASSERT_EQ(file.items.size(), 196u);
  for (const Json& t : file.items) {
    // The inputs are stored in base64, while the digests are compared as hex text.
    Bytes msg = FromBase64(t["input"].text);
    for (const Column& c : kColumns) {
      // 61 divides neither the 64-byte nor the 128-byte block. The first piece leaves 61 bytes
      // buffered, the second fills the missing 3 and leaves 58, so the buffer offset keeps moving
      // through a long message.
      EXPECT_EQ(ToHex(HashInPieces(c.id, msg, 61)), t[c.key].text) << c.key << " " << msg.size();
    }
  }
}

// The table gives its ids as plain numbers, so renumbering the hash constants fails here even
// where tests using the names still pass. Entry 11 is the digest of entry 1 followed by that of
// entry 0, 16 + 20 = 36 bytes.
struct MillionA {
  uint32_t id;
  const char* digest;
};

// Computed with Python's hashlib and pycryptodome (MD2, MD4).
const MillionA kMillionA[] = {
    {0, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {1, "7707d6ae4e027c70eea2a935c2296f21"},
    {2, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {3, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {4,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce5"
     "77c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    {5, "37ab331d76f0d36de422bd0edeb22a28accd487b7a8453ae965dd287"},
    {6, "9a59a052930187a97038cae692f30708aa6491923ef5194394dc68d56c74fb21"},
    {7,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f"
     "3d8985"},
    {8, "52783243c1697bdbe16d37f97f68f08325dc1528"},
    {9, "bbce80cc6bb65e5c6745e30d4eeca9a4"},
    {10, "8c0a09ff1216ecaf95c8130953c62efd"},
    {11, "7707d6ae4e027c70eea2a935c2296f2134aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {12, "d69335b93325192e516a912e6d19a15cb51c6ed5c15243e7a7fd653c"},
    {13, "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
    {14,
     "eee9e24d78c1855337983451df97c8ad9eedf256c6334f8e948d252d5e0e76847aa0774ddb90a842190d2c558b"
     "4b8340"},
    {15,
     "3c3a876da14034ab60627c077bb98f7e120a2a5370212dffb3385a18d4f38859ed311d0a9d5141ce9cc5c66ee6"
     "89b266a8aa18ace8282a0e0db596c90b0a7b87"},
    {16, "9d222c79c4ff9d092cf6ca86143aa411e369973808ef97093255826c5572ef58"},
    {17,
     "3578a7a4ca9137569cdf76ed617d31bb994fca9c1bbf8b184013de8234dfd13a3fd124d4df76c0a539ee7dd2f6"
     "e1ec346124c815d9410e145eb561bcd97b18ab"},
};

class MillionAs : public ::testing::TestWithParam<CodePath> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() works in this
  // initialiser. As a member, the scope object exists before the test body starts and lasts until
  // the body has ended.
  CodePathScope path_{GetParam()};
};

TEST_P(MillionAs, EveryIdInOneUpdateAndInLargePieces) {
  // A million bytes are exactly 15625 blocks of 64, so for those hashes the padding falls in a
  // block of its own. With 128-byte blocks, 64 bytes are left over.
  Bytes msg(1000000, 'a');
  for (const MillionA& m : kMillionA) {
    // An id without an accelerated form has nothing different to run on the portable path, so it
    // is skipped there.
    if (GetParam() == CodePath::kPortable && !HasAcceleratedForm(m.id)) continue;
    EXPECT_EQ(ToHex(HashInPieces(m.id, msg)), m.digest) << "id " << m.id;
    // 4099 is 64 * 64 + 3, so each piece moves the block offset by 3 bytes. 243 full pieces leave
    // a last one of 3943.
    EXPECT_EQ(ToHex(HashInPieces(m.id, msg, 4099)), m.digest) << "id " << m.id;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, MillionAs, ::testing::ValuesIn(AllCodePaths()), CodePathName);

}  // namespace
}  // namespace tavrel::test
