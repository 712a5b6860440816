#include <atomic>

#include "platform/win32/win.h"
#include "platform/worker_thread_api.h"

#include <objbase.h>

namespace plat {
namespace {

std::atomic<WinINetStatusHandler> g_handler{nullptr};

void CALLBACK StatusCallback(void*, DWORD_PTR context, DWORD status, void* info, DWORD) {
  if (WinINetStatusHandler handler = g_handler)
    handler(reinterpret_cast<void*>(context), status, info);
}

}  // namespace

void InitializeThreadCOM() {
  ::CoInitialize(nullptr);
}
void UninitializeThreadCOM() {
  ::CoUninitialize();
}

intptr_t SendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::SendMessageA(static_cast<HWND>(window), message, wParam, lParam);
}

bool SetWinINetStatusHandler(SysHandle session, WinINetStatusHandler handler) {
  const WinINetFunctions& f = WinINet();
  if (!f.InternetSetStatusCallback) return false;
  g_handler = handler;
  f.InternetSetStatusCallback(session, reinterpret_cast<void*>(&StatusCallback));
  return true;
}

}  // namespace plat
