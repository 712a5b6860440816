#include "core/engine_base.h"
#include "platform/system_error.h"

namespace tavrel {

int GetSystemErrorText(uint32_t code, TextString& text) {
  char message[1025];
  int length = plat::FormatSystemMessage(code, message, sizeof message);
  int result = length > 0 ? text.Append(message, length) : text.AppendCStr("Unknown error.");
  if (result != 0) return result;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  int32_t first = 0;
  int32_t last = text.Length();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.Assign(text.Data() + first, last - first);
}

}  // namespace tavrel
