// What a worker thread of the WinINet request path needs from the system: COM on the thread,
// a synchronous message to the client's window, the WinINet status callback registration and
// the thread's last error.
#pragma once

#include <cstdint>

#include "platform/system_tables.h"

namespace plat {

void InitializeThreadCOM();
void UninitializeThreadCOM();
// SendMessageA: the window procedure's answer.
intptr_t SendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

using WinINetStatusHandler = void (*)(void* context, uint32_t status, const void* info);
// Registers the handler as the session's status callback (InternetSetStatusCallback); false
// without the function.
bool SetWinINetStatusHandler(SysHandle session, WinINetStatusHandler handler);

}  // namespace plat
