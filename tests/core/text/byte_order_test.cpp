/*
 * Checks the free functions that pack, read, swap and flip bytes, then the small record helpers
 * for multiples, counters, copies and file sizes. The byte tests compare raw memory as well as the
 * value read back, so two matching mistakes in a writer and its reader cannot cancel out. The
 * record tests also fix who frees a clone and which field a write reaches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/byte_order.h"
#include "core/text/record_helpers.h"
#include "platform/file.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

TEST(ByteOrder, PutAndGetInBothOrders) {
  uint8_t be[4];
  uint8_t le[4];
  PutUIntBE(0x0102, be, 0, 4);
  PutUIntLE(0x0102, le, 4);
  EXPECT_EQ(0, std::memcmp(be, "\x00\x00\x01\x02", 4));
  EXPECT_EQ(0, std::memcmp(le, "\x02\x01\x00\x00", 4));
  EXPECT_EQ(0x0102u, GetUIntBE64(be, 4));
  EXPECT_EQ(0x0102u, GetUIntLE(le, 4));
  EXPECT_EQ(0x0102u, GetUInt32BE(be));
  EXPECT_EQ(0x0102u, GetUInt32LE(le, 0));
  // The write below starts at index 1, so the first byte keeps this zero fill and is part of the
  // comparison.
  uint8_t wide[10] = {};
  PutUIntBE(0x0102030405060708ULL, wide, 1, 9);
  EXPECT_EQ(0, std::memcmp(wide, "\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08", 10));
  EXPECT_EQ(0x0102030405060708ULL, GetUIntBE64(wide, 10));
  EXPECT_EQ(0u, GetUIntBE64(wide, 0));
  uint8_t lewide[9];
  // Nine bytes for an eight-byte value leave a zero in the last place. Shifting a 64-bit value by
  // 64 is undefined in C++, so that byte cannot come from a plain shift by 8 * 8.
  PutUIntLE(0x0807060504030201ULL, lewide, 9);
  EXPECT_EQ(0, std::memcmp(lewide, "\x01\x02\x03\x04\x05\x06\x07\x08\x00", 9));
  EXPECT_EQ(0x0807060504030201ULL, GetUIntLE(lewide, 9));
}

TEST(ByteOrder, BoundedReads) {
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  struct Case {
    int32_t length;
    int32_t offset;
    int32_t n;
    uint32_t value;
  };
  // Rows are length, offset, count and value. Four bytes wanted at offset 1 of three are cut to
  // two, and the result is 0x2233, not shifted up to fill the missing places.
  const std::vector<Case> cases = {
      {3, 1, 4, 0x2233}, {3, 3, 4, 0}, {3, 0, 2, 0x1122}, {3, 0, 0, 0}, {3, 0, 9, 0x112233},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, GetUIntBE(bytes, c.length, c.offset, c.n)) << c.offset << " " << c.n;
  const uint8_t five[] = {1, 2, 3, 4, 5};
  // Five bytes do not fit in 32 bits, so the leading 01 drops out and the last four remain.
  EXPECT_EQ(0x02030405u, GetUIntBEAt(five, 0, 5));
  EXPECT_EQ(0x0304u, GetUIntBEAt(five, 2, 2));
}

TEST(ByteOrder, SwapsAndBits) {
  EXPECT_EQ(0x44u, ByteSwapN(0x11223344, 1));
  EXPECT_EQ(0x4433u, ByteSwapN(0x11223344, 2));
  EXPECT_EQ(0x443322u, ByteSwapN(0x11223344, 3));
  EXPECT_EQ(0x44332211u, ByteSwapN(0x11223344, 4));
  // A count of 5 gives the same result as 4, but a count of 8 gives 0, so wide counts do not
  // simply behave like 4.
  EXPECT_EQ(0x44332211u, ByteSwapN(0x11223344, 5));
  EXPECT_EQ(0u, ByteSwapN(0x11223344, 8));
  EXPECT_EQ(0x0807060504030201ULL, ByteSwap64(0x0102030405060708ULL));
  uint8_t r[] = {1, 2, 3, 4, 5};
  ReverseBytes(r, 5);
  EXPECT_EQ(0, std::memcmp(r, "\x05\x04\x03\x02\x01", 5));
  ReverseBytes(r, 1);
  EXPECT_EQ(5, r[0]);
  uint8_t x[] = {0xFF, 0x0F, 0x00};
  const uint8_t y[] = {0x0F, 0x0F, 0xAA};
  XorBytes(x, y, 3);
  EXPECT_EQ(0, std::memcmp(x, "\xF0\x00\xAA", 3));
  // Bit 0 is the highest bit: index 0 is 0x80, index 3 is 0x10 and index 7 is 0x01.
  EXPECT_EQ(0x80, SetBitInByte(0, 0, true));
  EXPECT_EQ(0xFE, SetBitInByte(0xFF, 7, false));
  EXPECT_EQ(0x10, SetBitInByte(0x10, 3, true));
}

TEST(ByteOrder, UIntToBytesLE) {
  ByteString s("old");
  // Success is 1 here, not the 0 used by most calls in these tests, and it is also 1 when zero
  // bytes are asked for.
  EXPECT_EQ(1, UIntToBytesLE(0x0102, s, 3));
  EXPECT_EQ(std::string("\x02\x01\x00", 3), std::string(s.Data(), 3));
  EXPECT_EQ(3, s.Length());
  EXPECT_EQ(1, UIntToBytesLE(0x0102, s, 0));
  EXPECT_EQ(0, s.Length());
}

TEST(RecordHelpers, LeastCommonMultipleAndCounters) {
  EXPECT_EQ(12, LeastCommonMultiple(4, 6));
  EXPECT_EQ(12, LeastCommonMultiple(6, 4));
  EXPECT_EQ(0, LeastCommonMultiple(0, 6));
  EXPECT_EQ(0, LeastCommonMultiple(6, 0));
  EXPECT_EQ(168, LeastCommonMultiple(56, 168));
  EXPECT_EQ(7 * 11, LeastCommonMultiple(7, 11));
  // The second value is the count and the first its limit. The pair needs a 64-bit comparison: cut
  // to 32 bits, the limit 0x100000000 would be 0 and already reached.
  CounterPair c{0x100000000LL, 0xFFFFFFFFLL};
  EXPECT_FALSE(CounterReached(c));
  c.count = 0x100000000LL;
  EXPECT_TRUE(CounterReached(c));
  CounterPair negative{-1, -2};
  EXPECT_FALSE(CounterReached(negative));
}

TEST(RecordHelpers, CopiesAndAttachedFields) {
  Triple t{1, 2, 3};
  Triple* copy = CloneTriple(t);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(3, copy->third);
  AttachedField field;
  EXPECT_EQ(0, SetAttachedField(field, 9));
  EXPECT_EQ(9, field.own);
  // Once a record is attached, the setter writes to its third member and leaves own at 9.
  field.attached = copy;
  EXPECT_EQ(0, SetAttachedField(field, 11));
  EXPECT_EQ(11, copy->third);
  EXPECT_EQ(9, field.own);
  // The clone belongs to the caller and is freed here. field.attached still holds its address, so
  // the field must not be set again after this.
  plat::HeapFree(copy);
  IdString a;
  a.id = 5;
  a.text.AssignCStr(std::string(150, 'z').c_str());
  IdString b;
  ASSERT_EQ(0, b.Assign(a));
  EXPECT_EQ(5, b.id);
  EXPECT_TRUE(b.text.Equals(a.text));
  EXPECT_EQ(0, DefaultReturnZero());
  EXPECT_EQ(1, DefaultReturnOne());
  DefaultNoOp();
}

TEST(RecordHelpers, FileSizes) {
  std::string path = test::MakeTempDir("record_helpers_file_size") + "/data.bin";
  plat::FileRef file = plat::CreateFileA(path.c_str(), plat::kGenericWrite | plat::kGenericRead, 0,
                                         plat::kCreateAlways, plat::kAttributeNormal);
  ASSERT_NE(plat::kInvalidFile, file);
  // 70000 is more than 16 bits can hold; a size cut to 16 bits would come out as 4464.
  std::string bytes(70000, 'z');
  uint32_t written = 0;
  ASSERT_TRUE(plat::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
  EXPECT_EQ(70000, GetFileSize64(file));
  // Starts at 7 so that the zero written for the high half can be seen.
  uint32_t high = 7;
  EXPECT_EQ(70000u, plat::GetFileSize(file, &high));
  EXPECT_EQ(0u, high);
  EXPECT_TRUE(plat::CloseHandle(file));
  plat::DeleteFileA(path.c_str());
  EXPECT_EQ(-1, GetFileSize64(plat::kInvalidFile));
  EXPECT_EQ(0xFFFFFFFFu, plat::GetFileSize(plat::kInvalidFile, nullptr));
}

}  // namespace
}  // namespace tavrel
