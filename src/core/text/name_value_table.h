// NameValueTable: names and values in two parallel StringLists; item i of the values belongs to
// item i of the names. Names may repeat; lookups find the first.
#pragma once

#include <cstdint>

#include "core/text/string_list.h"

namespace tavrel {

class NameValueTable {
 public:
  int32_t Count() const { return names_.Count(); }
  const StringList& Names() const { return names_; }
  const StringList& Values() const { return values_; }
  const char* Name(int32_t i) const { return names_.Item(i); }
  const char* Value(int32_t i) const { return values_.Item(i); }

  // Appends the pair; the first failure code is returned (the two lists then stay in step).
  int Add(const char* name, const char* value);
  // The value of the first pair whose name equals name (lstrcmpA); the static empty text when
  // there is none.
  const char* Get(const char* name) const;
  void Clear();

 private:
  StringList names_;
  StringList values_;
};

}  // namespace tavrel
