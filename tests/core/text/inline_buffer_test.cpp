#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/process_switches.h"
#include "core/text/byte_string.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

// Records what every released heap block still held.
struct ReleaseLog {
  std::vector<std::string> blocks;
  static void Observe(const void* block, std::size_t size, void* context) {
    static_cast<ReleaseLog*>(context)->blocks.emplace_back(static_cast<const char*>(block), size);
  }
};

class ScopedReleaseLog {
 public:
  ScopedReleaseLog() { plat::SetHeapReleaseObserver(&ReleaseLog::Observe, &log_); }
  ~ScopedReleaseLog() { plat::SetHeapReleaseObserver(nullptr, nullptr); }
  ReleaseLog& log() { return log_; }

 private:
  ReleaseLog log_;
};

class ScopedZeroMemory {
 public:
  explicit ScopedZeroMemory(bool on) { Switches().zeroMemory = on; }
  ~ScopedZeroMemory() { Switches().zeroMemory = false; }
};

TEST(InlineBuffer, CapacityFollowsTheGrowthRule) {
  struct Step {
    int32_t length;
    bool byAppend;
    int32_t capacity;
    bool onHeap;
  };
  // 99 inline; 100 moves to the heap with 150; 151 regrows to 226; 200 at once gives 300;
  // shrinking to 99 returns inline, to 150 keeps the block.
  const std::vector<std::vector<Step>> cases = {
      {{99, false, 99, false}},
      {{100, false, 150, true}},
      {{100, false, 150, true}, {151, true, 226, true}},
      {{200, false, 300, true}},
      {{200, false, 300, true}, {99, false, 99, false}},
      {{200, false, 300, true}, {150, false, 300, true}},
  };
  for (const auto& steps : cases) {
    ByteString s;
    std::string expected;
    for (const Step& step : steps) {
      if (step.byAppend) {
        std::string more(static_cast<size_t>(step.length) - expected.size(), 'b');
        ASSERT_EQ(0, s.Append(more.data(), static_cast<int64_t>(more.size())));
        expected += more;
      } else {
        expected.assign(static_cast<size_t>(step.length), 'a');
        ASSERT_EQ(0, s.Assign(expected.data(), step.length));
      }
      EXPECT_EQ(step.length, s.Length());
      EXPECT_EQ(step.capacity, s.Capacity());
      EXPECT_EQ(step.onHeap, s.IsOnHeap());
      EXPECT_EQ(expected, std::string(s.Data(), static_cast<size_t>(s.Length())));
      EXPECT_EQ(0, s.Data()[s.Length()]);
    }
  }
}

TEST(InlineBuffer, AppendOneByteAtATimeReallocatesOnlyAtThresholds) {
  ByteString s;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(0, s.AppendByte('x'));
    if (capacities.empty() || capacities.back() != s.Capacity()) capacities.push_back(s.Capacity());
  }
  EXPECT_EQ((std::vector<int32_t>{99, 150, 226, 340, 511}), capacities);
}

