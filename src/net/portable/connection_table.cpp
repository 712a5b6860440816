#include "net/portable/connection_table.h"

#include "platform/heap.h"

namespace tavrel {
namespace {

struct PrimePair {
  int32_t size;
  int32_t step;
};

// The first row whose size exceeds the expected count wins.
constexpr PrimePair kPrimePairs[] = {
    {103, 101},     {1021, 1019},   {2011, 2003},     {3677, 3673},
    {6269, 6263},   {10039, 10037}, {20023, 20021},   {31153, 31151},
    {50123, 50119}, {75997, 75991}, {100109, 100103},
};

constexpr int kOutOfMemory = 200;

}  // namespace

ConnectionTable::~ConnectionTable() {
  Release();
}

void ConnectionTable::Release() {
  plat::HeapFree(entries_);
  entries_ = nullptr;
  size_ = step_ = 0;
}

int ConnectionTable::Init(int32_t n) {
  Release();
  const PrimePair* pair = nullptr;
  for (const PrimePair& p : kPrimePairs)
    if (n < p.size) {
      pair = &p;
      break;
    }
  if (!pair) return kOutOfMemory;
  entries_ =
      static_cast<Entry*>(plat::HeapAlloc(sizeof(Entry) * static_cast<uint32_t>(pair->size)));
  if (!entries_) return kOutOfMemory;
  size_ = pair->size;
  step_ = pair->step;
  for (int32_t i = 0; i < size_; ++i) entries_[i] = {kConnectionTableUnused, 0};
  return 0;
}

int ConnectionTable::Insert(uint32_t socket, uint32_t id) {
  // The two marker values cannot be keys: such a handle is never a live socket.
  if (size_ == 0 || socket >= kConnectionTableDeleted) return kTableFull;
  const uint32_t size = static_cast<uint32_t>(size_);
  const uint32_t step = socket % static_cast<uint32_t>(step_) + 1;
  uint32_t slot = socket % size;
  // A key may sit behind a deleted slot: the first free slot is remembered while the probe
  // goes on to make sure the key is not there already.
  int64_t freeSlot = -1;
  for (uint32_t probes = 0; probes < size; ++probes) {
    Entry& e = entries_[slot];
    if (e.key == kConnectionTableUnused) {
      if (freeSlot < 0) freeSlot = slot;
      break;
    }
    if (e.key == kConnectionTableDeleted) {
      if (freeSlot < 0) freeSlot = slot;
    } else if (e.key == socket) {
      return kTableDuplicate;
    }
    slot = static_cast<uint32_t>((uint64_t(slot) + step) % size);
  }
  if (freeSlot < 0) return kTableFull;
  entries_[freeSlot] = {socket, id};
  return kTableInserted;
}

int ConnectionTable::Remove(uint32_t socket) {
  if (size_ == 0 || socket >= kConnectionTableDeleted) return kTableNotFound;
  const uint32_t size = static_cast<uint32_t>(size_);
  const uint32_t step = socket % static_cast<uint32_t>(step_) + 1;
  uint32_t slot = socket % size;
  for (uint32_t probes = 0; probes < size; ++probes) {
    Entry& e = entries_[slot];
    if (e.key == kConnectionTableUnused) return kTableNotFound;
    if (e.key == socket) {
      e.key = kConnectionTableDeleted;
      return 0;
    }
    slot = static_cast<uint32_t>((uint64_t(slot) + step) % size);
  }
  return kTableNotFound;
}

int ConnectionTable::Find(uint32_t socket, uint32_t* id) const {
  if (size_ == 0 || socket >= kConnectionTableDeleted) return kTableNotFound;
  const uint32_t size = static_cast<uint32_t>(size_);
  const uint32_t step = socket % static_cast<uint32_t>(step_) + 1;
  uint32_t slot = socket % size;
  for (uint32_t probes = 0; probes < size; ++probes) {
    const Entry& e = entries_[slot];
    if (e.key == kConnectionTableUnused) return kTableNotFound;
    if (e.key == socket) {
      if (id) *id = e.value;
      return 0;
    }
    slot = static_cast<uint32_t>((uint64_t(slot) + step) % size);
  }
  return kTableNotFound;
}

}  // namespace tavrel
