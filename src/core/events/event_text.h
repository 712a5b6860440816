// EventText: a writable text parameter of an event, as the host sees it through Tavrel_EvtStr.
// It holds a narrow form (in its code page) and a UTF-16 form, each either borrowed or owned,
// and makes the missing form on demand. A failed conversion leaves Error set and no text
// until the next set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class EventText {
 public:
  static constexpr uint32_t kOwnsNarrow = 1;
  static constexpr uint32_t kOwnsWide = 2;

  explicit EventText(uint32_t codePage) : CodePage(codePage) {}
  ~EventText() { Clear(); }
  EventText(const EventText&) = delete;
  EventText& operator=(const EventText&) = delete;

  // Frees the owned forms; both forms become null, Owns and Error 0.
  void Clear();
  // Hold the text without owning it (nothing happens when it is the pointer already held). A
  // text inside a block the record owns (a pointer into what the host just read) is copied.
  void SetNarrowRef(const char* text);
  void SetWideRef(const char16_t* text);
  // Own a copy of the text (nothing happens when the same text is already held).
  void SetNarrowCopy(const char* text);
  void SetWideCopy(const char16_t* text);
  // The form asked for, converted from the other one when missing; null while Error is set or
  // when the record holds no text.
  const char* GetNarrow();
  const char16_t* GetWide();

  int32_t Error = 0;
  uint32_t CodePage;
  uint32_t Owns = 0;
  char* Narrow = nullptr;
  char16_t* Wide = nullptr;

 private:
  void MakeNarrow();
  void MakeWide();
  void Fail();
  bool InsideOwned(const void* text) const;
  void TakeNarrowCopy(const char* text);
  void TakeWideCopy(const char16_t* text);

  size_t narrowBytes_ = 0;  // sizes of the owned blocks
  size_t wideBytes_ = 0;
};

// Tavrel_EvtStr: mode 0 get, 1 set by reference, 2 set by copy; kind 1 narrow, 2 UTF-16.
// Get answers the text pointer, sets answer 0; a null record, another mode or kind do nothing.
void* EventTextCommand(EventText* text, int mode, void* value, int kind);

}  // namespace tavrel
