#include "net/http/http2/hpack_table.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/once.h"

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

uint64_t Load8(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint64_t Mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

// The hash of a name, or of a value after its name (seed the name's hash). A text above 32
// bytes is hashed by its length and its first and last 16 bytes: the chains only narrow the
// candidates, every match is compared in full, and the long values (cookies, tokens) differ
// at their ends.
uint32_t HashBytes(const char* data, int32_t length, uint64_t seed) {
  uint64_t h = seed ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  if (length > 32) {
    const unsigned char* tail = p + length - 16;
    h = Mix(Mix(Mix(Mix(h, Load8(p)), Load8(p + 8)), Load8(tail)), Load8(tail + 8));
    length = 0;
  }
  uint64_t w = 0;
  if (length >= 8) {
    // Whole words, the last one ending at the text's end (it may overlap the one before).
    const unsigned char* last = p + length - 8;
    for (; p < last; p += 8) h = Mix(h, Load8(p));
    w = Load8(last);
  } else if (length >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + length - 4, 4);
    w = static_cast<uint64_t>(a) << 32 | b;
  } else if (length > 0) {
    w = static_cast<uint64_t>(p[0]) << 16 | static_cast<uint64_t>(p[length / 2]) << 8 |
        p[length - 1];
  }
  h = (h ^ w) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t HashName(const char* name, int32_t length) {
  return HashBytes(name, length, 0x243F6A8885A308D3ull);
}

uint32_t HashField(uint32_t nameHash, const char* value, int32_t length) {
  return HashBytes(value, length, static_cast<uint64_t>(nameHash) << 32 | 0x13198A2Eu);
}

bool SameBytes(const ByteString& s, const char* data, int32_t length) {
  return s.Length() == length &&
         (length == 0 || std::memcmp(s.Data(), data, static_cast<size_t>(length)) == 0);
}

// The placeholder and the static entries, shared by every table of the process, with two
// open-addressed indexes (the smallest index of each name, and of each name and value).
struct StaticTable {
  static constexpr uint32_t kSlots = 256;
  HeaderField entries[kHPACKFirstDynamic];
  uint32_t nameHash[kHPACKFirstDynamic];
  uint32_t fieldHash[kHPACKFirstDynamic];
  uint8_t byName[kSlots];
  uint8_t byField[kSlots];
};

StaticTable* gStatic = nullptr;
plat::OnceFlag gStaticBuilt;

void PlaceIndex(uint8_t* slots, uint32_t hash, uint8_t index) {
  uint32_t at = hash & (StaticTable::kSlots - 1);
  while (slots[at] != 0) at = (at + 1) & (StaticTable::kSlots - 1);
  slots[at] = index;
}

void BuildStatic() {
  // Lives for the whole process: tables of any thread read it until the end. Made in static
  // storage and never destroyed, so that loading the library registers no exit handler for it
  // (each one left a block behind on every unload); its short texts sit in the inline buffers
  // and hold no heap.
  alignas(StaticTable) static unsigned char storage[sizeof(StaticTable)];
  StaticTable& table = *new (storage) StaticTable();
  for (int32_t i = 0; i < kHPACKFirstDynamic; ++i) {
    const char* name = i == 0 ? "" : kStaticTable[i - 1][0];
    const char* value = i == 0 ? "" : kStaticTable[i - 1][1];
    const int32_t nameLength = static_cast<int32_t>(std::strlen(name));
    const int32_t valueLength = static_cast<int32_t>(std::strlen(value));
    table.entries[i].Name.Assign(name, nameLength);
    table.entries[i].Value.Assign(value, valueLength);
    table.nameHash[i] = HashName(name, nameLength);
    table.fieldHash[i] = HashField(table.nameHash[i], value, valueLength);
  }
  // Smallest index first, so a probe meets the smallest holder of a key before any other.
  for (int32_t i = 1; i < kHPACKFirstDynamic; ++i) {
    bool nameSeen = false, fieldSeen = false;
    for (int32_t j = 1; j < i; ++j) {
      if (table.entries[j].Name.Equals(table.entries[i].Name)) {
        nameSeen = true;
        if (table.entries[j].Value.Equals(table.entries[i].Value)) fieldSeen = true;
      }
    }
    if (!nameSeen) PlaceIndex(table.byName, table.nameHash[i], static_cast<uint8_t>(i));
    if (!fieldSeen) PlaceIndex(table.byField, table.fieldHash[i], static_cast<uint8_t>(i));
  }
  gStatic = &table;
}

const StaticTable& Static() {
  plat::CallOnce(gStaticBuilt, BuildStatic);
  return *gStatic;
}

int32_t FindStaticName(const char* name, int32_t nameLength, uint32_t hash) {
  const StaticTable& t = Static();
  for (uint32_t at = hash & (StaticTable::kSlots - 1); t.byName[at] != 0;
       at = (at + 1) & (StaticTable::kSlots - 1)) {
    const uint8_t i = t.byName[at];
    if (t.nameHash[i] == hash && SameBytes(t.entries[i].Name, name, nameLength)) return i;
  }
  return -1;
}

int32_t FindStaticEntry(const char* name, int32_t nameLength, const char* value,
                        int32_t valueLength, uint32_t hash) {
  const StaticTable& t = Static();
  for (uint32_t at = hash & (StaticTable::kSlots - 1); t.byField[at] != 0;
       at = (at + 1) & (StaticTable::kSlots - 1)) {
    const uint8_t i = t.byField[at];
    if (t.fieldHash[i] == hash && SameBytes(t.entries[i].Name, name, nameLength) &&
        SameBytes(t.entries[i].Value, value, valueLength)) {
      return i;
    }
  }
  return -1;
}

// Built with the other static state of the process, before any component runs.
[[maybe_unused]] const StaticTable& gBuiltAtStart = Static();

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
  delete[] slots_;
}

