/*
 * Exercises ShortStringList, a list whose items are separately owned texts: appending and reading,
 * searching, copying a whole list and running out of memory. Reads go by index, and a slot whose
 * item was deleted still counts and reads as an empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/ptr_list_short_strings.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

TEST(ShortStringList, ItemsAndTheirReaders) {
  ShortStringList list;
  ASSERT_EQ(0, list.AppendCStr("gzip"));
  ASSERT_EQ(0, list.AppendCStr(nullptr));
  // The explicit length keeps the zero byte inside the item; read as a C string it would end after
  // the first letter.
  ASSERT_EQ(0, list.AppendBytes("a\0b", 3));
  ASSERT_EQ(0, list.AppendCStr("a text longer than the twenty inline bytes"));
  ASSERT_EQ(4, list.Count());
  EXPECT_STREQ("gzip", list.ItemText(0));
  EXPECT_EQ(0, list.ItemLength(1));
  int32_t length = -1;
  EXPECT_EQ(std::string("a\0b", 3), std::string(list.ItemTextAndLength(2, &length), 3));
  EXPECT_EQ(3, length);
  EXPECT_EQ(42, list.ItemLength(3));
  // ItemLength answers -1 for a bad index, which tells it from an empty item; ItemTextAndLength
  // sets the length to 0 instead.
  for (int32_t bad : {-1, 4}) {
    EXPECT_STREQ("", list.ItemText(bad));
    EXPECT_EQ(-1, list.ItemLength(bad));
    EXPECT_STREQ("", list.ItemTextAndLength(bad, &length));
    EXPECT_EQ(0, length);
  }
}

TEST(ShortStringList, FindComparesWholeTexts) {
  ShortStringList list;
  EXPECT_EQ(-1, list.Find("x"));
  for (const char* text : {"deflate", "gzip", "br", "gzip"}) ASSERT_EQ(0, list.AppendCStr(text));
  EXPECT_EQ(1, list.Find("gzip"));
  EXPECT_EQ(2, list.Find("br"));
  EXPECT_EQ(-1, list.Find("GZIP"));
  EXPECT_EQ(-1, list.Find("gzi"));
  ASSERT_EQ(0, list.DeleteAt(1));  // an empty slot reads as the empty text
  // DeleteAt emptied slot 1 without closing the gap, so the second match keeps index 3.
  EXPECT_EQ(3, list.Find("gzip"));
}

TEST(ShortStringList, AssignListCopiesEveryItemInOrder) {
  ShortStringList source;
  for (const char* text : {"one", "", "three"}) ASSERT_EQ(0, source.AppendCStr(text));
  ShortStringList copy;
  ASSERT_EQ(0, copy.AppendCStr("old"));
  ASSERT_EQ(0, copy.AssignList(source));
  ASSERT_EQ(3, copy.Count());
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(source.ItemText(i), copy.ItemText(i));
    // Equal texts at different addresses: the copy owns its own items.
    EXPECT_NE(source.GetAt(i), copy.GetAt(i));
  }
  ASSERT_EQ(0, copy.AssignList(copy));
  EXPECT_EQ(3, copy.Count());
}

TEST(ShortStringList, ItemsThatCannotBeAddedLeaveNoTrace) {
  ShortStringList list;
  ASSERT_EQ(0, list.AppendCStr("kept"));
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(nullptr, list.AddNew());
  EXPECT_EQ(kResultOutOfMemory, list.AppendCStr("lost"));
  // The item that was already made must be taken out again, so the count stays 1.
  plat::SetHeapFailureAfter(1);  // the item is made, its long text is not
  EXPECT_EQ(kResultOutOfMemory, list.AppendCStr("a text longer than the inline area of twenty"));
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(1, list.Count());
  EXPECT_STREQ("kept", list.ItemText(0));
}

}  // namespace
}  // namespace tavrel
