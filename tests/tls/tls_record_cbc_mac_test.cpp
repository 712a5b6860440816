#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crypto/hash/hash_ids.h"
#include "crypto/hash/hmac_object.h"
#include "tls/record_cbc_mac.h"

namespace tavrel {
namespace {

// The fixed-cost record MAC equals the plain HMAC over header and content for every content
// length a pad byte can leave, around the block and length-field edges of each hash, up to
// the largest record.
TEST(TLSRecordCBCMAC, EqualsHMACForEveryContentLength) {
  struct Row {
    int32_t hash;
    int32_t keyLength, macLength;
  };
  const Row rows[] = {{kHashSHA1, 20, 20}, {kHashSHA256, 32, 32}, {kHashSHA384, 48, 48}};
  const uint32_t largests[] = {0, 1, 42, 51, 55, 56, 64, 115, 116, 128, 300, 1000, 16384 + 1};
  std::vector<uint8_t> data(16384 + 1);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  for (const Row& row : rows) {
    uint8_t key[48];
    for (int i = 0; i < row.keyLength; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
    for (uint32_t largest : largests) {
      const uint32_t lowest = largest > 256 ? largest - 256 : 0;
      for (uint32_t length = lowest; length <= largest; ++length) {
        uint8_t header[13] = {0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              1,
                              2,
                              23,
                              3,
                              3,
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
        HMACObject hmac;
        ASSERT_EQ(0, hmac.Init(row.hash, key, row.keyLength));
        ASSERT_EQ(0, hmac.Update(header, 13u));
        ASSERT_EQ(0, hmac.Update(data.data(), length));
        ASSERT_EQ(0, hmac.Final());
        ASSERT_EQ(row.macLength, hmac.MACLength());
        uint8_t mac[64] = {};
        ASSERT_EQ(0, ComputeCBCRecordMAC(row.hash, key, row.keyLength, header, data.data(), length,
                                         largest, mac));
        ASSERT_EQ(0, std::memcmp(hmac.MAC(), mac, static_cast<size_t>(row.macLength)))
            << row.hash << " largest " << largest << " length " << length;
      }
    }
  }
}

// The cost is that of the largest length: key blocks, inner blocks of 13 + largest bytes with
// padding and length field, and the outer block.
TEST(TLSRecordCBCMAC, BlockCountsAndRefusals) {
  EXPECT_EQ(1 + 1 + 2, CBCRecordMACBlocks(kHashSHA1, 0));
  EXPECT_EQ(1 + 1 + 2, CBCRecordMACBlocks(kHashSHA256, 42));  // 13 + 42 + 1 + 8 = 64
  EXPECT_EQ(1 + 2 + 2, CBCRecordMACBlocks(kHashSHA256, 43));
  EXPECT_EQ(1 + 1 + 2, CBCRecordMACBlocks(kHashSHA384, 98));  // 13 + 98 + 1 + 16 = 128
  EXPECT_EQ(1 + 2 + 2, CBCRecordMACBlocks(kHashSHA384, 99));
  EXPECT_EQ(0, CBCRecordMACBlocks(kHashMD5, 10));
  uint8_t key[20] = {}, header[13] = {}, data[10] = {}, mac[64];
  EXPECT_NE(0, ComputeCBCRecordMAC(kHashMD5, key, 16, header, data, 10, 10, mac));
  std::vector<uint8_t> longKey(65, 1);
  EXPECT_NE(0, ComputeCBCRecordMAC(kHashSHA1, longKey.data(), 65, header, data, 10, 10, mac));
}

}  // namespace
}  // namespace tavrel
