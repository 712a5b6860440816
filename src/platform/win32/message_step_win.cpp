#include "platform/message_step.h"
#include "platform/win32/win.h"

namespace plat {

int PumpOneMessage() {
  MSG message;
  if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return 1;
  if (message.message == WM_QUIT) {
    ::PostQuitMessage(static_cast<int>(message.wParam));
    return 0;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
  return message.message == WM_CLOSE ? 0 : 1;
}

}  // namespace plat
