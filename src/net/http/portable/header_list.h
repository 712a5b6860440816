// HeaderList: received header fields as a StringList of alternating names and values (item 2k
// a name, 2k + 1 its value), duplicates kept as separate pairs in arrival order. Also the small
// text helpers of HTTP messages: the reason phrases and the trailing line end of a header block.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// Returned by HeaderList::Find when no field has the name.
constexpr int kResultHeaderNotFound = 172;

class HeaderList : public StringList {
 public:
  HeaderList() = default;

  void Clear();
  int32_t FieldCount() const { return Count() / 2; }
  const char* Name(int32_t field) const { return Item(2 * field); }
  const char* Value(int32_t field) const { return Item(2 * field + 1); }

  // Appends a field; an empty name continues the last field's value (one space between), and is
  // dropped when there is no field yet. 0 or 200.
  int Add(const char* name, int32_t nameLength, const char* value, int32_t valueLength);
  int Add(const char* name, const char* value);
  // Adds every line of a CRLF-separated block ("name: value"; a line starting with a byte
  // below 33 continues the previous field). An empty line ends the block.
  int ParseText(const char* text, int32_t length);
  // The first field whose name equals name without regard to ASCII case: 0 with its value, or
  // kResultHeaderNotFound (value untouched).
  int Find(const char* name, ByteString& value) const;
  // The same lookup; the empty text when absent.
  const char* Get(const char* name) const;

  ShortString spare;
};

// Replaces the line ends (CRLF or lone LF, any mix) at the end of text by one CRLF, or appends
// one when there is none.
int NormalizeTrailingCRLF(ByteString& text);

// The reason phrase of a status code; "Unknown" for codes without one.
const char* HTTPStatusText(int32_t code);

// The value of the first line of a raw header block (lines ending in CRLF) whose field name
// equals name without regard to case: the text after the colon and its spaces, up to the CRLF.
// False (value untouched) when there is no such line or it has no CRLF.
bool FindHeaderInText(const char* text, int32_t length, const char* name, ByteString& value,
                      int* result);

}  // namespace tavrel