TEST(InlineBuffer, NegativeLengthsCountAsZeroAndNullAppendsNothing) {
  ByteString s("abc");
  EXPECT_EQ(0, s.Append(nullptr, 5));
  EXPECT_EQ(0, s.Append("zz", 0));
  EXPECT_EQ(0, s.Append("zz", -3));
  EXPECT_EQ(3, s.Length());
  EXPECT_EQ(0, s.Assign("xyz", -1));
  EXPECT_EQ(0, s.Length());
  EXPECT_EQ(0, s.SetData(-7, nullptr));
  EXPECT_EQ(0, s.Length());
  EXPECT_EQ(0, s.AssignCStr(nullptr));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(InlineBuffer, SetLengthZeroesNewBytesAndSetDataLeavesThem) {
  ByteString s("ab");
  ASSERT_EQ(0, s.SetLength(5));
  EXPECT_EQ(std::string("ab\0\0\0", 5), std::string(s.Data(), 5));
  ASSERT_EQ(0, s.SetLength(1));
  EXPECT_EQ(std::string("a"), s.CStr());
}

TEST(InlineBuffer, EmbeddedZeroBytesArePartOfTheContent) {
  ByteString s;
  const char data[] = {'a', 0, 'b', 0, 'c'};
  ASSERT_EQ(0, s.Assign(data, 5));
  EXPECT_EQ(5, s.Length());
  EXPECT_EQ(0, std::memcmp(s.Data(), data, 5));
}

TEST(InlineBuffer, CopiesAreDeepAndSelfReferencesAreSafe) {
  std::string big(300, 'q');
  ByteString a(big.data(), 300);
  ByteString b(a);
  EXPECT_NE(a.Data(), b.Data());
  a.Clear();
  EXPECT_EQ(big, std::string(b.Data(), 300));
  // Assigning a string its own tail, and appending its own content, while it must grow.
  ByteString c(big.data(), 150);
  ASSERT_EQ(0, c.Append(c.Data(), c.Length()));
  EXPECT_EQ(std::string(300, 'q'), std::string(c.Data(), 300));
  ASSERT_EQ(0, c.Assign(c.Data() + 200, 100));
  EXPECT_EQ(std::string(100, 'q'), std::string(c.Data(), 100));
  ShortString shorter;
  ASSERT_EQ(0, shorter.AssignString(b));
  EXPECT_EQ(300, shorter.Length());
}

TEST(InlineBuffer, FailedGrowthKeepsTheOldContent) {
  ByteString s(std::string(120, 'k').c_str());
  int32_t capacity = s.Capacity();
  plat::SetHeapFailureAfter(0);
  int result = s.SetData(1000, nullptr);
  int appendResult = s.Append(std::string(500, 'z').data(), 500);
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(kResultOutOfMemory, result);
  EXPECT_EQ(kResultOutOfMemory, appendResult);
  EXPECT_EQ(120, s.Length());
  EXPECT_EQ(capacity, s.Capacity());
  EXPECT_EQ(std::string(120, 'k'), s.CStr());
}

// TakeString hands a heap block to a string of another inline size without a copy, copies
// inline content, and leaves both strings as they were when that copy finds no memory.
TEST(InlineBuffer, TakeStringMovesHeapBlocksAcrossInlineSizes) {
  const std::string big(500, 'b');
  ByteString source(big.c_str());
  const char* block = source.Data();
  InlineBuffer<3> small;
  const long live = plat::HeapLiveBlocks();
  plat::SetHeapFailureAfter(0);
  const int moved = small.TakeString(source);
  plat::SetHeapFailureAfter(-1);
  ASSERT_EQ(0, moved);
  EXPECT_EQ(live, plat::HeapLiveBlocks());
  EXPECT_EQ(block, small.Data());
  EXPECT_EQ(big, small.CStr());
  EXPECT_TRUE(source.IsEmpty());
  EXPECT_FALSE(source.IsOnHeap());
  ASSERT_EQ(0, small.AppendCStr("!"));
  EXPECT_EQ(big + "!", std::string(small.Data(), static_cast<size_t>(small.Length())));
  ASSERT_EQ(0, source.TakeString(small));  // and back into the larger kind
  EXPECT_EQ(501, source.Length());
  EXPECT_TRUE(small.IsEmpty());
  ASSERT_EQ(0, source.AssignCStr("short"));
  EXPECT_FALSE(source.IsOnHeap());

  // Inline content needs a block in the smaller string: without one nothing changes.
  ByteString inlineSource("inline text");
  plat::SetHeapFailureAfter(0);
  const int copied = small.TakeString(inlineSource);
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(kResultOutOfMemory, copied);
  EXPECT_TRUE(small.IsEmpty());
  EXPECT_STREQ("inline text", inlineSource.CStr());
  ASSERT_EQ(0, small.TakeString(inlineSource));
  EXPECT_STREQ("inline text", small.CStr());
  EXPECT_TRUE(inlineSource.IsEmpty());
  ASSERT_EQ(0, small.TakeString(small));
  EXPECT_STREQ("inline text", small.CStr());
}

TEST(InlineBuffer, GrowthPastTheLengthModelIsRefused) {
  // Lengths whose growth (half again) passes 2^31 - 1; nothing may be allocated or copied.
  struct Case {
    int32_t initial;  // inline or on the heap before the growth
    int32_t length;
    bool zeroFill;  // SetLength instead of SetData
  };
  const Case cases[] = {
      {5, 0x55555556, false}, {5, INT32_MAX, false}, {300, 0x55555556, false},
      {300, INT32_MAX, true}, {5, 0x60000000, true},
  };
  for (const Case& c : cases) {
    ByteString s(std::string(static_cast<size_t>(c.initial), 'q').c_str());
    const int32_t capacity = s.Capacity();
    const int result = c.zeroFill ? s.SetLength(c.length) : s.SetData(c.length, nullptr);
    EXPECT_EQ(kResultOutOfMemory, result) << c.initial << " " << c.length;
    EXPECT_EQ(c.initial, s.Length());
    EXPECT_EQ(capacity, s.Capacity());
    EXPECT_EQ(std::string(static_cast<size_t>(c.initial), 'q'), s.CStr());
  }
}

TEST(InlineBuffer, ZeroMemoryWipesEveryReleasedBlock) {
  // The wipe covers the content; what lies beyond it in a block is whatever the heap handed out
  // (possibly a temporary's unwiped bytes), so only the first 150 bytes, content in every block
  // here, are looked at. Each round uses letters of its own for the same reason.
  for (bool zero : {false, true}) {
    const std::string letters = zero ? "STU" : "stu";
    ScopedZeroMemory zm(zero);
    ScopedReleaseLog hook;
    {
      ByteString secret(std::string(200, letters[0]).c_str());                // on the heap
      ASSERT_EQ(0, secret.Append(std::string(200, letters[1]).data(), 200));  // grows: moves
      ASSERT_EQ(0, secret.AssignCStr("short"));  // back inline: releases the block
      ByteString other(std::string(150, letters[2]).c_str());
    }  // the destructor releases the second block
    ASSERT_GE(hook.log().blocks.size(), 2u);
    bool anySecret = false;
    for (const std::string& block : hook.log().blocks)
      anySecret |= block.substr(0, 150).find_first_of(letters) != std::string::npos;
    EXPECT_EQ(!zero, anySecret) << (zero ? "with" : "without") << " ZeroMemory";
  }
}

TEST(InlineBuffer, ZeroMemoryWipesTheInlineArea) {
  ScopedZeroMemory zm(true);
  ByteString s("password");
  s.Clear();
  const char* area = s.InlineArea();
  for (int i = 0; i <= 99; ++i) ASSERT_EQ(0, area[i]) << i;
}

TEST(InlineBuffer, KeepCapacityOperationsKeepTheHeapBlock) {
  // Each operation on a 3000-byte heap string: the content after it, and the block unchanged.
  struct Case {
    const char* name;
    int (*apply)(ByteString&);
    std::string expected;
  };
  const std::string text = std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c');
  const Case cases[] = {
      {"truncate to 5", [](ByteString& s) { return s.TruncateKeepCapacity(5); }, "aaaaa"},
      {"truncate to 0", [](ByteString& s) { return s.TruncateKeepCapacity(0); }, ""},
      {"truncate to all", [](ByteString& s) { return s.TruncateKeepCapacity(3000); }, text},
      {"clear", [](ByteString& s) { return s.ClearKeepCapacity(1 << 20); }, ""},
      {"delete 2990", [](ByteString& s) { return s.DeleteLeftKeepCapacity(2990); },
       std::string(10, 'c')},
      {"delete 1000", [](ByteString& s) { return s.DeleteLeftKeepCapacity(1000); },
       text.substr(1000)},
      {"delete all", [](ByteString& s) { return s.DeleteLeftKeepCapacity(5000); }, ""},
      {"delete none", [](ByteString& s) { return s.DeleteLeftKeepCapacity(0); }, text},
  };
  for (const Case& c : cases) {
    ByteString s(text.data(), 3000);
    const char* block = s.Data();
    const int32_t capacity = s.Capacity();
    ASSERT_EQ(0, c.apply(s)) << c.name;
    EXPECT_EQ(c.expected, std::string(s.Data(), static_cast<size_t>(s.Length()))) << c.name;
    EXPECT_EQ(0, s.Data()[s.Length()]) << c.name;
    EXPECT_EQ(block, s.Data()) << c.name;
    EXPECT_EQ(capacity, s.Capacity()) << c.name;
    // Content up to the kept capacity goes into the same block.
    ASSERT_EQ(0, s.Append(text.data(), 1000)) << c.name;
    EXPECT_EQ(block, s.Data()) << c.name;
    EXPECT_EQ(c.expected + text.substr(0, 1000),
              std::string(s.Data(), static_cast<size_t>(s.Length())))
        << c.name;
  }
  ByteString s(text.data(), 3000);
  EXPECT_EQ(kResultBadIndex, s.TruncateKeepCapacity(3001));
  EXPECT_EQ(kResultBadIndex, s.TruncateKeepCapacity(-1));
  EXPECT_EQ(3000, s.Length());
  // A block above the bound is given back, as Clear does.
  ASSERT_EQ(0, s.ClearKeepCapacity(4500));  // the capacity of 3000 bytes
  EXPECT_TRUE(s.IsOnHeap());
  ASSERT_EQ(0, s.Append(text.data(), 3000));
  ASSERT_EQ(0, s.ClearKeepCapacity(100));
  EXPECT_FALSE(s.IsOnHeap());
  EXPECT_EQ(0, s.Length());
  // Inline content works the same way.
  ByteString small("inline text");
  ASSERT_EQ(0, small.DeleteLeftKeepCapacity(7));
  EXPECT_STREQ("text", small.CStr());
  ASSERT_EQ(0, small.ClearKeepCapacity(0));
  EXPECT_STREQ("", small.CStr());
}

TEST(InlineBuffer, KeepCapacityOperationsWipeDroppedBytesUnderZeroMemory) {
  for (bool zero : {false, true}) {
    ScopedZeroMemory zm(zero);
    ByteString s(std::string(500, 'x').c_str());
    ASSERT_EQ(0, s.TruncateKeepCapacity(100));
    const char* block = s.Data();
    bool anyLeft = false;
    for (int i = 101; i < 500; ++i) anyLeft |= block[i] == 'x';
    EXPECT_EQ(!zero, anyLeft) << zero;
    ASSERT_EQ(0, s.ClearKeepCapacity(1 << 20));
    anyLeft = false;
    for (int i = 1; i < 100; ++i) anyLeft |= block[i] == 'x';
    EXPECT_EQ(!zero, anyLeft) << zero;
  }
}

TEST(InlineBuffer, EveryInstanceHasItsOwnInlineCapacity) {
  EXPECT_EQ(99, ByteString().Capacity());
  EXPECT_EQ(99, TextString().Capacity());
  EXPECT_EQ(99, AltTextString().Capacity());
  EXPECT_EQ(20, ShortString().Capacity());
  EXPECT_EQ(20, ShortTextString().Capacity());
  EXPECT_EQ(30, ByteString30().Capacity());
  EXPECT_EQ(50, ByteString50().Capacity());
  EXPECT_EQ(1024, ByteString1K().Capacity());
  EXPECT_EQ(4096, ByteString4K().Capacity());
  EXPECT_EQ(16384, ByteString16K().Capacity());
  ShortString s;
  s.AssignCStr("123456789012345678901");  // 21 bytes
  EXPECT_EQ(31, s.Capacity());
}

TEST(InlineBuffer, CloneCopiesIntoANewObject) {
  TextString t("clone me");
  TextString* copy = t.Clone();
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("clone me", copy->CStr());
  delete copy;
}

}  // namespace
}  // namespace tavrel
