// The options text of a cipher: "Name=Value" items separated by commas, names compared without
// case; items that are not a name and one value are passed over.
#pragma once

#include <cstdint>

#include "core/text/string_list.h"
#include "core/text/string_list_split.h"

namespace tavrel {

// Calls onOption(name, value) for each item in order; stops at the first non-zero result of the
// split or of onOption and returns it.
template <class OnOption>
int ForEachCipherOption(const char* options, OnOption&& onOption) {
  if (!options || !*options) return 0;
  StringList items, parts;
  if (int rc = SplitStringTrimmed(options, ",", &items)) return rc;
  for (int32_t i = 0; i < items.Count(); ++i) {
    if (int rc = SplitStringTrimmed(items.Item(i), "=", &parts)) return rc;
    if (parts.Count() != 2) continue;
    if (int rc = onOption(parts.Item(0), parts.Item(1))) return rc;
  }
  return 0;
}

}  // namespace tavrel
