/*
 * Exercises StringList, which packs its items into one byte buffer: three length bytes with the
 * highest first, the text, then a zero. Packed builds the same bytes from a vector, so a test can
 * compare the whole buffer after an edit and not just what the readers return. Items and Make
 * convert between lists and vectors. The last test runs thousands of random edits against such a
 * vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/string_list.h"
#include "platform/heap.h"
#include "support/seeded_random.h"

namespace tavrel {
namespace {

// Takes the length from the buffer, since the length bytes and terminators contain zeros that
// would cut a C string short.
std::string Buffer(const StringList& list) {
  return std::string(list.Buffer().Data(), static_cast<size_t>(list.Buffer().Length()));
}

// The packed form of items, built independently of the list.
std::string Packed(const std::vector<std::string>& items) {
  // An item of 300 bytes starts with 0, 1, 44, as 300 = 1 * 256 + 44. With the final zero, each
  // item costs four bytes beyond its text.
  std::string out;
  for (const std::string& item : items) {
    size_t n = item.size();
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out += item;
    out += '\0';
  }
  return out;
}

// Uses ItemLength, so an item with zero bytes inside comes back whole.
std::vector<std::string> Items(const StringList& list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.Count(); ++i) {
    items.emplace_back(list.Item(i), static_cast<size_t>(list.ItemLength(i)));
  }
  return items;
}

StringList Make(const std::vector<std::string>& items) {
  StringList list;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  for (const std::string& item : items) {
    EXPECT_EQ(0, list.Append(item.data(), static_cast<int32_t>(item.size())));
  }
  return list;
}

TEST(StringList, ItemsArePackedAsLengthBytesAndZero) {
  StringList list;
  ASSERT_EQ(0, list.AppendCStr("ab"));
  ASSERT_EQ(0, list.AppendCStr(""));
  // "ab" takes 3 + 2 + 1 = 6 bytes and the empty item 4, hence 10.
  EXPECT_EQ(std::string("\0\0\2ab\0\0\0\0\0", 10), Buffer(list));
  ASSERT_EQ(0, list.AppendCStr(nullptr));
  ASSERT_EQ(0, list.AppendInt(-42));
  ASSERT_EQ(0, list.AppendInt64(-9000000000LL));
  std::string big(300, 'x');
  ASSERT_EQ(0, list.Append(big.data(), 300));
  EXPECT_EQ(Packed({"ab", "", "", "-42", "-9000000000", big}), Buffer(list));
  EXPECT_EQ(6, list.Count());
  EXPECT_STREQ("-42", list.Item(3));
}

TEST(StringList, SmallListsStayInline) {
  StringList list;
  for (int i = 0; i < 24; ++i) ASSERT_EQ(0, list.AppendCStr(""));  // 96 bytes
  EXPECT_FALSE(list.Buffer().IsOnHeap());
  // 24 empty items fill 96 of the 99 inline bytes; the 25th makes 100 and forces the move to the
  // heap.
  ASSERT_EQ(0, list.AppendCStr(""));
  EXPECT_TRUE(list.Buffer().IsOnHeap());
}

TEST(StringList, ReadersOfABadIndexGiveEmptyResults) {
  StringList list = Make({"one", "two"});
  // Readers give the same result for a bad index as for an empty item, so only the writers reveal
  // the error, through kResultBadIndex.
  for (int32_t i : {-1, 2, 100}) {
    EXPECT_STREQ("", list.Item(i)) << i;
    EXPECT_EQ(0, list.ItemLength(i)) << i;
    EXPECT_EQ(kResultBadIndex, list.SetItemCStr(i, "x")) << i;
    EXPECT_EQ(kResultBadIndex, list.RemoveAt(i)) << i;
  }
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), Items(list));
}

// The length field has three bytes, so 0xFFFFFF is the largest length it can hold. Longer texts
// are refused with the out-of-memory code.
TEST(StringList, ItemLengthLimitIs0xFFFFFF) {
  std::string largest(0xFFFFFF, 'q');
  StringList list;
  ASSERT_EQ(0, list.Append(largest.data(), 0xFFFFFF));
  EXPECT_EQ(0xFFFFFF, list.ItemLength(0));
  EXPECT_EQ(std::string("\xFF\xFF\xFF", 3), Buffer(list).substr(0, 3));
  std::string tooLong(0x1000000, 'q');
  EXPECT_EQ(kResultOutOfMemory, list.Append(tooLong.data(), 0x1000000));
  EXPECT_EQ(kResultOutOfMemory, list.SetItem(0, tooLong.data(), 0x1000000));
  // The last item is already at the limit, so even one more byte is refused.
  EXPECT_EQ(kResultOutOfMemory, list.AppendToLast("q"));
  EXPECT_EQ(1, list.Count());
  EXPECT_EQ(0xFFFFFF + 4, list.Buffer().Length());
}

// Replacing an item shifts the bytes of those after it: emptying "first" moves the rest down by
// five. The cases shorten, lengthen and go beyond the inline area, at the front, middle and end.
TEST(StringList, SetItemRewritesTheBufferAroundTheItem) {
  struct Case {
    int32_t index;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, ""},
      {0, "a much longer first item"},
      {1, "B"},
      {1, std::string(200, 'b')},
      {2, std::string("z\0z", 3)},
      {2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = {"first", "second", "third"};
    StringList list = Make(expected);
    ASSERT_EQ(0, list.SetItem(c.index, c.text.data(), static_cast<int32_t>(c.text.size())));
    expected[static_cast<size_t>(c.index)] = c.text;
    EXPECT_EQ(Packed(expected), Buffer(list)) << c.index << " " << c.text;
  }
  StringList list = Make({"a", "b"});
  ASSERT_EQ(0, list.SetItemInt(0, 123));
  ASSERT_EQ(0, list.SetItemInt64(1, 1LL << 40));
  // Null is stored as an empty text and replaces the number set just before, so only "123" and an
  // empty item are left.
  ASSERT_EQ(0, list.SetItemCStr(1, nullptr));
  EXPECT_EQ(Packed({"123", ""}), Buffer(list));
}

// The source pointers point into the list's own buffer, which the edit may shift or replace while
// the text is still needed. The last item ends up with 240 bytes, its own 120 plus those of item
// 0.
TEST(StringList, SourcesInsideTheListAreCopiedSafely) {
  StringList list = Make({"alpha", std::string(120, 'b')});
  // Growing item 0 from item 1 moves the buffer to a larger block.
  ASSERT_EQ(0, list.SetItem(0, list.Item(1), list.ItemLength(1)));
  ASSERT_EQ(0, list.Append(list.Item(0), list.ItemLength(0)));
  ASSERT_EQ(0, list.AppendToLast(list.Item(0)));
  std::string b(120, 'b');
  EXPECT_EQ(Packed({b, b, b + b}), Buffer(list));
}

TEST(StringList, AppendToLastExtendsTheLastItem) {
  StringList list;
  // With no last item to extend, the text becomes the first item. A null text further down adds
  // nothing.
  ASSERT_EQ(0, list.AppendToLast("first"));
  EXPECT_EQ(1, list.Count());
  ASSERT_EQ(0, list.AppendCStr("ab"));
  ASSERT_EQ(0, list.AppendToLast("cd"));
  ASSERT_EQ(0, list.AppendToLast(nullptr));
  EXPECT_EQ(Packed({"first", "abcd"}), Buffer(list));
}

TEST(StringList, SetCountTruncatesOrAddsEmptyItems) {
  StringList list = Make({"a", "bb", "ccc"});
  // A negative count answers 0 and changes nothing, unlike SetCount of PtrList, which then empties
  // the list.
  ASSERT_EQ(0, list.SetCount(-1));
  EXPECT_EQ(3, list.Count());
  ASSERT_EQ(0, list.SetCount(1));
  EXPECT_EQ(Packed({"a"}), Buffer(list));
  ASSERT_EQ(0, list.SetCount(3));
  EXPECT_EQ(Packed({"a", "", ""}), Buffer(list));
  ASSERT_EQ(0, list.SetCount(0));
  EXPECT_EQ(0, list.Buffer().Length());
}

// The last item has a zero byte inside, so the later items must be moved by their stored lengths;
// stopping at a zero would cut it.
TEST(StringList, RemoveAtKeepsTheLaterItemsWhole) {
  const std::string withZero("x\0y", 3);
  struct Case {
    int32_t index;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {0, {"second", withZero}},
      {1, {"first", withZero}},
      {2, {"first", "second"}},
  };
  for (const Case& c : cases) {
    StringList list = Make({"first", "second", withZero});
    ASSERT_EQ(0, list.RemoveAt(c.index));
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ(c.left, Items(list)) << c.index;
    EXPECT_EQ(Packed(c.left), Buffer(list)) << c.index;
  }
}

TEST(StringList, NextWalksTheItemsAndFollowsEdits) {
  StringList list = Make({"a", "b", "c"});
  std::vector<std::string> seen;
  while (const char* item = list.Next()) seen.emplace_back(item);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), seen);
  // At the end the cursor stays there and goes on returning null until it is reset.
  EXPECT_EQ(nullptr, list.Next());
  list.ResetCursor();
  EXPECT_STREQ("a", list.Next());
  // Item 0 is behind the cursor and grows, which shifts "b" within the buffer; the cursor has to
  // move along to return it.
  ASSERT_EQ(0, list.SetItemCStr(0, "a longer first item"));
  EXPECT_STREQ("b", list.Next());
  // Removing an item already visited must pull the cursor back by one, or "c" would be passed
  // over.
  ASSERT_EQ(0, list.RemoveAt(0));
  EXPECT_STREQ("c", list.Next());
  EXPECT_EQ(nullptr, list.Next());
}

// Each call needs more than the inline area: SetCount(40), for example, takes 5 bytes for "x" and
// 39 * 4 for the new items, 161 in all. Neither the count nor the bytes may change when the block
// is refused.
TEST(StringList, FailedGrowthLeavesTheListUnchanged) {
  StringList list = Make({"x"});
  std::string big(150, 'y');
  plat::SetHeapFailureAfter(0);
  EXPECT_EQ(kResultOutOfMemory, list.Append(big.data(), 150));
  EXPECT_EQ(kResultOutOfMemory, list.SetItem(0, big.data(), 150));
  EXPECT_EQ(kResultOutOfMemory, list.AppendToLast(big.c_str()));
  EXPECT_EQ(kResultOutOfMemory, list.SetCount(40));
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(Packed({"x"}), Buffer(list));
  EXPECT_EQ(1, list.Count());
}

TEST(StringList, AssignCopiesCountAndBuffer) {
  StringList source = Make({"kdc1.example.org", "kdc2.example.org:88"});
  StringList copy = Make({"old"});
  ASSERT_EQ(0, copy.Assign(source));
  EXPECT_EQ(Items(source), Items(copy));
  EXPECT_EQ(Buffer(source), Buffer(copy));
  StringList empty;
  // Assigning an empty list must clear the old items, not leave them in place.
  ASSERT_EQ(0, copy.Assign(empty));
  EXPECT_EQ(0, copy.Count());
  EXPECT_EQ(0, copy.Buffer().Length());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// The search compares case and the full length, so "Acc" does not match "Accept". A negative start
// counts as 0, and one at the count finds nothing.
TEST(StringList, FindComparesWholeItemsFromStart) {
  StringList list = Make({"Host", "Accept", "host", "Accept"});
  struct Case {
    const char* text;
    int32_t start;
    int32_t index;
  };
  const std::vector<Case> cases = {
      {"Accept", 0, 1}, {"Accept", 2, 3}, {"Accept", -5, 1}, {"host", 0, 2},
      {"Acc", 0, -1},   {"Host", 1, -1},  {"Accept", 4, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.index, list.Find(c.text, c.start)) << c.text << " from " << c.start;
  }
  StringList empty;
  EXPECT_EQ(-1, empty.Find("", 0));
}

// Reading stops at the first character that is not part of the number, so "-12abc" gives -12. Text
// without leading digits and index 4, past the end, both give 0.
TEST(StringList, ItemIntReadsLeadingDigits) {
  StringList list = Make({"443", "-12abc", "", "x9"});
  EXPECT_EQ(443, list.ItemInt(0));
  EXPECT_EQ(-12, list.ItemInt(1));
  EXPECT_EQ(0, list.ItemInt(2));
  EXPECT_EQ(0, list.ItemInt(3));
  EXPECT_EQ(0, list.ItemInt(4));
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Moving takes the count along with the buffer; a count left behind would make the old list claim
// items it no longer has. Move assignment also has to drop the target's own "x".
TEST(StringList, AMovedFromListIsEmpty) {
  StringList a = Make({"one", "two"});
  StringList b = std::move(a);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), Items(b));
  EXPECT_EQ(0, a.Count());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_STREQ("", a.Item(0));
  StringList c = Make({"x"});
  c = std::move(b);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), Items(c));
  EXPECT_EQ(0, b.Count());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Seeded random edits, checked after each one against a vector model and its packed form.
TEST(StringList, RandomEditsMatchAVectorModel) {
  test::SeededRandom next(12345);
  auto randomText = [&] {
    // One text in three may reach 149 bytes and the others stay below 12, so edits fall on both
    // sides of the inline limit.
    std::string text(next(3) == 0 ? next(150) : next(12), 'a');
    // About a quarter of the bytes are zero, which exposes code that relies on terminators instead
    // of lengths.
    for (char& c : text) c = static_cast<char>(next(4) == 0 ? 0 : 'a' + next(26));
    return text;
  };
  StringList list;
  std::vector<std::string> model;
  int32_t maxCount = 0;
  for (int step = 0; step < 3000; ++step) {
    const int32_t n = static_cast<int32_t>(model.size());
    const std::string text = randomText();
    const int32_t length = static_cast<int32_t>(text.size());
    // Appends and replacements most often, so the list grows long enough to matter.
    const uint32_t pick = next(12);
    // Of twelve picks, four append, three replace, two remove, one resizes and two extend the last
    // item.
    const int op = pick < 4 ? 0 : pick < 7 ? 1 : pick < 9 ? 2 : pick < 10 ? 3 : 4;
    switch (op) {
      case 0:
        ASSERT_EQ(0, list.Append(text.data(), length));
        model.push_back(text);
        break;
      case 1:
        // There is no index to draw from an empty list, so the step leaves both sides alone.
        if (n == 0) break;
        {
          int32_t i = static_cast<int32_t>(next(static_cast<uint32_t>(n)));
          ASSERT_EQ(0, list.SetItem(i, text.data(), length));
          model[static_cast<size_t>(i)] = text;
        }
        break;
      case 2:
        if (n == 0) break;
        {
          int32_t i = static_cast<int32_t>(next(static_cast<uint32_t>(n)));
          ASSERT_EQ(0, list.RemoveAt(i));
          model.erase(model.begin() + i);
        }
        break;
      case 3: {
        // Changes the count by -2 to +2 and stops at 0.
        int32_t count = std::max(0, n - 2 + static_cast<int32_t>(next(5)));
        ASSERT_EQ(0, list.SetCount(count));
        model.resize(static_cast<size_t>(count));
        break;
      }
      case 4: {
        // AppendToLast takes a C string, so the model may add only the part before the first zero
        // byte. Without one, find returns npos and the whole text is kept.
        std::string segment = text.substr(0, text.find('\0'));
        ASSERT_EQ(0, list.AppendToLast(segment.c_str()));
        // Mirrors AppendToLast on an empty list, which creates the first item.
        if (model.empty()) {
          model.push_back(segment);
        } else {
          model.back() += segment;
        }
        break;
      }
    }
    ASSERT_EQ(static_cast<int32_t>(model.size()), list.Count()) << "step " << step;
    ASSERT_EQ(Packed(model), Buffer(list)) << "step " << step;
    maxCount = std::max(maxCount, list.Count());
  }
  // Shows that the list really grew: 31 items need at least 31 * 4 = 124 bytes, more than fits
  // inline.
  EXPECT_GT(maxCount, 30);
}

}  // namespace
}  // namespace tavrel
