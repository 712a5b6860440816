// ConnectionTable: the map from a socket handle to a server's ConnectionId. An open-addressing
// table with double hashing whose size and step modulus are a prime pair chosen from the
// expected number of connections, so the load factor stays below one for every allowed count.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr uint32_t kConnectionTableUnused = 0xFFFFFFFFu;
constexpr uint32_t kConnectionTableDeleted = 0xFFFFFFFEu;

// Results of the table operations.
constexpr int kTableInserted = 0;
constexpr int kTableFull = 1;
constexpr int kTableDuplicate = 2;
constexpr int kTableNotFound = 3;

class ConnectionTable {
 public:
  ConnectionTable() = default;
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Drops the old table and builds an empty one for n connections: 0, or 200 when n is
  // 100109 or more or the heap is exhausted (the table is then empty and refuses inserts).
  int Init(int32_t n);
  // 0 inserted, 2 the key is already there (its mapping kept), 1 the table is full.
  int Insert(uint32_t socket, uint32_t id);
  // 0 removed, 3 not found.
  int Remove(uint32_t socket);
  // 0 found (*id set), 3 not found.
  int Find(uint32_t socket, uint32_t* id) const;

  int32_t Size() const { return size_; }
  int32_t StepPrime() const { return step_; }

 private:
  struct Entry {
    uint32_t key;
    uint32_t value;
  };
  void Release();

  Entry* entries_ = nullptr;
  int32_t size_ = 0;
  int32_t step_ = 0;
};

}  // namespace tavrel
