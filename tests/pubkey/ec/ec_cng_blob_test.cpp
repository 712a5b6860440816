// ECKeyParts::FromCNGBlob: public and private blobs of the three CNG curves, sizes refused.
#include <gtest/gtest.h>

#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"
#include "pubkey/ec/ec_test_util.h"

namespace tavrel {
namespace {

// The result expected from FromCNGBlob when the blob's length fits none of the three curves.
constexpr int kBlobSize = 1409;

// Lays out the magic, a four-byte little-endian coordinate size, X, Y, and d if wanted, then
// filler. Nothing is padded here, so the key's fields must already have the full coordinate width.
// A public blob on curve 0 takes 8 + 2 * 32 = 72 bytes.
ByteString Blob(const char* magic, const ECKeyParts& key, bool withPrivate, int32_t extra = 0) {
  ByteString blob;
  blob.Append(magic, 4);
  // One byte is enough for the size, since the widest coordinate used here is 66 bytes.
  const uint8_t size[4] = {static_cast<uint8_t>(key.x.Length()), 0, 0, 0};
  blob.Append(size, 4);
  blob.AppendString(key.x);
  blob.AppendString(key.y);
  if (withPrivate) blob.AppendString(key.d);
  blob.AppendRepeated('\x5a', extra);
  return blob;
}

TEST(ECCNGBlob, PublicAndPrivateBlobsOfTheThreeCurves) {
  struct Case {
    int32_t curveId;
    const char* magic;
    bool isPrivate;
    int32_t extra;  // trailing bytes that do not make a whole coordinate more
  };
  // An odd last digit marks a public blob and an even one a private blob, for the ECK and the ECS
  // magics alike. At most 1 extra byte fits after two coordinates and 2 after three: (8 + 96 + 2 -
  // 8) / 3 is still 32.
  const Case cases[] = {{0, "ECK1", false, 0}, {0, "ECK2", true, 0},  {0, "ECS1", false, 1},
                        {0, "ECS2", true, 2},  {1, "ECK3", false, 0}, {1, "ECS4", true, 0},
                        {2, "ECK5", false, 0}, {2, "ECS6", true, 0},  {2, "ECK6", true, 2}};
  for (const Case& c : cases) {
    ECKeyParts source;
    ASSERT_EQ(0, GenerateKeyOnCurve(c.curveId, source));
    ECKeyParts parts;
    // Starting from a full key on another curve shows that loading replaces the curve and that a
    // public blob clears the old d.
    ASSERT_EQ(0, GenerateKeyOnCurve(c.curveId == 0 ? 1 : 0, parts));  // an earlier key
    ASSERT_EQ(0, parts.FromCNGBlob(Blob(c.magic, source, c.isPrivate, c.extra))) << c.magic;
    EXPECT_EQ(parts.curveId, c.curveId);
    EXPECT_TRUE(parts.x.Equals(source.x));
    EXPECT_TRUE(parts.y.Equals(source.y));
    EXPECT_EQ(parts.d.IsEmpty(), !c.isPrivate) << c.magic;
    ASSERT_NE(parts.GetCurve(), nullptr);
    EXPECT_EQ(parts.GetCurve()->FieldSize(), source.x.Length());
    if (c.isPrivate) {
      EXPECT_TRUE(parts.d.Equals(source.d));
    }
    // The record works as a key: a signature of the source verifies with it.
    ECEngine signer, verifier;
    ASSERT_EQ(0, signer.SetKey(source));
    ASSERT_EQ(0, verifier.SetKey(parts));
    const uint8_t hash[32] = {1, 2, 3};
    ByteString signature;
    ASSERT_EQ(0, signer.Sign(hash, 32, signature));
    int32_t valid = 0;
    ASSERT_EQ(0, verifier.Verify(hash, 32, signature.Bytes(), signature.Length(), valid));
    EXPECT_EQ(valid, 1) << c.magic;
  }
}

TEST(ECCNGBlob, TheCoordinateSizeComesFromTheBlobLength) {
  struct Case {
    const char* magic;
    int32_t length;
    int expected;
    int32_t curveId;
  };
  // The expected size is (length - 8) / 2 for public magics and / 3 for private ones, rounded
  // down. ECK1 with 104 bytes gives 48 and so curve 1, while ECK2 with the same 104 bytes gives 32
  // and curve 0. ECK6 with 205 bytes gives 65, which fits no curve.
  const Case cases[] = {{"", 0, kBlobSize, -1},       {"ECK1", 4, kBlobSize, -1},
                        {"ECK1", 7, kBlobSize, -1},   {"ECK1", 8, kBlobSize, -1},
                        {"ECK1", 70, kBlobSize, -1},  {"ECK1", 72, 0, 0},
                        {"ECK1", 73, 0, 0},           {"ECK2", 72, kBlobSize, -1},
                        {"ECK2", 104, 0, 0},          {"ECK1", 104, 0, 1},
                        {"ECS3", 64, kBlobSize, -1},  {"ECS1", 88, kBlobSize, -1},
                        {"ECK5", 140, 0, 2},          {"ECK6", 206, 0, 2},
                        {"ECK6", 205, kBlobSize, -1}, {"ECK1", 8 + 2 * 40, kBlobSize, -1}};
  for (const Case& c : cases) {
    ByteString blob;
    // Bytes 4 to 7, the size field, become 53, 66, 79 and 92, which match no row's coordinate
    // size, so an accepted row proves the field is not relied on. The coordinates are arbitrary
    // too: loading does not check that the point is on the curve.
    for (int32_t i = 0; i < c.length; ++i)
      blob.AppendByte(i < 4 && c.magic[0] ? static_cast<uint8_t>(c.magic[i])
                                          : static_cast<uint8_t>(i * 13 + 1));
    ECKeyParts parts;
    // A marker value: a refused blob must leave curveId as it was.
    parts.curveId = 7;
    EXPECT_EQ(parts.FromCNGBlob(blob), c.expected) << c.magic << " " << c.length;
    EXPECT_EQ(parts.curveId, c.expected ? 7 : c.curveId) << c.magic << " " << c.length;
  }
}

}  // namespace
}  // namespace tavrel
