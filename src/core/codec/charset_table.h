// The MIME / IANA charset names the library knows, with their Windows code page numbers.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr int32_t kUnknownCodePage = -1;

// The code page of a charset name (case-insensitive), or -1 for null, empty or unknown names.
int32_t CodePageFromCharsetName(const char* name);

// The rows of the table, for walking it (upper-case names, in byte order).
struct CharsetRow {
  const char* name;
  int32_t codePage;
};
int CharsetRowCount();
const CharsetRow& CharsetRowAt(int index);

}  // namespace tavrel
