/*
 * Converts texts between a code page and UTF-16 and keeps the result inside the object. The UTF-16
 * conversions call the platform twice, first to measure and then to fill a buffer of that size.
 * DualString converts the other way, and only when the code-page text is asked for.
 */
#include "core/text/string_list_pairs.h"

#include "platform/codepage.h"

namespace tavrel {

namespace {
const char16_t kEmptyWide[1] = {0};
}

const char16_t* StringPair::AssignCStrToUTF16(const char* text, uint32_t codePage) {
  if (AssignCStr(text) != 0) return nullptr;
  // Length -1 makes the count include the terminating zero: a plain "ab" gives 3 units, so 6
  // bytes.
  int units = plat::MultiByteToWideChar(codePage, 0, CStr(), -1, nullptr, 0);
  if (units <= 0 || second_.SetLength(units * 2) != 0) {
    second_.SetData(0, nullptr);
    return kEmptyWide;
  }
  // The byte string's blocks are aligned for any type, so its bytes can hold UTF-16 units.
  char16_t* wide = reinterpret_cast<char16_t*>(second_.Data());
  if (plat::MultiByteToWideChar(codePage, 0, CStr(), -1, wide, units) <= 0) {
    second_.SetData(0, nullptr);
    return kEmptyWide;
  }
  return wide;
}

const char16_t* StringPair::ToUTF16(uint32_t codePage) {
  int units =
      Length() > 0 ? plat::MultiByteToWideChar(codePage, 0, CStr(), Length(), nullptr, 0) : 0;
  // With an explicit length the count leaves out the terminator, so one more unit is reserved for
  // the zero written below.
  if (units <= 0 || second_.SetLength((units + 1) * 2) != 0) {
    second_.SetData(0, nullptr);
    return kEmptyWide;
  }
  char16_t* wide = reinterpret_cast<char16_t*>(second_.Data());
  int written = plat::MultiByteToWideChar(codePage, 0, CStr(), Length(), wide, units);
  if (written <= 0) {
    second_.SetData(0, nullptr);
    return kEmptyWide;
  }
  wide[written] = 0;
  return wide;
}

void DualString::Clear() {
  data_.Clear();
  converted_.Clear();
  wide_ = false;
}

int DualString::AssignCStr(const char* text) {
  Clear();
  return converted_.AssignCStr(text);
}

int DualString::AssignWide(const char16_t* text) {
  Clear();
  int32_t units = 0;
  if (text) {
    while (text[units]) ++units;
  }
  // The terminator is stored too, so a null text becomes a single zero unit.
  int result = data_.Assign(text ? static_cast<const void*>(text) : kEmptyWide, (units + 1) * 2);
  if (result != 0) return result;
  wide_ = true;
  return 0;
}

const char* DualString::GetMultiByte(uint32_t codePage) {
  if (wide_ && converted_.IsEmpty() && data_.Length() >= 2) {
    converted_.AssignFromWide(reinterpret_cast<const char16_t*>(data_.Data()), codePage);
  }
  return converted_.CStr();
}

int32_t DualString::Length() const {
  if (!wide_) return converted_.Length();
  // Six stored bytes for "ab" give 6 / 2 - 1 = 2; empty data is returned as 0 because the formula
  // would give -1.
  return data_.Length() < 1 ? data_.Length() : data_.Length() / 2 - 1;
}

}  // namespace tavrel
