#include "core/events/event_text.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/system_error.h"

namespace tavrel {

namespace {

const char kEmptyNarrow[1] = {0};
const char16_t kEmptyWide[1] = {0};

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A zero-filled block of count units of T, or null when the heap is exhausted.
template <class T>
T* NewBlock(size_t count) {
  void* block = plat::HeapAlloc(count * sizeof(T));
  if (block) std::memset(block, 0, count * sizeof(T));
  return static_cast<T*>(block);
}

}  // namespace

void EventText::Clear() {
  if (Owns & kOwnsNarrow) plat::HeapFree(Narrow);
  if (Owns & kOwnsWide) plat::HeapFree(Wide);
  Narrow = nullptr;
  Wide = nullptr;
  Owns = 0;
  Error = 0;
  narrowBytes_ = 0;
  wideBytes_ = 0;
}

bool EventText::InsideOwned(const void* text) const {
  const auto inside = [text](const void* block, size_t bytes) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(text);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    return block && p >= begin && p - begin < bytes;
  };
  return (text && (Owns & kOwnsNarrow) && inside(Narrow, narrowBytes_)) ||
         (text && (Owns & kOwnsWide) && inside(Wide, wideBytes_));
}

void EventText::SetNarrowRef(const char* text) {
  if (text == Narrow) return;
  // A text inside a block of this record would go with it: the record keeps a copy instead.
  if (InsideOwned(text)) return TakeNarrowCopy(text);
  Clear();
  Narrow = const_cast<char*>(text);
}

void EventText::SetWideRef(const char16_t* text) {
  if (text == Wide) return;
  if (InsideOwned(text)) return TakeWideCopy(text);
  Clear();
  Wide = const_cast<char16_t*>(text);
}

void EventText::SetNarrowCopy(const char* text) {
  if (text == Narrow) return;
  if (text && Narrow && std::strcmp(text, Narrow) == 0) return;
  if (!text) return Clear();
  TakeNarrowCopy(text);
}

void EventText::SetWideCopy(const char16_t* text) {
  if (text == Wide) return;
  if (text && Wide) {
    size_t n = WideLength(text);
    if (n == WideLength(Wide) && std::memcmp(text, Wide, n * sizeof(char16_t)) == 0) return;
  }
  if (!text) return Clear();
  TakeWideCopy(text);
}

// The copy is made before the held forms are released: the text may lie inside them.
void EventText::TakeNarrowCopy(const char* text) {
  size_t n = std::strlen(text);
  char* copy = NewBlock<char>(n + 1);
  if (!copy) return Fail();
  std::memcpy(copy, text, n);
  Clear();
  Narrow = copy;
  narrowBytes_ = n + 1;
  Owns |= kOwnsNarrow;
}

void EventText::TakeWideCopy(const char16_t* text) {
  size_t n = WideLength(text);
  char16_t* copy = NewBlock<char16_t>(n + 1);
  if (!copy) return Fail();
  std::memcpy(copy, text, n * sizeof(char16_t));
  Clear();
  Wide = copy;
  wideBytes_ = (n + 1) * sizeof(char16_t);
  Owns |= kOwnsWide;
}

const char* EventText::GetNarrow() {
  if (Error) return nullptr;
  if (Narrow) return Narrow;
  if (!Wide) return nullptr;
  if (!Wide[0]) return kEmptyNarrow;
  MakeNarrow();
  return Error ? nullptr : Narrow;
}

const char16_t* EventText::GetWide() {
  if (Error) return nullptr;
  if (Wide) return Wide;
  if (!Narrow) return nullptr;
  if (!Narrow[0]) return kEmptyWide;
  MakeWide();
  return Error ? nullptr : Wide;
}

void EventText::MakeNarrow() {
  int units = static_cast<int>(WideLength(Wide));
  int n = plat::WideCharToMultiByte(CodePage, 0, Wide, units, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return Fail();
  char* block = NewBlock<char>(static_cast<size_t>(n) + 1);
  if (!block) return Fail();
  if (plat::WideCharToMultiByte(CodePage, 0, Wide, units, block, n, nullptr, nullptr) != n) {
    plat::HeapFree(block);
    return Fail();
  }
  Narrow = block;
  narrowBytes_ = static_cast<size_t>(n) + 1;
  Owns |= kOwnsNarrow;
}

void EventText::MakeWide() {
  int bytes = static_cast<int>(std::strlen(Narrow));
  int n = plat::MultiByteToWideChar(CodePage, 0, Narrow, bytes, nullptr, 0);
  if (n <= 0) return Fail();
  char16_t* block = NewBlock<char16_t>(static_cast<size_t>(n) + 2);
  if (!block) return Fail();
  if (plat::MultiByteToWideChar(CodePage, 0, Narrow, bytes, block, n) != n) {
    plat::HeapFree(block);
    return Fail();
  }
  Wide = block;
  wideBytes_ = (static_cast<size_t>(n) + 2) * sizeof(char16_t);
  Owns |= kOwnsWide;
}

// The record is emptied and keeps the system's code of the failure.
void EventText::Fail() {
  uint32_t code = plat::GetLastError();
  Clear();
  Error = code ? static_cast<int32_t>(code) : 8;  // ERROR_NOT_ENOUGH_MEMORY when none is set
}

void* EventTextCommand(EventText* text, int mode, void* value, int kind) {
  if (!text || (kind != 1 && kind != 2)) return nullptr;
  const bool wide = kind == 2;
  switch (mode) {
    case 0:
      return wide ? static_cast<void*>(const_cast<char16_t*>(text->GetWide()))
                  : static_cast<void*>(const_cast<char*>(text->GetNarrow()));
    case 1:
      if (wide)
        text->SetWideRef(static_cast<const char16_t*>(value));
      else
        text->SetNarrowRef(static_cast<const char*>(value));
      return nullptr;
    case 2:
      if (wide)
        text->SetWideCopy(static_cast<const char16_t*>(value));
      else
        text->SetNarrowCopy(static_cast<const char*>(value));
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace tavrel