int HPACKTable::InitStaticTable() {
  DynamicSize = 0;
  MaxSize = kHPACKDefaultTableSize;
  SizeUpdatePending = false;
  SmallestPendingSize = kHPACKDefaultTableSize;
  // Every number so far now counts as evicted, so every chain ends at once.
  oldest_ = newest_;
  return 0;
}

const HeaderField* HPACKTable::Entry(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  if (index < kHPACKFirstDynamic) return &Static().entries[index];
  return &SlotOf(newest_ - static_cast<uint64_t>(index - kHPACKFirstDynamic)).field;
}

bool HPACKTable::Grow() {
  // A table of typical entries (some 70 bytes each) holds 40 to 60 of them at the default
  // limit: the ring starts at 32 slots and doubles from there.
  const uint32_t capacity = capacity_ ? 2 * capacity_ : 32;
  Slot* grown = new (std::nothrow) Slot[capacity];
  if (!grown) return false;
  for (uint64_t n = oldest_ + 1; n <= newest_; ++n) {
    Slot& from = slots_[n & (capacity_ - 1)];
    Slot& to = grown[n & (capacity - 1)];
    to.field.Name = std::move(from.field.Name);
    to.field.Value = std::move(from.field.Value);
    to.nameHash = from.nameHash;
    to.fieldHash = from.fieldHash;
    to.nextName = from.nextName;
    to.nextField = from.nextField;
  }
  delete[] slots_;
  slots_ = grown;
  capacity_ = capacity;
  return true;
}

HeaderField* HPACKTable::PrepareDynamic() {
  if (newest_ - oldest_ >= capacity_ && !Grow()) return nullptr;
  return &slots_[(newest_ + 1) & (capacity_ - 1)].field;
}

void HPACKTable::Link(uint64_t number) const {
  Slot& slot = slots_[number & (capacity_ - 1)];
  const TextString& name = slot.field.Name;
  const TextString& value = slot.field.Value;
  slot.nameHash = HashName(name.Data(), name.Length());
  slot.fieldHash = HashField(slot.nameHash, value.Data(), value.Length());
  uint64_t& nameHead = nameHeads_[slot.nameHash & (kBuckets - 1)];
  uint64_t& fieldHead = fieldHeads_[slot.fieldHash & (kBuckets - 1)];
  slot.nextName = nameHead;
  slot.nextField = fieldHead;
  nameHead = number;
  fieldHead = number;
}

void HPACKTable::EnsureChains() const {
  if (chained_) return;
  chained_ = true;
  // Oldest first, so each chain runs from the newest entry down.
  for (uint64_t n = oldest_ + 1; n <= newest_; ++n) Link(n);
}

