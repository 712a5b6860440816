#include "core/engine_base.h"
#include "platform/system_error.h"

namespace tavrel {

int GetSystemErrorText(uint32_t code, TextString& text) {
  char message[1025];
  int length = plat::FormatSystemMessage(code, message, sizeof message);
  int result = length > 0 ? text.Append(message, length) : text.AppendCStr("Unknown error.");
  return result != 0 ? result : text.TrimSpace();
}

}  // namespace tavrel
