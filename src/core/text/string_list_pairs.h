// The two small pairs of texts beside the string lists.
//
// StringPair: a text and a second text that holds a name's value or the text's UTF-16 form.
// DualString: a text that arrives either in the code page (kept in converted) or as UTF-16
// (kept in data, with converted as a cache of its code-page form, filled on first request).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class StringPair : public TextString {
 public:
  StringPair() = default;
  ~StringPair() override { second_.Clear(); }

  TextString& Second() { return second_; }
  const TextString& Second() const { return second_; }

  // Stores text as the first text and returns its zero-terminated UTF-16 form for codePage,
  // which the pair keeps in its second text; null when the text cannot be stored. A text the
  // code page cannot convert gives the empty UTF-16 text.
  const char16_t* AssignCStrToUTF16(const char* text, uint32_t codePage);
  // Converts the first text (all its bytes) from codePage to UTF-16 into the second text, ended
  // by a zero unit, and returns it; when that yields nothing, the second text is emptied and
  // the shared empty UTF-16 text is returned.
  const char16_t* ToUTF16(uint32_t codePage);

 private:
  TextString second_;
};

class DualString {
 public:
  DualString() = default;

  // Empties both texts; the flag goes off.
  void Clear();
  // The text in the code page (flag off).
  int AssignCStr(const char* text);
  // A zero-terminated UTF-16 text (flag on); its code-page form is made on request.
  int AssignWide(const char16_t* text);

  bool IsWide() const { return wide_; }
  // The zero-terminated UTF-16 text while the flag is on.
  const char16_t* WideText() const { return reinterpret_cast<const char16_t*>(data_.Data()); }
  // The code-page text: with the flag on and no cached form yet, data is converted first (the
  // cached length then counts the terminating zero).
  const char* GetMultiByte(uint32_t codePage);
  // In characters: converted's length, or with the flag on data's UTF-16 units without the
  // terminator.
  int32_t Length() const;

 private:
  TextString data_;
  TextString converted_;
  bool wide_ = false;
};

}  // namespace tavrel
