// Splitting a text into a StringList.
//
// SplitString empties the list, then cuts text at every separator (a zero-terminated text;
// with quoteAware, separators between double quotes do not count and the quotes stay in the
// segment). Every segment before the last is trimmed of blanks; the last segment only with
// trimLast. Empty segments are skipped with skipEmpty. An empty text gives one empty item (none
// with skipEmpty); an empty separator gives the whole text as the one segment. Returns 0 or the
// first failure code (the items appended before it stay).
#pragma once

#include "core/text/string_list.h"

namespace tavrel {

int SplitString(StringList* list, const char* text, const char* separator, bool skipEmpty,
                bool trimLast, bool quoteAware);
// skipEmpty and trimLast on, quoteAware off.
int SplitStringTrimmed(const char* text, const char* separator, StringList* list);
// trimLast on, quoteAware off.
int SplitStringOpt(const char* text, const char* separator, bool skipEmpty, StringList* list);
int SplitStringEx(const char* text, const char* separator, bool skipEmpty, bool trimLast,
                  bool quoteAware, StringList* list);

// Appends to list (without emptying it) every token of text cut at any byte of separators, runs
// of separators counting as one; a text that ends with two or more separators gives a final
// empty item.
int SplitAtAnyChar(const char* text, const char* separators, StringList* list);

}  // namespace tavrel
