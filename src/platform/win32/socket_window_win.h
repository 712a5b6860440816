// The window procedure of the class "__tavrel_socket_wnd__" (registered by the start-up).
#pragma once

#include "platform/win32/win.h"

namespace plat {

LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace plat
