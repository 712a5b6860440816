#include "net/portable/connection_table.h"

#include <unordered_map>

#include <gtest/gtest.h>

#include "net/portable/connection_slots.h"
#include "support/seeded_random.h"

namespace tavrel {
namespace {

struct SizeRow {
  int32_t n;
  int32_t size;
  int32_t step;
};

TEST(ConnectionTable, SizesFollowThePrimeRows) {
  const SizeRow rows[] = {
      {0, 103, 101},         {102, 103, 101},          {103, 1021, 1019},
      {1000, 1021, 1019},    {1021, 2011, 2003},       {2010, 2011, 2003},
      {3000, 3677, 3673},    {6268, 6269, 6263},       {10000, 10039, 10037},
      {20022, 20023, 20021}, {31152, 31153, 31151},    {50122, 50123, 50119},
      {75996, 75997, 75991}, {100000, 100109, 100103}, {100108, 100109, 100103},
  };
  for (const SizeRow& row : rows) {
    ConnectionTable table;
    ASSERT_EQ(0, table.Init(row.n)) << row.n;
    EXPECT_EQ(row.size, table.Size()) << row.n;
    EXPECT_EQ(row.step, table.StepPrime()) << row.n;
  }
  for (int32_t n : {100109, 100110, 0x7FFFFFFF}) {
    ConnectionTable table;
    EXPECT_EQ(200, table.Init(n)) << n;
    EXPECT_EQ(kTableFull, table.Insert(5, 1));
    EXPECT_EQ(kTableNotFound, table.Find(5, nullptr));
  }
}

// Random inserts, removals and look-ups against a map, with keys drawn so that probe chains
// collide and deleted slots pile up.
TEST(ConnectionTable, AgreesWithAMapModelAtEverySize) {
  const int32_t counts[] = {50, 500, 1500, 3000, 5000, 8000, 15000, 25000, 40000, 60000, 100000};
  uint32_t seed = 1;
  for (int32_t n : counts) {
    ConnectionTable table;
    ASSERT_EQ(0, table.Init(n));
    std::unordered_map<uint32_t, uint32_t> model;
    test::SeededRandom random(seed++);
    const uint32_t keySpace = static_cast<uint32_t>(table.Size()) * 3;
    const int steps = 20000;
    for (int step = 0; step < steps; ++step) {
      // Multiples of the size land on one first slot; plain keys spread out.
      uint32_t key = random(keySpace);
      if (random(4) == 0) key = random(64) * static_cast<uint32_t>(table.Size()) + random(3);
      const uint32_t op = random(10);
      if (op < 5 && model.size() < static_cast<size_t>(n)) {
        const uint32_t id = random(1000000);
        const int result = table.Insert(key, id);
        if (model.count(key)) {
          ASSERT_EQ(kTableDuplicate, result);
        } else {
          ASSERT_EQ(0, result);
          model[key] = id;
        }
      } else if (op < 8) {
        ASSERT_EQ(model.erase(key) ? 0 : kTableNotFound, table.Remove(key));
      } else {
        uint32_t id = 12345;
        const auto it = model.find(key);
        ASSERT_EQ(it != model.end() ? 0 : kTableNotFound, table.Find(key, &id));
        if (it != model.end()) {
          ASSERT_EQ(it->second, id);
        }
      }
    }
    for (const auto& [key, id] : model) {
      uint32_t found = 0;
      ASSERT_EQ(0, table.Find(key, &found));
      ASSERT_EQ(id, found);
    }
  }
}

TEST(ConnectionTable, HoldsTheLargestCountAndReusesDeletedSlots) {
  ConnectionTable table;
  ASSERT_EQ(0, table.Init(100000));
  // Socket handles of one system are multiples of four.
  for (uint32_t i = 0; i < 100000; ++i) ASSERT_EQ(0, table.Insert(i * 4 + 4, i + 1));
  for (uint32_t i = 0; i < 100000; i += 2) ASSERT_EQ(0, table.Remove(i * 4 + 4));
  for (uint32_t i = 0; i < 100000; i += 2) ASSERT_EQ(0, table.Insert(i * 4 + 4, i + 7));
  for (uint32_t i = 0; i < 100000; ++i) {
    uint32_t id = 0;
    ASSERT_EQ(0, table.Find(i * 4 + 4, &id));
    ASSERT_EQ(i % 2 ? i + 1 : i + 7, id);
  }
  for (uint32_t i = 0; i < 109; ++i) ASSERT_EQ(0, table.Insert(0x10000000 + i, 1));
  EXPECT_EQ(kTableFull, table.Insert(0x20000000, 1));
}

TEST(ConnectionTable, DuplicateKeepsTheOldMappingAndAFullTableRefuses) {
  ConnectionTable table;
  ASSERT_EQ(0, table.Init(10));
  ASSERT_EQ(0, table.Insert(7, 1));
  EXPECT_EQ(kTableDuplicate, table.Insert(7, 2));
  uint32_t id = 0;
  ASSERT_EQ(0, table.Find(7, &id));
  EXPECT_EQ(1u, id);
  for (uint32_t k = 0; k < 103; ++k)
    if (k != 7) {
      ASSERT_EQ(0, table.Insert(k * 1000 + 1, k));
    }
  EXPECT_EQ(kTableFull, table.Insert(999999, 1));
  // Every slot used: a search for a missing key ends after one round of probes.
  EXPECT_EQ(kTableNotFound, table.Find(999999, &id));
  // A deleted slot is taken again, and a search goes past it.
  ASSERT_EQ(0, table.Remove(7));
  EXPECT_EQ(kTableNotFound, table.Remove(7));
  EXPECT_EQ(0, table.Insert(999999, 77));
  ASSERT_EQ(0, table.Find(999999, &id));
  EXPECT_EQ(77u, id);
  ASSERT_EQ(0, table.Find(1001, &id));
  EXPECT_EQ(1u, id);
}

TEST(ConnectionTable, MarkerValuesAreNeverKeys) {
  ConnectionTable table;
  ASSERT_EQ(0, table.Init(10));
  EXPECT_EQ(kTableFull, table.Insert(kConnectionTableUnused, 1));
  EXPECT_EQ(kTableFull, table.Insert(kConnectionTableDeleted, 1));
  ASSERT_EQ(0, table.Insert(4, 9));
  ASSERT_EQ(0, table.Remove(4));
  EXPECT_EQ(kTableNotFound, table.Find(kConnectionTableDeleted, nullptr));
  EXPECT_EQ(kTableNotFound, table.Remove(kConnectionTableUnused));
}

struct Counted {
  explicit Counted(int* live) : live(live) { ++*live; }
  ~Counted() { --*live; }
  int* live;
};

TEST(ConnectionSlots, LowestFreeIdIsReusedAndTheHighestIdFallsByOne) {
  int live = 0;
  ConnectionSlots<Counted> slots;
  ASSERT_EQ(0, slots.Init(4));
  EXPECT_EQ(1, slots.Add(new Counted(&live)));
  EXPECT_EQ(2, slots.Add(new Counted(&live)));
  EXPECT_EQ(3, slots.Add(new Counted(&live)));
  EXPECT_EQ(3, slots.Count());
  slots.Remove(2);
  EXPECT_EQ(2, live);
  EXPECT_EQ(nullptr, slots.Get(2));
  EXPECT_EQ(2, slots.Add(new Counted(&live)));
  slots.Remove(2);
  slots.Remove(3);
  // Only the highest id leaves the bound: slot 2 is empty below it.
  EXPECT_EQ(2, slots.HighestId());
  EXPECT_EQ(1, slots.Count());
  EXPECT_EQ(nullptr, slots.Get(3));
  EXPECT_EQ(2, slots.Add(new Counted(&live)));
  EXPECT_EQ(3, slots.Add(new Counted(&live)));
  EXPECT_EQ(4, slots.Add(new Counted(&live)));
  Counted* extra = new Counted(&live);
  EXPECT_EQ(-1, slots.Add(extra));
  delete extra;
  int seen = 0;
  for (Counted* c = slots.First(); c; c = slots.Next()) ++seen;
  EXPECT_EQ(4, seen);
  EXPECT_EQ(nullptr, slots.Get(0));
  EXPECT_EQ(nullptr, slots.Get(5));
  ASSERT_EQ(0, slots.Init(2));
  EXPECT_EQ(0, live);
  EXPECT_EQ(0, slots.Count());
  EXPECT_EQ(2, slots.Capacity());
}

}  // namespace
}  // namespace tavrel