void HPACKTable::CommitDynamic() {
  const uint64_t number = newest_ + 1;
  const HeaderField& field = slots_[number & (capacity_ - 1)].field;
  newest_ = number;
  if (chained_) Link(number);
  DynamicSize += field.Name.Length() + field.Value.Length() + 32;
}

int HPACKTable::AddDynamic(const char* name, int32_t nameLength, const char* value,
                           int32_t valueLength) {
  if (nameLength < 0) nameLength = 0;
  if (valueLength < 0) valueLength = 0;
  if (newest_ - oldest_ >= capacity_) {
    // The ring moves: sources inside this table's entries are copied out first.
    TextString nameCopy, valueCopy;
    if (nameCopy.Assign(name, nameLength) != 0 || valueCopy.Assign(value, valueLength) != 0 ||
        !Grow()) {
      return kResultOutOfMemory;
    }
    return AddDynamic(nameCopy.Data(), nameLength, valueCopy.Data(), valueLength);
  }
  // The slot after the newest holds no live entry, so the sources cannot lie in it.
  HeaderField* field = PrepareDynamic();
  if (field->Name.Assign(name, nameLength) != 0 || field->Value.Assign(value, valueLength) != 0) {
    return kResultOutOfMemory;
  }
  CommitDynamic();
  return 0;
}

int32_t HPACKTable::FindDynamicName(const char* name, int32_t nameLength, uint32_t nameHash) const {
  for (uint64_t n = nameHeads_[nameHash & (kBuckets - 1)]; n > oldest_;) {
    const Slot& s = SlotOf(n);
    if (s.nameHash == nameHash && SameBytes(s.field.Name, name, nameLength)) {
      return kHPACKFirstDynamic + static_cast<int32_t>(newest_ - n);
    }
    n = s.nextName;
  }
  return -1;
}

int32_t HPACKTable::FindDynamicEntry(const char* name, int32_t nameLength, const char* value,
                                     int32_t valueLength, uint32_t fieldHash) const {
  for (uint64_t n = fieldHeads_[fieldHash & (kBuckets - 1)]; n > oldest_;) {
    const Slot& s = SlotOf(n);
    if (s.fieldHash == fieldHash && SameBytes(s.field.Name, name, nameLength) &&
        SameBytes(s.field.Value, value, valueLength)) {
      return kHPACKFirstDynamic + static_cast<int32_t>(newest_ - n);
    }
    n = s.nextField;
  }
  return -1;
}

int32_t HPACKTable::FindEntry(const ByteString& name, const ByteString& value) const {
  int32_t nameIndex = -1;
  return FindEntryAndName(name, value, &nameIndex);
}

int32_t HPACKTable::FindName(const ByteString& name) const {
  const uint32_t hash = HashName(name.Data(), name.Length());
  const int32_t found = FindStaticName(name.Data(), name.Length(), hash);
  if (found > 0 || newest_ == oldest_) return found;
  EnsureChains();
  return FindDynamicName(name.Data(), name.Length(), hash);
}

int32_t HPACKTable::FindEntryAndName(const char* name, int32_t nameLength, const char* value,
                                     int32_t valueLength, int32_t* nameIndex) const {
  const uint32_t nameHash = HashName(name, nameLength);
  const uint32_t fieldHash = HashField(nameHash, value, valueLength);
  // Static indexes are below every dynamic one: a static holder wins.
  *nameIndex = FindStaticName(name, nameLength, nameHash);
  int32_t full =
      *nameIndex > 0 ? FindStaticEntry(name, nameLength, value, valueLength, fieldHash) : -1;
  if (full > 0) return full;
  if (newest_ == oldest_) return -1;
  EnsureChains();
  full = FindDynamicEntry(name, nameLength, value, valueLength, fieldHash);
  if (*nameIndex < 0) {
    // The whole field's holder has the name too; a smaller holder of the name alone may exist.
    *nameIndex = FindDynamicName(name, nameLength, nameHash);
  }
  return full;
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
  while (DynamicSize > maximum && newest_ > oldest_) {
    ++oldest_;
    const HeaderField& gone = SlotOf(oldest_).field;
    DynamicSize -= gone.Name.Length() + gone.Value.Length() + 32;
  }
  return 0;
}

}  // namespace tavrel
