#include "platform/system_error.h"

#include "platform/win32/win.h"

namespace plat {

uint32_t GetLastError() {
  return ::GetLastError();
}

void SetLastError(uint32_t code) {
  ::SetLastError(code);
}

int FormatSystemMessage(uint32_t code, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = 0;
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, static_cast<DWORD>(size), nullptr);
  if (length == 0) buffer[0] = 0;
  return static_cast<int>(length);
}

}  // namespace plat
