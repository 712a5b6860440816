/*
 * Runs ByteBuffer through writing, fixing up, reading, peeking, copying and heap exhaustion, and
 * compares result codes, content and cursor along the way. Reads move the cursor forward, plain
 * writes append at the end and leave the cursor behind the last byte, and writes at a given offset
 * leave it where it was. Tables of lambdas run every write against a fresh buffer, so no row
 * depends on another. The last test also changes the heap's shared failure setting, which has to
 * be restored before the next test runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text/byte_buffer.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the whole content from Data(), whatever the cursor is, so bytes that were already read are
// compared too.
Bytes Content(const ByteBuffer& b) {
  return Bytes(b.Data(), b.Data() + b.Size());
}

ByteBuffer Over(const Bytes& bytes) {
  return ByteBuffer::FromBytes(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
}

TEST(ByteBuffer, WritersAppendBigEndianAndAdvanceTheCursor) {
  struct Case {
    const char* name;
    std::function<int(ByteBuffer&)> write;
    Bytes bytes;
  };
  const TextString text("xyz");
  // Values wider than their field lose the high bits: 0x12345 written as 16 bits leaves 0x23 0x45.
  // The block forms put a four-byte length first, and a null C string counts as length 0. In the
  // last row 258 is 0x000102 and 772 is 0x0304, giving 0 1 2 3 4.
  const std::vector<Case> cases = {
      {"byte", [](ByteBuffer& b) { return b.WriteByte(0x1FF); }, {0xFF}},
      {"uint16", [](ByteBuffer& b) { return b.WriteUInt16(0x12345); }, {0x23, 0x45}},
      {"uint24", [](ByteBuffer& b) { return b.WriteUInt24(0x01020304); }, {0x02, 0x03, 0x04}},
      {"uint32", [](ByteBuffer& b) { return b.WriteUInt32(0xDEADBEEF); }, {0xDE, 0xAD, 0xBE, 0xEF}},
      {"uint64",
       [](ByteBuffer& b) { return b.WriteUInt64(0x0102030405060708ULL); },
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"bytes at offset", [](ByteBuffer& b) { return b.WriteBytes("abcd", 1, 2); }, {'b', 'c'}},
      {"string", [&](ByteBuffer& b) { return b.WriteString(text); }, {'x', 'y', 'z'}},
      {"block", [](ByteBuffer& b) { return b.WriteBlock("ab", 2); }, {0, 0, 0, 2, 'a', 'b'}},
      {"block string",
       [&](ByteBuffer& b) { return b.WriteBlockString(text); },
       {0, 0, 0, 3, 'x', 'y', 'z'}},
      {"block text",
       [](ByteBuffer& b) { return b.WriteBlockCStr("abc"); },
       {0, 0, 0, 3, 0x61, 0x62, 0x63}},
      {"empty block text", [](ByteBuffer& b) { return b.WriteBlockCStr(nullptr); }, {0, 0, 0, 0}},
      {"24 then 16",
       [](ByteBuffer& b) { return b.WriteUInt24(258) | b.WriteUInt16(772); },
       {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    ByteBuffer b;
    EXPECT_EQ(0, c.write(b)) << c.name;
    EXPECT_EQ(c.bytes, Content(b)) << c.name;
    EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), b.Cursor()) << c.name;
  }
}

TEST(ByteBuffer, WriteBufferAppendsTheWholeOtherContent) {
  ByteBuffer other = Over({1, 2, 3});
  // Moves the cursor of other to 1. An append that started from there would lose the leading 1 in
  // the expected content.
  other.ReadByte();  // its cursor does not matter
  ByteBuffer b;
  ASSERT_EQ(0, b.WriteByte(9));
  ASSERT_EQ(0, b.WriteBuffer(other));
  // Source and target are the same storage here, so the four bytes to copy have to be settled
  // before the buffer grows to eight.
  ASSERT_EQ(0, b.WriteBuffer(b));  // itself
  EXPECT_EQ((Bytes{9, 1, 2, 3, 9, 1, 2, 3}), Content(b));
  EXPECT_EQ(8, b.Cursor());
}

TEST(ByteBuffer, FixUpWritersOverwriteWithoutMovingTheCursor) {
  struct Case {
    const char* name;
    std::function<int(ByteBuffer&)> write;
    Bytes bytes;
  };
  // WriteAt takes the data first, then offset and length, while the Put forms take the offset
  // first and the value second.
  const std::vector<Case> cases = {
      {"uint24 at 1", [](ByteBuffer& b) { return b.PutUInt24At(1, 258); }, {9, 0, 1, 2, 9, 9}},
      {"uint16 at 4",
       [](ByteBuffer& b) { return b.PutUInt16At(4, 0xABCD); },
       {9, 9, 9, 9, 0xAB, 0xCD}},
      {"uint32 at 0",
       [](ByteBuffer& b) { return b.PutUInt32At(0, 0x01020304); },
       {1, 2, 3, 4, 9, 9}},
      {"4 bytes at 4 grow",
       [](ByteBuffer& b) { return b.WriteAt("wxyz", 4, 4); },
       {9, 9, 9, 9, 'w', 'x', 'y', 'z'}},
      // The gap between the old end and the offset is zero, never stale heap bytes.
      {"past the end",
       [](ByteBuffer& b) { return b.WriteAt("z", 8, 1); },
       {9, 9, 9, 9, 9, 9, 0, 0, 'z'}},
  };
  for (const Case& c : cases) {
    ByteBuffer b;
    // Six nines put the end and the cursor at 6 and make untouched bytes easy to tell from written
    // ones and from the zero gap.
    for (int i = 0; i < 6; ++i) b.WriteByte(9);
    EXPECT_EQ(0, c.write(b)) << c.name;
    EXPECT_EQ(c.bytes, Content(b)) << c.name;
    EXPECT_EQ(6, b.Cursor()) << c.name;
  }
}

TEST(ByteBuffer, FixUpWritersRefuseARangeBeforeTheBytesWith1080) {
  struct Case {
    const char* name;
    std::function<int(ByteBuffer&)> write;
  };
  // Two bytes at -1 would straddle the start, one before it and one at index 0. The whole write is
  // refused, so even the half that lies in range must not change.
  const std::vector<Case> cases = {
      {"bytes at -1", [](ByteBuffer& b) { return b.WriteAt("ab", -1, 2); }},
      {"uint16 at -1", [](ByteBuffer& b) { return b.PutUInt16At(-1, 0xABCD); }},
      {"uint24 at -5", [](ByteBuffer& b) { return b.PutUInt24At(-5, 1); }},
      {"uint32 at INT32_MIN", [](ByteBuffer& b) { return b.PutUInt32At(INT32_MIN, 1); }},
      {"negative length", [](ByteBuffer& b) { return b.WriteAt("ab", 2, -1); }},
  };
  for (const Case& c : cases) {
    ByteBuffer b;
    for (int i = 0; i < 4; ++i) b.WriteByte(9);
    EXPECT_EQ(kResultPastEnd, c.write(b)) << c.name;
    EXPECT_EQ(Bytes({9, 9, 9, 9}), Content(b)) << c.name;
    EXPECT_EQ(4, b.Cursor()) << c.name;
  }
}

TEST(ByteBuffer, CheckedReadersRefuseShortInputWith1080) {
  ByteBuffer b = Over({0x01, 0x02});
  // The 77 is a marker: a checked read that fails must leave its output as it was, besides leaving
  // the cursor.
  uint32_t value = 77;
  EXPECT_EQ(kResultPastEnd, b.ReadUInt24(&value));
  EXPECT_EQ(77u, value);
  EXPECT_EQ(0, b.Cursor());
  EXPECT_EQ(kResultPastEnd, b.ReadUInt32(&value));
  EXPECT_EQ(-1, b.ReadUInt24Value());
  EXPECT_EQ(-1, b.ReadUInt32Value());
  EXPECT_EQ(0, b.Cursor());
  // The refused wider reads consumed nothing, so both bytes are still there and give 0x0102, which
  // is 258.
  EXPECT_EQ(258, b.ReadUInt16Value());
  EXPECT_EQ(2, b.Cursor());
  EXPECT_EQ(-1, b.ReadByte());
  EXPECT_EQ(kResultPastEnd, b.ReadUInt16(&value));
  EXPECT_EQ(2, b.Cursor());
}

TEST(ByteBuffer, ValueReadersDecodeBigEndian) {
  ByteBuffer b = Over({0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01, 0x7F, 0xAB});
  // Since the 32-bit value comes back signed, 0xFFFFFFFF would look like the -1 for short input.
  // ReadUInt32 keeps result and value apart.
  EXPECT_EQ(-2, b.ReadUInt32Value());  // 0xFFFFFFFE comes out negative
  uint32_t value = 0;
  ASSERT_EQ(0, b.ReadUInt32(&value));
  EXPECT_EQ(0x80000001u, value);
  int32_t signedByte = 0;
  ASSERT_EQ(0, b.ReadSignedByte(&signedByte));
  EXPECT_EQ(127, signedByte);
  // 0xAB is 171, and 171 - 256 gives -85.
  ASSERT_EQ(0, b.ReadSignedByte(&signedByte));
  EXPECT_EQ(-85, signedByte);
  EXPECT_EQ(-1, b.ReadSignedByte(&signedByte));
  EXPECT_EQ(-85, signedByte);

  ByteBuffer ff = Over({0xFF});
  // The byte 0xFF decodes to -1 as well, so the end of input shows in the return code and not in
  // the value.
  ASSERT_EQ(0, ff.ReadSignedByte(&signedByte));
  EXPECT_EQ(-1, signedByte);
}

TEST(ByteBuffer, PeekersReadAtAnOffsetOrGiveMinusOne) {
  ByteBuffer b = Over({0x10, 0x20, 0x30});
  struct Case {
    int32_t offset;
    int32_t byte, u16, u24;
  };
  // At offset 1 two bytes remain, enough for 0x2030 but not for three bytes. A value of at most 24
  // bits is never negative, so -1 is unambiguous here.
  const std::vector<Case> cases = {
      {0, 0x10, 0x1020, 0x102030},
      {1, 0x20, 0x2030, -1},
      {2, 0x30, -1, -1},
      {3, -1, -1, -1},
      {-1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.byte, b.PeekByte(c.offset)) << c.offset;
    EXPECT_EQ(c.u16, b.PeekUInt16(c.offset)) << c.offset;
    EXPECT_EQ(c.u24, b.PeekUInt24(c.offset)) << c.offset;
  }
  EXPECT_EQ(0, b.Cursor());
}

TEST(ByteBuffer, RangeChecks) {
  ByteBuffer b = Over({1, 2, 3, 4});
  struct Case {
    int32_t offset, length;
    int result;
  };
  // An offset equal to the size is accepted with length 0, but one past it is not. INT32_MAX + 1
  // does not fit in 32 bits, so a plain 32-bit sum of offset and length could not decide that row.
  const std::vector<Case> cases = {
      {0, -1, kResultPastEnd},
      {4, 0, 0},
      {0, 4, 0},
      {1, 4, kResultPastEnd},
      {5, 0, kResultPastEnd},
      {-1, 1, kResultPastEnd},
      {INT32_MAX, 1, kResultPastEnd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, b.CheckRange(c.offset, c.length)) << c.offset << "," << c.length;
  }
  b.ReadByte();
  // Availability counts from the cursor: one of four bytes is read, so three remain.
  EXPECT_EQ(0, b.CheckAvailable(3));
  EXPECT_EQ(kResultPastEnd, b.CheckAvailable(4));
}

TEST(ByteBuffer, ReadCopiesWhatRemains) {
  ByteBuffer b = Over({'a', 'b', 'c', 'd', 'e'});
  b.SetCursor(2);
  ByteString out("untouched");
  EXPECT_EQ(0, b.Read(0, &out));
  EXPECT_STREQ("untouched", out.CStr());
  // A count beyond the end is cut to what is left, here the three bytes from index 2, and still
  // succeeds. With nothing left the next call returns 1 and keeps the old output.
  EXPECT_EQ(0, b.Read(10, &out));
  EXPECT_STREQ("cde", out.CStr());
  EXPECT_EQ(5, b.Cursor());
  out.AssignCStr("kept");
  EXPECT_EQ(1, b.Read(10, &out));
  EXPECT_STREQ("kept", out.CStr());

  b.SetCursor(1);
  char destination[8] = "-------";
  // Three bytes go to index 2 of the destination. No terminator is added, so the dashes behind
  // them survive.
  EXPECT_EQ(0, b.ReadInto(destination, 2, 3));
  EXPECT_STREQ("--bcd--", destination);
  EXPECT_EQ(4, b.Cursor());
  EXPECT_EQ(0, b.ReadInto(destination, 0, 100));
  EXPECT_STREQ("e-bcd--", destination);

  char out4[5] = "....";
  EXPECT_EQ(0, b.CopyOut(3, 2, out4, 1));
  EXPECT_STREQ(".de.", out4);
  // Unlike Read and ReadInto, CopyOut does not shorten a request: 4 + 2 passes the size of 5, and
  // nothing is copied.
  EXPECT_EQ(kResultPastEnd, b.CopyOut(4, 2, out4, 0));
  EXPECT_EQ(kResultPastEnd, b.CopyOut(-1, 1, out4, 0));
  EXPECT_STREQ(".de.", out4);
}

TEST(ByteBuffer, DataAtPointsIntoTheBytes) {
  ByteBuffer b = Over({5, 6, 7});
  int32_t remaining = -1;
  const uint8_t* p = b.DataAt(1, &remaining);
  EXPECT_EQ(2, remaining);
  EXPECT_EQ(6, p[0]);
  EXPECT_EQ(b.Data() + 1, p);
  // At the end, and for a negative offset, the pointer can still be read and yields a zero byte.
  // Callers must go by remaining, not by a null check.
  p = b.DataAt(3, &remaining);
  EXPECT_EQ(0, remaining);
  EXPECT_EQ(0, *p);
  EXPECT_EQ(0, *b.DataAt(-2, &remaining));
  EXPECT_EQ(0, remaining);
}

TEST(ByteBuffer, CopiesOwnTheirBytes) {
  ByteBuffer a = Over({1, 2, 3});
  a.ReadByte();
  ByteBuffer b;
  ASSERT_EQ(0, b.Assign(a));
  EXPECT_EQ(1, b.Cursor());
  // Assign brought the cursor over as 1, yet the write lands behind the 3, not at index 1. The
  // source keeps its three bytes.
  ASSERT_EQ(0, b.WriteByte(4));
  EXPECT_EQ((Bytes{1, 2, 3}), Content(a));
  EXPECT_EQ((Bytes{1, 2, 3, 4}), Content(b));
  ByteBuffer c(a);
  EXPECT_NE(a.Data(), c.Data());
  EXPECT_EQ(Content(a), Content(c));
  ByteBuffer empty;
  ASSERT_EQ(0, c.Assign(empty));
  EXPECT_EQ(0, c.Size());
  EXPECT_EQ(0, c.Cursor());
}

TEST(ByteBuffer, ReleasedHandleStartsAgainEmpty) {
  ByteBuffer b = ByteBuffer::FromString(ByteString("hello"));
  EXPECT_EQ(5, b.Size());
  EXPECT_EQ(0, b.Cursor());
  b.Release();
  EXPECT_EQ(0, b.Size());
  EXPECT_EQ(0, *b.Data());
  ASSERT_EQ(0, b.WriteUInt16(1));
  EXPECT_EQ((Bytes{0, 1}), Content(b));
  EXPECT_EQ(2, b.Cursor());
  // Takes two bytes from index 1 and puts the cursor, which stood at 2, back to 0.
  ASSERT_EQ(0, b.AssignBytes("xyz", 1, 2));
  EXPECT_EQ((Bytes{'y', 'z'}), Content(b));
  EXPECT_EQ(0, b.Cursor());
}

TEST(ByteBuffer, ExhaustedHeapIsReportedAndLeavesTheCursor) {
  ByteBuffer fresh;
  // From here heap requests fail until the setting returns to -1. The checks in between are
  // EXPECT, because an ASSERT would leave the test with the failure still switched on.
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(kResultOutOfMemory, fresh.WriteByte(1));  // no body can be made
  // FromBytes has no result code to return, so a failed allocation shows as an empty buffer.
  ByteBuffer none = ByteBuffer::FromBytes("ab", 0, 2);
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(0, none.Size());

  ByteBuffer b;
  std::string big(120, 'x');
  ASSERT_EQ(0, b.WriteBytes(big.data(), 0, 90));
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(kResultOutOfMemory, b.WriteBytes(big.data(), 0, 20));
  // The length goes in (it fits inline); the bytes cannot follow.
  EXPECT_EQ(kResultOutOfMemory, b.WriteBlock(big.data(), 20));
  EXPECT_EQ(kResultOutOfMemory, b.WriteAt("z", 200, 1));
  plat::SetHeapFailureAfter(-1);
  // 90 bytes plus the four-byte length of the failed block. WriteBlock does not take its length
  // back, while the failed WriteBytes and WriteAt added nothing.
  EXPECT_EQ(94, b.Size());
  EXPECT_EQ(94, b.Cursor());
}

}  // namespace
}  // namespace tavrel
