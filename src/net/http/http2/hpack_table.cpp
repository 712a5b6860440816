#include "net/http/http2/hpack_table.h"

#include <cstring>

#include "platform/heap.h"

namespace tavrel {

namespace {

// RFC 7541 Appendix A.
constexpr const char* kStaticTable[kHPACKStaticEntries][2] = {
    {":authority", ""},
    {":method", "GET"},
    {":method", "POST"},
    {":path", "/"},
    {":path", "/index.html"},
    {":scheme", "http"},
    {":scheme", "https"},
    {":status", "200"},
    {":status", "204"},
    {":status", "206"},
    {":status", "304"},
    {":status", "400"},
    {":status", "404"},
    {":status", "500"},
    {"accept-charset", ""},
    {"accept-encoding", "gzip, deflate"},
    {"accept-language", ""},
    {"accept-ranges", ""},
    {"accept", ""},
    {"access-control-allow-origin", ""},
    {"age", ""},
    {"allow", ""},
    {"authorization", ""},
    {"cache-control", ""},
    {"content-disposition", ""},
    {"content-encoding", ""},
    {"content-language", ""},
    {"content-length", ""},
    {"content-location", ""},
    {"content-range", ""},
    {"content-type", ""},
    {"cookie", ""},
    {"date", ""},
    {"etag", ""},
    {"expect", ""},
    {"expires", ""},
    {"from", ""},
    {"host", ""},
    {"if-match", ""},
    {"if-modified-since", ""},
    {"if-none-match", ""},
    {"if-range", ""},
    {"if-unmodified-since", ""},
    {"last-modified", ""},
    {"link", ""},
    {"location", ""},
    {"max-forwards", ""},
    {"proxy-authenticate", ""},
    {"proxy-authorization", ""},
    {"range", ""},
    {"referer", ""},
    {"refresh", ""},
    {"retry-after", ""},
    {"server", ""},
    {"set-cookie", ""},
    {"strict-transport-security", ""},
    {"transfer-encoding", ""},
    {"user-agent", ""},
    {"vary", ""},
    {"via", ""},
    {"www-authenticate", ""},
};

uint32_t NameHash(const char* name, int32_t length) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (int32_t i = 0; i < length; ++i) {
    h ^= static_cast<uint8_t>(name[i]);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

int AppendHeaderField(HeaderFieldList& list, const char* name, int32_t nameLength,
                      const char* value, int32_t valueLength) {
  const int32_t at = list.Count();
  int result = list.SetCount(at + 1);
  HeaderField* field = result == 0 ? list.GetOrCreate(at) : nullptr;
  if (field && field->Name.Assign(name, nameLength) == 0 &&
      field->Value.Assign(value, valueLength) == 0) {
    return 0;
  }
  list.SetCount(at);
  return kResultOutOfMemory;
}

HPACKTable::HPACKTable() {
  InitStaticTable();
}

HPACKTable::~HPACKTable() {
  plat::HeapFree(hashes_);
}

int HPACKTable::HashInsert(int32_t at, const char* name, int32_t nameLength, const char* value,
                           int32_t valueLength) {
  if (hashCount_ == hashCapacity_) {
    const int32_t capacity = hashCapacity_ ? 2 * hashCapacity_ : 128;
    void* grown = plat::HeapReAlloc(hashes_, static_cast<size_t>(capacity) * sizeof(uint64_t));
    if (!grown) return kResultOutOfMemory;
    hashes_ = static_cast<uint64_t*>(grown);
    hashCapacity_ = capacity;
  }
  std::memmove(hashes_ + at + 1, hashes_ + at,
               static_cast<size_t>(hashCount_ - at) * sizeof(uint64_t));
  hashes_[at] =
      static_cast<uint64_t>(NameHash(name, nameLength)) << 32 | NameHash(value, valueLength);
  ++hashCount_;
  return 0;
}

int HPACKTable::InitStaticTable() {
  DynamicSize = 0;
  MaxSize = kHPACKDefaultTableSize;
  SizeUpdatePending = false;
  SmallestPendingSize = kHPACKDefaultTableSize;
  Entries.Clear();
  hashCount_ = 0;
  int result = AppendEntry("", "");
  for (const auto& entry : kStaticTable) {
    if (result == 0) result = AppendEntry(entry[0], entry[1]);
  }
  return result;
}

int HPACKTable::AppendEntry(const char* name, const char* value) {
  const int32_t nameLength = static_cast<int32_t>(std::strlen(name));
  const int32_t valueLength = static_cast<int32_t>(std::strlen(value));
  const bool inStep = HashesInStep();
  int result = AppendHeaderField(Entries, name, nameLength, value, valueLength);
  if (result == 0 && inStep) result = HashInsert(hashCount_, name, nameLength, value, valueLength);
  if (result != 0 && inStep && Entries.Count() > hashCount_) Entries.SetCount(hashCount_);
  return result;
}

int HPACKTable::AddDynamic(const char* name, int32_t nameLength, const char* value,
                           int32_t valueLength) {
  HeaderField field;
  int result = field.Name.Assign(name, nameLength);
  if (result == 0) result = field.Value.Assign(value, valueLength);
  const bool inStep = HashesInStep() && Entries.Count() >= kHPACKFirstDynamic;
  if (result == 0) result = Entries.InsertCopy(kHPACKFirstDynamic, &field);
  if (result != 0) return result;
  if (!Entries.GetAt(kHPACKFirstDynamic) ||
      (inStep && HashInsert(kHPACKFirstDynamic, name, nameLength, value, valueLength) != 0)) {
    Entries.RemoveAt(kHPACKFirstDynamic);
    return kResultOutOfMemory;
  }
  DynamicSize += field.Size();
  return 0;
}

int32_t HPACKTable::FindEntry(const ByteString& name, const ByteString& value) const {
  if (Entries.Count() < 2) return -1;
  for (int32_t i = 1; i < Entries.Count(); ++i) {
    const HeaderField* f = Entries.GetAt(i);
    if (f && f->Name.Equals(name) && f->Value.Equals(value)) return i;
  }
  return -1;
}

int32_t HPACKTable::FindEntryAndName(const ByteString& name, const ByteString& value,
                                     int32_t* nameIndex) const {
  *nameIndex = -1;
  const bool hashed = HashesInStep();
  const uint64_t nameHash = hashed ? NameHash(name.Data(), name.Length()) : 0;
  const uint64_t key = hashed ? nameHash << 32 | NameHash(value.Data(), value.Length()) : 0;
  for (int32_t i = 1; i < Entries.Count(); ++i) {
    if (hashed) {
      const uint64_t h = hashes_[i];
      if (h >> 32 != nameHash) continue;
      // With the name found, only the whole field is still looked for.
      if (*nameIndex >= 0 && h != key) continue;
    }
    const HeaderField* f = Entries.GetAt(i);
    if (!f || !f->Name.Equals(name)) continue;
    if (*nameIndex < 0) *nameIndex = i;
    if (f->Value.Equals(value)) return i;
  }
  return -1;
}

int32_t HPACKTable::FindName(const ByteString& name) const {
  for (int32_t i = 1; i < Entries.Count(); ++i) {
    const HeaderField* f = Entries.GetAt(i);
    if (f && f->Name.Equals(name)) return i;
  }
  return -1;
}

void HPACKTable::SetMaxSize(int32_t size) {
  if (size < 0) size = 0;
  if (size > kHPACKDefaultTableSize) size = kHPACKDefaultTableSize;
  if (size == MaxSize) return;
  if (!SizeUpdatePending) SmallestPendingSize = MaxSize;
  if (size < SmallestPendingSize) SmallestPendingSize = size;
  SizeUpdatePending = true;
  MaxSize = size;
  EvictTo(MaxSize);
}

int HPACKTable::EvictTo(int32_t maximum) {
  while (DynamicSize > maximum && Entries.Count() > kHPACKFirstDynamic) {
    const HeaderField* last = Entries.GetAt(Entries.Count() - 1);
    DynamicSize -= last ? last->Size() : 32;
    if (HashesInStep()) --hashCount_;
    Entries.SetCount(Entries.Count() - 1);
  }
  return 0;
}

}  // namespace tavrel
