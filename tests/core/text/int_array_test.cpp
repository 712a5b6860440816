#include <gtest/gtest.h>

#include <vector>

#include "core/text/int_array.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

std::vector<int32_t> Values(const IntArray& a) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < a.Count(); ++i) values.push_back(a.GetAt(i));
  return values;
}

IntArray Make(const std::vector<int32_t>& values) {
  IntArray a;
  for (int32_t v : values) EXPECT_EQ(0, a.Add(v));
  return a;
}

TEST(IntArray, CapacityDoublesFromSixteen) {
  IntArray a;
  EXPECT_EQ(0, a.Capacity());
  ASSERT_EQ(0, a.SetCount(3));
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), Values(a));
  EXPECT_EQ(16, a.Capacity());
  for (int i = 3; i < 16; ++i) ASSERT_EQ(0, a.Add(i));
  EXPECT_EQ(16, a.Capacity());
  ASSERT_EQ(0, a.Add(16));
  EXPECT_EQ(32, a.Capacity());
  EXPECT_EQ(17, a.Count());
  ASSERT_EQ(0, a.Reserve(100));
  EXPECT_EQ(128, a.Capacity());
  ASSERT_EQ(0, a.SetCount(2));  // lowers the count only
  EXPECT_EQ(128, a.Capacity());
}

TEST(IntArray, ReadsOutsideTheCountGiveTheDefaultValue) {
  IntArray a = Make({5, 6});
  EXPECT_EQ(0, a.GetAt(-1));
  EXPECT_EQ(0, a.GetAt(2));
  a.SetDefaultValue(-7);
  EXPECT_EQ(-7, a.GetAt(2));
  EXPECT_EQ(0, a.SetAt(2, 9));  // outside: nothing stored
  EXPECT_EQ(2, a.Count());
  ASSERT_EQ(0, a.SetCount(4));
  EXPECT_EQ((std::vector<int32_t>{5, 6, -7, -7}), Values(a));
}

TEST(IntArray, InsertAndRemoveMoveTheLaterValues) {
  struct Case {
    const char* name;
    void (*edit)(IntArray&);
    std::vector<int32_t> values;
  };
  const std::vector<Case> cases = {
      {"insert at 0", [](IntArray& a) { a.InsertAt(0, 9); }, {9, 1, 2, 3}},
      {"insert at 2", [](IntArray& a) { a.InsertAt(2, 9); }, {1, 2, 9, 3}},
      {"insert at count", [](IntArray& a) { a.InsertAt(3, 9); }, {1, 2, 3, 9}},
      {"insert at -1", [](IntArray& a) { a.InsertAt(-1, 9); }, {1, 2, 3, 0}},
      {"remove 0", [](IntArray& a) { a.RemoveAt(0); }, {2, 3}},
      {"remove last", [](IntArray& a) { a.RemoveAt(2); }, {1, 2}},
      {"remove 3", [](IntArray& a) { a.RemoveAt(3); }, {1, 2, 3}},
      {"append self", [](IntArray& a) { a.AppendArray(a); }, {1, 2, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    IntArray a = Make({1, 2, 3});
    c.edit(a);
    EXPECT_EQ(c.values, Values(a)) << c.name;
  }
}

TEST(IntArray, AppendArrayGrowsPastTheCapacity) {
  IntArray a = Make({1});
  IntArray b;
  for (int i = 0; i < 20; ++i) b.Add(i);
  ASSERT_EQ(0, a.AppendArray(b));
  EXPECT_EQ(21, a.Count());
  EXPECT_EQ(32, a.Capacity());
  EXPECT_EQ(19, a.GetAt(20));
}

TEST(IntArray, ExhaustedHeapIsReported) {
  IntArray a = Make({1, 2});
  for (int i = 2; i < 16; ++i) a.Add(i);
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(kResultOutOfMemory, a.Add(99));
  EXPECT_EQ(kResultOutOfMemory, a.InsertAt(0, 99));
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(16, a.Count());
  EXPECT_EQ(1, a.GetAt(0));
  EXPECT_EQ(kResultOutOfMemory, a.Reserve(INT32_MAX));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(IntArray, AssignCopiesAndMoveEmptiesTheSource) {
  IntArray a = Make({4, 5, 6});
  a.SetDefaultValue(-1);
  IntArray b;
  ASSERT_EQ(0, b.Assign(a));
  EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), Values(b));
  EXPECT_EQ(-1, b.GetAt(9));
  IntArray c = std::move(a);
  EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), Values(c));
  EXPECT_EQ(0, a.Count());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_EQ(-1, a.GetAt(0));
}

}  // namespace
}  // namespace tavrel
