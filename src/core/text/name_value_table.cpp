#include "core/text/name_value_table.h"

namespace tavrel {

int NameValueTable::Add(const char* name, const char* value) {
  int result = names_.AppendCStr(name);
  if (result != 0) return result;
  result = values_.AppendCStr(value);
  if (result != 0) names_.SetCount(names_.Count() - 1);
  return result;
}

const char* NameValueTable::Get(const char* name) const {
  int32_t i = names_.Find(name, 0);
  return i < 0 ? kEmptyText : values_.Item(i);
}

void NameValueTable::Clear() {
  names_.Clear();
  values_.Clear();
}

}  // namespace tavrel
