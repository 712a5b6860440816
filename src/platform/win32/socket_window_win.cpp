#include "platform/win32/socket_window_win.h"

#include <atomic>

#include "platform/socket_window.h"

namespace plat {
namespace {
std::atomic<SocketWindowHandler> g_handler{nullptr};
}  // namespace

void SetSocketWindowHandler(SocketWindowHandler handler) { g_handler.store(handler); }

LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  void* owner = reinterpret_cast<void*>(::GetWindowLongPtrA(window, 0));
  SocketWindowHandler handler = g_handler.load(std::memory_order_relaxed);
  if (owner && handler) return handler(owner, message, wParam, lParam);
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace plat
