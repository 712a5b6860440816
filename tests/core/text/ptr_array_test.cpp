/*
 * Exercises PtrArray, an array of owned elements that keeps up to 20 pointer slots inside itself
 * and moves them to a heap block beyond that. Most tests use Tracked elements and compare its
 * static counter with the expected number of live objects, so a leaked or doubly deleted element
 * shows up as a wrong count. Fill and Values translate between slots and plain ints, which lets a
 * test compare whole arrays. The counter and the heap failure setting are both global: a test
 * zeroes the counter before it builds any element, and the guard class restores the heap at the
 * end of its scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "platform/heap.h"
#include "support/seeded_random.h"

namespace tavrel {
namespace {

// An element that counts how many of it are alive and remembers a value.
struct Tracked {
  // Constructions minus destructions over the whole program. Zero it only while no Tracked exists;
  // otherwise the later destructors would take it below the true number.
  static int alive;
  int value = 0;
  Tracked() { ++alive; }
  explicit Tracked(int v) : value(v) { ++alive; }
  // A clone counts as a live element of its own, so the expected numbers below include both the
  // source on the stack and its copies in the array.
  Tracked(const Tracked& other) : value(other.value) { ++alive; }
  ~Tracked() { --alive; }
};
int Tracked::alive = 0;

using TrackedArray = PtrArray<Tracked, Deletion::kDestroyThenFree>;

// Lets the given number of allocations succeed and makes those after them fail. The destructor
// passes -1, which ends the failures even when an ASSERT leaves the test early; otherwise they
// would spill into the next test.
class HeapFailureGuard {
 public:
  explicit HeapFailureGuard(long allowed) { plat::SetHeapFailureAfter(allowed); }
  ~HeapFailureGuard() { plat::SetHeapFailureAfter(-1); }
};

// Fills slots 0..n-1 with elements whose values are their indexes.
void Fill(TrackedArray& array, int n) {
  // SetCount alone leaves the new slots null; GetOrCreate then makes the elements. A failed ASSERT
  // returns from this helper only, so the calling test would carry on.
  ASSERT_EQ(0, array.SetCount(n));
  for (int i = 0; i < n; ++i) array.GetOrCreate(i)->value = i;
}

// A null slot reads as -1, so elements need values of 0 or more to be told apart from an empty
// slot.
std::vector<int> Values(const TrackedArray& array) {
  std::vector<int> values;
  for (int i = 0; i < array.Count(); ++i) values.push_back(array[i] ? array[i]->value : -1);
  return values;
}

// A count above the capacity gets a block of twice that count: 21 gives 42 slots, 42 still fits,
// and 43 gives 86. Shrinking to 30 keeps the block of 86, while 20 or fewer goes back to the
// inline slots and a capacity of 20.
TEST(PtrArray, SetCountFollowsTheGrowthRule) {
  struct Step {
    int32_t count;
    int32_t capacity;
    bool heap;
    int alive;  // elements left of the ones created at each step
  };
  // Every step fills the new slots; shrinking deletes the elements cut off.
  const std::vector<Step> steps = {
      {20, 20, false, 20}, {21, 42, true, 21},  {42, 42, true, 42}, {43, 86, true, 43},
      {30, 86, true, 30},  {20, 20, false, 20}, {0, 20, false, 0},
  };
  Tracked::alive = 0;
  {
    TrackedArray array;
    for (const Step& step : steps) {
      ASSERT_EQ(0, array.SetCount(step.count));
      // Elements that survived the step are returned as they are and only null slots are filled,
      // so the live count must equal the step's count.
      for (int i = 0; i < step.count; ++i) ASSERT_NE(nullptr, array.GetOrCreate(i));
      EXPECT_EQ(step.count, array.Count());
      EXPECT_EQ(step.capacity, array.Capacity()) << "count " << step.count;
      EXPECT_EQ(step.heap, array.UsesHeapBlock()) << "count " << step.count;
      EXPECT_EQ(step.alive, Tracked::alive) << "count " << step.count;
    }
  }
  EXPECT_EQ(0, Tracked::alive);
}

// The capacity runs 20, 42, 86, 174: each reallocation doubles the count needed at that moment, so
// the 87th element asks for 2 * 87 slots and these last to the 100th.
TEST(PtrArray, AppendingOneAtATimeReallocatesAt21And43And87) {
  TrackedArray array;
  // Add stores a clone, which is why one stack object can be added a hundred times. If the pointer
  // itself were stored, the array would later delete an object it does not own.
  Tracked source(7);
  std::vector<int32_t> grownAt;
  int32_t capacity = array.Capacity();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(0, array.Add(&source));
    // The count is read after the Add, so 21 means that adding the 21st element changed the
    // capacity.
    if (array.Capacity() != capacity) grownAt.push_back(array.Count());
    capacity = array.Capacity();
  }
  EXPECT_EQ((std::vector<int32_t>{21, 43, 87}), grownAt);
  EXPECT_EQ(174, array.Capacity());
}

// Dropping from 43 to 20 moves the slot pointers from the block back inline, but the elements stay
// where they are, so a pointer a caller holds to a kept element remains valid.
TEST(PtrArray, ShrinkingBackInlineKeepsTheFirstPointers) {
  TrackedArray array;
  Fill(array, 43);
  Tracked* first = array[0];
  Tracked* nineteenth = array[19];
  ASSERT_EQ(0, array.SetCount(20));
  EXPECT_FALSE(array.UsesHeapBlock());
  EXPECT_EQ(first, array[0]);
  EXPECT_EQ(nineteenth, array[19]);
  // Slot 20 lies outside the count of 20 here, and reading it gives null.
  EXPECT_EQ(nullptr, array[20]);
  // A regrowth gives null slots, not the deleted elements.
  ASSERT_EQ(0, array.SetCount(25));
  EXPECT_EQ(nullptr, array[20]);
  EXPECT_EQ(nullptr, array[24]);
}

// An index above the count is lowered to the count, so 100 and 3 both append to three elements. A
// negative index is not raised to 0 but refused with -1, and the array keeps its values.
TEST(PtrArray, InsertCopyPlacesACloneAndClampsLargeIndexes) {
  struct Case {
    int32_t index;
    int result;
    std::vector<int> values;
  };
  const std::vector<Case> cases = {
      {100, 0, {0, 1, 2, 9}}, {3, 0, {0, 1, 2, 9}}, {0, 0, {9, 0, 1, 2}},
      {1, 0, {0, 9, 1, 2}},   {-1, -1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    TrackedArray array;
    Fill(array, 3);
    Tracked source(9);
    EXPECT_EQ(c.result, array.InsertCopy(c.index, &source)) << "index " << c.index;
    EXPECT_EQ(c.values, Values(array)) << "index " << c.index;
    if (c.result == 0) {
      // Finds where the clone landed: index 100 was clamped to 3, the count before the insert.
      int at = c.index > 3 ? 3 : c.index;
      EXPECT_NE(&source, array[at]) << "a copy, not the source";
    }
  }
  // The forwarder with the arguments the other way round.
  TrackedArray array;
  Fill(array, 2);
  Tracked source(5);
  EXPECT_EQ(0, array.InsertCopy(&source, array.Count()));
  EXPECT_EQ((std::vector<int>{0, 1, 5}), Values(array));
}

// The 21st element forces the move to the heap block in the same call that opens a gap at slot 0,
// so all 20 old pointers must arrive one place higher: 99, 0, 1, up to 19.
TEST(PtrArray, InsertCopyMovesElementsAcrossTheInlineLimit) {
  TrackedArray array;
  Fill(array, 20);
  Tracked source(99);
  ASSERT_EQ(0, array.InsertCopy(0, &source));
  ASSERT_EQ(21, array.Count());
  EXPECT_TRUE(array.UsesHeapBlock());
  std::vector<int> expected = {99};
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  EXPECT_EQ(expected, Values(array));
}

TEST(PtrArray, SetAtGrowsWithNullSlotsAndReplaces) {
  Tracked::alive = 0;
  {
    TrackedArray array;
    Tracked source(4);
    ASSERT_EQ(0, array.SetAt(&source, 5));
    // Index 5 in an empty array raises the count to 6; slots 0 to 4 are added as null and no
    // elements are made for them.
    EXPECT_EQ(6, array.Count());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nullptr, array[i]);
    ASSERT_NE(nullptr, array[5]);
    EXPECT_EQ(4, array[5]->value);
    // The source on the stack and the clone in slot 5.
    EXPECT_EQ(2, Tracked::alive);

    Tracked other(8);
    ASSERT_EQ(0, array.SetAt(&other, 5));
    EXPECT_EQ(8, array[5]->value);
    EXPECT_EQ(3, Tracked::alive);  // the replaced element is gone

    // A null source deletes the element but keeps the slot, so the count is still 6 afterwards.
    ASSERT_EQ(0, array.SetAt(nullptr, 5));
    EXPECT_EQ(nullptr, array[5]);
    EXPECT_EQ(-1, array.SetAt(&source, -1));
    EXPECT_EQ(6, array.Count());
  }
  EXPECT_EQ(0, Tracked::alive);
}

// Unlike SetAt, GetOrCreate does not grow the array: index 3 with a count of 3 gives null. A
// second call for the same slot returns the first element, and the neighbouring slots stay null.
TEST(PtrArray, GetOrCreateCreatesOnceAndOnlyInsideTheCount) {
  TrackedArray array;
  ASSERT_EQ(0, array.SetCount(3));
  EXPECT_EQ(nullptr, array.GetOrCreate(3));
  EXPECT_EQ(nullptr, array.GetOrCreate(-1));
  EXPECT_EQ(3, array.Count());
  Tracked* created = array.GetOrCreate(1);
  ASSERT_NE(nullptr, created);
  EXPECT_EQ(created, array.GetOrCreate(1));
  EXPECT_EQ(nullptr, array[0]);
  EXPECT_EQ(nullptr, array[2]);
}

TEST(PtrArray, RemoveAtClosesTheGapAndIgnoresBadIndexes) {
  Tracked::alive = 0;
  TrackedArray array;
  Fill(array, 22);
  // An index outside the count answers 0 and changes nothing, whereas RemoveAt of PtrList reports
  // -1 for one.
  EXPECT_EQ(0, array.RemoveAt(22));
  EXPECT_EQ(0, array.RemoveAt(-1));
  EXPECT_EQ(22, array.Count());
  // Two removals take the count from 22 to 20, which also brings the slots back inline. Both
  // remove the front element, so the values 2 to 21 remain.
  EXPECT_EQ(0, array.RemoveAt(0));
  EXPECT_EQ(0, array.RemoveAt(0));
  EXPECT_EQ(20, array.Count());
  EXPECT_FALSE(array.UsesHeapBlock());
  EXPECT_EQ(20, Tracked::alive);
  std::vector<int> expected;
  for (int i = 2; i < 22; ++i) expected.push_back(i);
  EXPECT_EQ(expected, Values(array));
  EXPECT_EQ(0, array.Clear());
  EXPECT_EQ(0, Tracked::alive);
  EXPECT_EQ(20, array.Capacity());
}

// A SetCount that cannot get its block does not keep the old contents: the elements are deleted
// and the array ends empty with its inline slots. Reserve and InsertCopy, by contrast, leave the
// array as it was when memory runs out.
TEST(PtrArray, ExhaustedHeapEmptiesTheArray) {
  Tracked::alive = 0;
  TrackedArray array;
  Fill(array, 5);
  {
    HeapFailureGuard guard(0);
    EXPECT_EQ(kResultOutOfMemory, array.SetCount(21));
  }
  EXPECT_EQ(0, array.Count());
  EXPECT_EQ(20, array.Capacity());
  EXPECT_EQ(0, Tracked::alive);

  // A clone that cannot be allocated is refused: no slot is added and nothing moves.
  Fill(array, 2);
  Tracked source(3);
  {
    HeapFailureGuard guard(0);
    EXPECT_EQ(kResultOutOfMemory, array.InsertCopy(0, &source));
  }
  EXPECT_EQ((std::vector<int>{0, 1}), Values(array));
  EXPECT_EQ(3, Tracked::alive);  // the two elements and the source
}

// Every allocation of a copy made to fail in turn, inline and across the heap block: each run
// answers 0 with the whole copy, or 200 with the target empty (CopyFrom) or as it was
// (InsertCopy, AppendNew), never a success with a hole, and nothing leaks.
TEST(PtrArray, CopiesAnswer200WhenAnElementCannotBeMade) {
  // 0 is the empty case, 3 and 20 stay inline, and 25 needs a heap block as well as the clones.
  for (int n : {0, 3, 20, 25}) {
    SCOPED_TRACE(n);
    Tracked::alive = 0;
    TrackedArray source;
    Fill(source, n);
    if (n > 1) source.Store(1, nullptr);  // an empty slot is copied as an empty slot
    std::vector<int> wanted = Values(source);
    // The baseline for the failure check: the target must end with no elements, so the count has
    // to fall back to exactly this number, with both old elements and half of a new copy gone.
    const int sourceAlive = Tracked::alive;
    bool succeeded = false;
    // One more allocation is allowed on each round until the copy goes through, so the point of
    // failure moves from the first allocation to the last.
    for (long allowed = 0; !succeeded; ++allowed) {
      TrackedArray target;
      // Two elements are present beforehand so that the copy also has to dispose of old contents.
      // They are made before the failures are switched on.
      Fill(target, 2);
      int result;
      {
        HeapFailureGuard guard(allowed);
        result = target.CopyFrom(source);
      }
      if (result == 0) {
        succeeded = true;
        EXPECT_EQ(wanted, Values(target)) << allowed;
      } else {
        EXPECT_EQ(kResultOutOfMemory, result) << allowed;
        EXPECT_EQ(0, target.Count()) << allowed;
        EXPECT_EQ(sourceAlive, Tracked::alive) << allowed;
      }
      // Ends the test if the copy still fails with 100 allocations allowed; without it the loop
      // would never finish.
      ASSERT_LT(allowed, 100);
    }
    EXPECT_EQ(0, source.CopyFrom(source));  // a copy onto itself changes nothing
    EXPECT_EQ(wanted, Values(source));
  }
  EXPECT_EQ(0, Tracked::alive);

  // Inserting the 21st element needs both the clone and the heap block.
  for (long allowed : {0L, 1L}) {
    TrackedArray array;
    Fill(array, 20);
    Tracked source(7);
    {
      HeapFailureGuard guard(allowed);
      EXPECT_EQ(kResultOutOfMemory, array.InsertCopy(5, &source)) << allowed;
    }
    EXPECT_EQ(20, array.Count());
    EXPECT_FALSE(array.UsesHeapBlock());
    // The 20 elements plus the source. With one allocation allowed, whatever that one produced
    // must have been released again when the next failed.
    EXPECT_EQ(21, Tracked::alive);
    // Declared after the array, so it is destroyed first and the heap works again by the time the
    // array and source go.
    HeapFailureGuard guard(allowed);
    EXPECT_EQ(nullptr, array.AppendNew()) << allowed;
    EXPECT_EQ(20, array.Count());
    EXPECT_EQ(21, Tracked::alive);
  }
  EXPECT_EQ(0, Tracked::alive);
}

// AppendNew adds a default-made element and returns the pointer the array owns. CloneElement
// returns one that belongs to the caller until Store hands it over.
TEST(PtrArray, AppendNewAndCloneElementMakeOwnedElements) {
  Tracked::alive = 0;
  {
    TrackedArray array;
    Fill(array, 20);
    Tracked* added = array.AppendNew();
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(21, array.Count());
    EXPECT_EQ(added, array[20]);
    EXPECT_EQ(0, added->value);
    EXPECT_TRUE(array.UsesHeapBlock());

    Tracked source(12);
    Tracked* clone = TrackedArray::CloneElement(source);
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(&source, clone);
    EXPECT_EQ(12, clone->value);
    EXPECT_EQ(0, array.Store(3, clone));  // the clone's owner is the array from now on
    EXPECT_EQ(12, array[3]->value);
    {
      HeapFailureGuard guard(0);
      EXPECT_EQ(nullptr, TrackedArray::CloneElement(source));
    }
    // 21 elements and the source: Store deleted the former element in slot 3, and the refused
    // clone left nothing behind.
    EXPECT_EQ(22, Tracked::alive);
  }
  EXPECT_EQ(0, Tracked::alive);
}

// ---- the four deletion kinds

struct PlainRecord {
  // Has no destructor to run, so releasing its memory is all that kFreeOnly needs to do.
  int32_t a, b, c;
};

// The two counters show which destructors ran; the virtual destructor lets a deletion through a
// Base pointer reach Derived.
struct Base {
  static int baseDestroyed;
  virtual ~Base() { ++baseDestroyed; }
  int value = 0;
};
int Base::baseDestroyed = 0;

struct Derived : Base {
  static int derivedDestroyed;
  ~Derived() override { ++derivedDestroyed; }
  // Only the Derived destructor releases this text, so deleting the object as a mere Base would
  // leak the text's heap block.
  TextString payload{
      "a text long enough to need its own heap block, past ninety-nine bytes ......"
      "......................................................................."};
};
int Derived::derivedDestroyed = 0;

TEST(PtrArray, ReserveMakesRoomOrLeavesTheArrayAsItWas) {
  Tracked::alive = 0;
  {
    TrackedArray array;
    Fill(array, 20);
    {
      HeapFailureGuard fail(0);
      EXPECT_EQ(kResultOutOfMemory, array.Reserve(21));
    }
    EXPECT_EQ(20, array.Count());
    EXPECT_EQ(20, Tracked::alive);
    EXPECT_FALSE(array.UsesHeapBlock());
    EXPECT_EQ(0, array.Reserve(10));  // within the inline slots: nothing to do
    EXPECT_FALSE(array.UsesHeapBlock());
    // Reserve follows the same doubling as SetCount, 2 * 25 = 50 slots, but leaves the count at
    // 20.
    ASSERT_EQ(0, array.Reserve(25));
    EXPECT_EQ(20, array.Count());
    EXPECT_EQ(50, array.Capacity());
    {
      HeapFailureGuard fail(0);  // growing within the reserved block allocates nothing
      ASSERT_EQ(0, array.SetCount(50));
    }
    // The 20 old values must survive the move to the block, and the 30 added slots must be null,
    // shown as -1.
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    expected.resize(50, -1);
    EXPECT_EQ(expected, Values(array));
  }
  EXPECT_EQ(0, Tracked::alive);
}

TEST(PtrArray, EachDeletionKindReleasesItsElements) {
  // Leaks or mismatched releases show up under AddressSanitizer.
  {
    PtrArray<PlainRecord, Deletion::kFreeOnly> plain;
    PlainRecord record{1, 2, 3};
    ASSERT_EQ(0, plain.Add(&record));
    ASSERT_NE(nullptr, plain.GetOrCreate(0));
    EXPECT_EQ(3, plain[0]->c);
  }
  Base::baseDestroyed = Derived::derivedDestroyed = 0;
  {
    PtrArray<Base, Deletion::kVirtualDestroy> bases;
    ASSERT_EQ(0, bases.SetCount(2));
    bases.GetOrCreate(0);
    ASSERT_EQ(0, bases.Store(1, HeapNew<Derived>()));
  }
  // One Base made by GetOrCreate and one Derived handed over by Store; destroying the Derived runs
  // the Base destructor too.
  EXPECT_EQ(2, Base::baseDestroyed);
  EXPECT_EQ(1, Derived::derivedDestroyed) << "the subclass's destructor runs too";

  Base::baseDestroyed = Derived::derivedDestroyed = 0;
  {
    PtrArray<Base, Deletion::kDestroyThenFree> exact;
    ASSERT_EQ(0, exact.SetCount(1));
    exact.GetOrCreate(0);
  }
  EXPECT_EQ(1, Base::baseDestroyed);
  EXPECT_EQ(0, Derived::derivedDestroyed);
  {
    PtrArray<TextString, Deletion::kDelete> texts;
    TextString text("header value");
    ASSERT_EQ(0, texts.Add(&text));
    // The same text goes in twice, each time as a separate clone, so the two slots must hold
    // different pointers.
    ASSERT_EQ(0, texts.InsertCopy(0, &text));
    EXPECT_STREQ("header value", texts[0]->CStr());
    EXPECT_NE(texts[0], texts[1]);
  }
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// Seeded random edits across the inline limit, checked against a vector model (-1: null slot).
TEST(PtrArray, RandomEditsMatchAVectorModel) {
  // The fixed seed repeats the same edits on each run, so a step number in a failure message can
  // be reached again.
  test::SeededRandom next(777);
  Tracked::alive = 0;
  {
    TrackedArray array;
    std::vector<int> model;
    int32_t maxCount = 0;
    for (int step = 0; step < 4000; ++step) {
      const int32_t n = static_cast<int32_t>(model.size());
      Tracked source(step);
      // Ranges from 0 to n + 2, so indexes past the end come up as well: InsertCopy clamps them,
      // RemoveAt ignores them and SetAt grows the array.
      const int32_t i = static_cast<int32_t>(next(static_cast<uint32_t>(n + 3)));
      // Inserts most often, so the array passes several growth steps.
      const uint32_t pick = next(10);
      switch (pick < 4 ? 0 : pick < 6 ? 1 : pick < 8 ? 2 : 3) {
        case 0:
          ASSERT_EQ(0, array.InsertCopy(i, &source));
          model.insert(model.begin() + std::min(i, n), step);
          break;
        case 1:
          ASSERT_EQ(0, array.RemoveAt(i));
          if (i < n) model.erase(model.begin() + i);
          break;
        case 2:
          ASSERT_EQ(0, array.SetAt(&source, i));
          if (i >= n) model.resize(static_cast<size_t>(i) + 1, -1);
          model[static_cast<size_t>(i)] = step;
          break;
        case 3: {
          // Changes the count by -3 to +2 and stops at 0; new slots are null, hence the -1 in the
          // model.
          int32_t count = std::max(0, n - 3 + static_cast<int32_t>(next(6)));
          ASSERT_EQ(0, array.SetCount(count));
          model.resize(static_cast<size_t>(count), -1);
          break;
        }
      }
      ASSERT_EQ(model, Values(array)) << "step " << step;
      int live = 0;
      for (int v : model) live += v >= 0;
      ASSERT_EQ(live + 1, Tracked::alive) << "step " << step;  // + the source
      // This equality holds only because no step calls Reserve, which can give a larger capacity
      // at a count of 20.
      ASSERT_EQ(array.Count() > 20, array.UsesHeapBlock()) << "step " << step;
      maxCount = std::max(maxCount, array.Count());
    }
    // Checks the test itself: a count above 87 means that the growth points at 21, 43 and 87 were
    // all passed.
    EXPECT_GT(maxCount, 87);
  }
  EXPECT_EQ(0, Tracked::alive);
}

}  // namespace
}  // namespace tavrel
