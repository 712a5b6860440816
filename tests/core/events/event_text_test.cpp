#include "core/events/event_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tavrel {
namespace {

constexpr uint32_t kUTF8 = 65001;

std::u16string Wide(const char16_t* text) {
  return text ? std::u16string(text) : u"(null)";
}
std::string Narrow(const char* text) {
  return text ? std::string(text) : "(null)";
}

void* Get(EventText& t, int kind) {
  return EventTextCommand(&t, 0, nullptr, kind);
}

// Every mode and kind of the command table: what the record answers in both forms after it.
struct SetCase {
  int mode, kind;
  const void* value;
  const char* narrow;
  const char16_t* wide;
  uint32_t owns;
};

TEST(EventText, EverySetModeRoundTripsThroughBothForms) {
  static const char kNarrow[] =
      "Gr\xc3\xbc\xc3\x9f"
      "e";
  static const char16_t kWide[] = u"Gr\u00fc\u00dfe";
  const SetCase cases[] = {
      {1, 1, kNarrow, kNarrow, kWide, EventText::kOwnsWide},
      {2, 1, kNarrow, kNarrow, kWide, EventText::kOwnsNarrow | EventText::kOwnsWide},
      {1, 2, kWide, kNarrow, kWide, EventText::kOwnsNarrow},
      {2, 2, kWide, kNarrow, kWide, EventText::kOwnsNarrow | EventText::kOwnsWide},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
    EventText t(kUTF8);
    EXPECT_EQ(EventTextCommand(&t, c.mode, const_cast<void*>(c.value), c.kind), nullptr);
    EXPECT_EQ(Narrow(static_cast<const char*>(Get(t, 1))), c.narrow);
    EXPECT_EQ(Wide(static_cast<const char16_t*>(Get(t, 2))), c.wide);
    EXPECT_EQ(t.Owns, c.owns);
    if (c.mode == 1) {
      EXPECT_EQ(c.kind == 1 ? static_cast<const void*>(t.Narrow) : t.Wide, c.value);
    }
  }
}

// The host reads the text and sets a pointer into what it read (its tail): the record must take
// that text before it lets its own blocks go, in every mode and kind.
TEST(EventText, SetFromAPointerIntoTheHeldTextKeepsThatText) {
  struct Case {
    const char* name;
    int heldBy;    // how the record got "abcdef": 1 narrow copy, 2 UTF-16 copy, 3 narrow reference
    int readKind;  // the form the host reads (the record makes it when it is missing)
    int mode;
    int kind;
  };
  const Case cases[] = {
      {"narrow copy of a narrow copy", 1, 1, 2, 1},
      {"narrow reference into a narrow copy", 1, 1, 1, 1},
      {"UTF-16 copy of a UTF-16 copy", 2, 2, 2, 2},
      {"UTF-16 reference into a UTF-16 copy", 2, 2, 1, 2},
      {"narrow reference into a converted narrow form", 2, 1, 1, 1},
      {"UTF-16 copy of a converted UTF-16 form", 3, 2, 2, 2},
      {"UTF-16 reference into a converted UTF-16 form", 3, 2, 1, 2},
  };
  static const char kCallerText[] = "abcdef";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventText t(kUTF8);
    if (c.heldBy == 1) t.SetNarrowCopy("abcdef");
    if (c.heldBy == 2) t.SetWideCopy(u"abcdef");
    if (c.heldBy == 3) t.SetNarrowRef(kCallerText);
    void* read = Get(t, c.readKind);
    ASSERT_NE(read, nullptr);
    void* tail = c.readKind == 1 ? static_cast<void*>(static_cast<char*>(read) + 2)
                                 : static_cast<void*>(static_cast<char16_t*>(read) + 2);
    EXPECT_EQ(EventTextCommand(&t, c.mode, tail, c.kind), nullptr);
    // What event delivery reads back after the handler, and what the host reads next.
    EXPECT_EQ(Narrow(t.GetNarrow()), "cdef");
    EXPECT_EQ(Wide(t.GetWide()), u"cdef");
  }
}

TEST(EventText, CopyOfTheHeldTextChangesNothing) {
  EventText t(kUTF8);
  t.SetNarrowCopy("same");
  char* held = t.Narrow;
  char equal[] = "same";
  EventTextCommand(&t, 2, equal, 1);
  EXPECT_EQ(t.Narrow, held);
  EventTextCommand(&t, 2, const_cast<char*>("other"), 1);
  EXPECT_NE(t.Narrow, equal);
  EXPECT_STREQ(t.Narrow, "other");
  EXPECT_EQ(Wide(static_cast<const char16_t*>(EventTextCommand(&t, 0, nullptr, 2))), u"other");

  char16_t wideEqual[] = u"other";
  const char16_t* wide = t.Wide;
  t.SetWideCopy(wideEqual);
  EXPECT_EQ(t.Wide, wide);
}

TEST(EventText, ReferenceToTheHeldPointerKeepsTheOtherForm) {
  char text[] = "abc";
  EventText t(kUTF8);
  t.SetNarrowRef(text);
  ASSERT_NE(t.GetWide(), nullptr);
  t.SetNarrowRef(text);
  EXPECT_NE(t.Wide, nullptr);
  t.SetNarrowRef(nullptr);
  EXPECT_EQ(t.Wide, nullptr);
  EXPECT_EQ(t.GetNarrow(), nullptr);
  EXPECT_EQ(t.GetWide(), nullptr);
}

TEST(EventText, EmptyFormGivesEmptyOtherForm) {
  EventText t(kUTF8);
  t.SetWideRef(u"");
  ASSERT_NE(t.GetNarrow(), nullptr);
  EXPECT_STREQ(t.GetNarrow(), "");
  t.SetNarrowRef("");
  ASSERT_NE(t.GetWide(), nullptr);
  EXPECT_EQ(t.GetWide()[0], 0);
}

TEST(EventText, FailedConversionYieldsNoTextUntilTheNextSet) {
  EventText t(kUTF8);
  t.SetWideRef(u"text");
  t.CodePage = 12345;  // no such code page
  EXPECT_EQ(t.GetNarrow(), nullptr);
  EXPECT_NE(t.Error, 0);
  EXPECT_EQ(t.Wide, nullptr);
  EXPECT_EQ(EventTextCommand(&t, 0, nullptr, 2), nullptr);
  t.CodePage = kUTF8;
  t.SetNarrowCopy("again");
  EXPECT_EQ(t.Error, 0);
  EXPECT_STREQ(t.GetNarrow(), "again");
}

TEST(EventText, CommandIgnoresNullRecordOtherModesAndKinds) {
  EventText t(kUTF8);
  t.SetNarrowCopy("kept");
  EXPECT_EQ(EventTextCommand(nullptr, 0, nullptr, 1), nullptr);
  EXPECT_EQ(EventTextCommand(&t, 5, const_cast<char*>("x"), 1), nullptr);
  EXPECT_EQ(EventTextCommand(&t, 0, nullptr, 3), nullptr);
  EXPECT_EQ(EventTextCommand(&t, 2, const_cast<char*>("x"), 0), nullptr);
  EXPECT_STREQ(t.GetNarrow(), "kept");
}

}  // namespace
}  // namespace tavrel
