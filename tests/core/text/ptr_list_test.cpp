/*
 * Exercises PtrList, which keeps its pointer slots in a byte string, and CountedPtrList, whose
 * slot storage does not shrink with the count. In both, SetCount creates a record for each new
 * slot and deletes those cut off, whereas PtrArray leaves new slots null. Record and Part count
 * their live objects to expose leaks, and the guard class makes allocations fail after a given
 * number.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/text/ptr_list.h"
#include "core/text/ptr_list_counted.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

struct Record {
  static int alive;
  int value = 0;
  Record() { ++alive; }
  Record(const Record& other) : value(other.value) { ++alive; }
  ~Record() { --alive; }
};
int Record::alive = 0;

using RecordList = PtrList<Record, Deletion::kDestroyThenFree>;
using CellList = PtrList<uint32_t, Deletion::kFreeOnly>;

// The destructor switches the failures off again, since the setting is global and would outlive
// the test.
class HeapFailureGuard {
 public:
  explicit HeapFailureGuard(long allowed) { plat::SetHeapFailureAfter(allowed); }
  ~HeapFailureGuard() { plat::SetHeapFailureAfter(-1); }
};

std::vector<int> Values(const RecordList& list) {
  std::vector<int> values;
  for (int i = 0; i < list.Count(); ++i)
    values.push_back(list.GetAt(i) ? list.GetAt(i)->value : -1);
  return values;
}

// Needs a record in each slot, because it writes through the pointers without a null check.
void Number(RecordList& list) {
  for (int i = 0; i < list.Count(); ++i) list.GetAt(i)->value = i;
}

TEST(PtrList, SlotsLiveInTheByteStringUntilItsInlineAreaIsFull) {
  RecordList list;
  // The inline area takes 99 bytes, so 8-byte pointers give 99 / 8 = 12 slots; one more moves the
  // slots to the heap.
  const int32_t inlineSlots = 99 / RecordList::kSlotSize;  // 24 with 4-byte pointers
  ASSERT_EQ(0, list.SetCount(inlineSlots));
  EXPECT_FALSE(list.SlotsOnHeap());
  ASSERT_EQ(0, list.SetCount(inlineSlots + 1));
  EXPECT_TRUE(list.SlotsOnHeap());
  for (int i = 0; i < list.Count(); ++i) EXPECT_NE(nullptr, list.GetAt(i));
}

TEST(PtrList, SetCountCreatesAndDeletesRecords) {
  Record::alive = 0;
  {
    RecordList list;
    ASSERT_EQ(0, list.SetCount(5));
    EXPECT_EQ(5, Record::alive);
    Number(list);
    ASSERT_EQ(0, list.SetCount(2));
    EXPECT_EQ(2, Record::alive);
    EXPECT_EQ((std::vector<int>{0, 1}), Values(list));
    // A negative count is taken as 0, and an empty list has no last slot to return.
    ASSERT_EQ(0, list.SetCount(-3));
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.LastSlot());
    ASSERT_EQ(0, list.SetCount(3));
  }
  EXPECT_EQ(0, Record::alive);
}

TEST(PtrList, SetCountStopsAtTheFirstRecordThatCannotBeCreated) {
  Record::alive = 0;
  RecordList list;
  {
    // The slot string fits inline (no block), the first two records succeed.
    HeapFailureGuard guard(2);
    EXPECT_EQ(kResultOutOfMemory, list.SetCount(4));
  }
  // The count is already 4 although only two records exist, so slots 2 and 3 are null. EnsureAt
  // can fill such a slot later, but it refuses index 4, which is outside the count.
  EXPECT_EQ(4, list.Count());
  EXPECT_NE(nullptr, list.GetAt(1));
  EXPECT_EQ(nullptr, list.GetAt(2));
  EXPECT_EQ(nullptr, list.GetAt(3));
  EXPECT_EQ(0, list.EnsureAt(2));
  EXPECT_NE(nullptr, list.GetAt(2));
  EXPECT_EQ(-1, list.EnsureAt(4));
}

TEST(PtrList, RemoveAtMovesTheLaterSlotsDown) {
  struct Case {
    int32_t index;
    int result;
    std::vector<int> values;
  };
  const std::vector<Case> cases = {
      {0, 0, {1, 2, 3}},     {2, 0, {0, 1, 3}},      {3, 0, {0, 1, 2}},
      {4, -1, {0, 1, 2, 3}}, {-1, -1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Record::alive = 0;
    RecordList list;
    ASSERT_EQ(0, list.SetCount(4));
    Number(list);
    EXPECT_EQ(c.result, list.RemoveAt(c.index)) << "index " << c.index;
    EXPECT_EQ(c.values, Values(list)) << "index " << c.index;
    // A valid removal deletes exactly one record; a refused one leaves all four.
    EXPECT_EQ(static_cast<int>(c.values.size()), Record::alive);
  }
  // An empty slot cannot be removed.
  RecordList list;
  ASSERT_EQ(0, list.SetCount(2));
  EXPECT_EQ(0, list.DeleteAt(0));
  EXPECT_EQ(nullptr, list.GetAt(0));
  // DeleteAt deleted the record but kept its slot. RemoveAt refuses an empty slot, so the count
  // stays 2.
  EXPECT_EQ(-1, list.RemoveAt(0));
  EXPECT_EQ(2, list.Count());
}

TEST(PtrList, AddCellAppendsZeroedCellsAndSwapExchangesSlots) {
  CellList cells;
  uint32_t* first = cells.AddCell();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0u, *first);
  *first = 11;
  uint32_t* second = cells.AddCell();
  ASSERT_NE(nullptr, second);
  *second = 22;
  // LastSlot gives the address of the slot, not the record, hence the extra dereference.
  EXPECT_EQ(second, *cells.LastSlot());
  // Only the pointers change places; the cells keep their addresses and contents.
  EXPECT_EQ(0, cells.Swap(0, 1));
  EXPECT_EQ(22u, *cells.GetAt(0));
  EXPECT_EQ(11u, *cells.GetAt(1));
  EXPECT_EQ(nullptr, cells.GetAt(2));
  {
    HeapFailureGuard guard(0);
    EXPECT_EQ(nullptr, cells.AddCell());
  }
  // The cell that could not be allocated must not leave an empty slot behind.
  EXPECT_EQ(2, cells.Count());
}

TEST(PtrList, FindFirstVisitsTheRecordsInOrder) {
  RecordList list;
  ASSERT_EQ(0, list.SetCount(4));
  for (int i = 0; i < 4; ++i) list.GetAt(i)->value = i % 2;
  list.DeleteAt(0);
  // Slot 0 is empty and has to be skipped, as the predicate takes a reference. Record 1 holds 1,
  // so record 2 is the first match.
  Record* found = list.FindFirst([](const Record& r) { return r.value == 0; });
  EXPECT_EQ(list.GetAt(2), found);
  EXPECT_EQ(nullptr, list.FindFirst([](const Record& r) { return r.value == 5; }));
}

// ---- CountedPtrList

struct Part {
  static int alive;
  Part() { ++alive; }
  virtual ~Part() { --alive; }
};
int Part::alive = 0;

using PartList = CountedPtrList<Part, Deletion::kVirtualDestroy>;

TEST(CountedPtrList, ShrinkingKeepsTheSlotStringAndRemoveAtRefusesBadIndexes) {
  Part::alive = 0;
  {
    PartList parts;
    ASSERT_EQ(0, parts.SetCount(5));
    EXPECT_EQ(5, Part::alive);
    Part* third = parts.GetAt(2);
    ASSERT_EQ(0, parts.SetCount(3));
    EXPECT_EQ(3, Part::alive);
    // The slots of the two deleted parts stay reserved: capacity 5 at a count of 3.
    EXPECT_EQ(5, parts.SlotCapacity());
    EXPECT_EQ(third, parts.GetAt(2));
    EXPECT_EQ(nullptr, parts.GetAt(3));

    // A bad index is reported with the out-of-memory code here, not with the -1 of PtrList.
    EXPECT_EQ(kResultOutOfMemory, parts.RemoveAt(3));
    EXPECT_EQ(kResultOutOfMemory, parts.RemoveAt(-1));
    Part* second = parts.GetAt(1);
    ASSERT_EQ(0, parts.RemoveAt(0));
    EXPECT_EQ(2, parts.Count());
    EXPECT_EQ(second, parts.GetAt(0));
    EXPECT_EQ(third, parts.GetAt(1));
    EXPECT_EQ(2, Part::alive);

    ASSERT_EQ(0, parts.SetCount(4));
    EXPECT_NE(nullptr, parts.GetAt(3));
    EXPECT_EQ(4, Part::alive);
  }
  EXPECT_EQ(0, Part::alive);
}

// Indexes past 65535 reach their own element, not one 65536 places lower.
TEST(CountedPtrList, IndexesReachPastSixteenBits) {
  Part::alive = 0;
  {
    PartList parts;
    ASSERT_EQ(0, parts.SetCount(65540));
    // Cut to 16 bits, 65536 would become 0 and 65539 would become 3, so each element is compared
    // with the one 65536 places lower.
    for (int32_t i : {65536, 65537, 65539}) {
      ASSERT_NE(nullptr, parts.GetAt(i));
      EXPECT_NE(parts.GetAt(i - 65536), parts.GetAt(i)) << i;
    }
    EXPECT_EQ(nullptr, parts.GetAt(65540));
    EXPECT_EQ(nullptr, parts.GetAt(-1));
  }
  EXPECT_EQ(0, Part::alive);
}

}  // namespace
}  // namespace tavrel
