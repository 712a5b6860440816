#include "platform/message_pump.h"

#include "platform/startup.h"
#include "platform/win32/win.h"

namespace plat {

void* CreateSocketWindow(void* owner) {
  HWND window = ::CreateWindowExA(0, kSocketWindowClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, static_cast<HINSTANCE>(LibraryModule()), nullptr);
  if (window) ::SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

void SetSocketWindowOwner(void* window, void* owner) {
  if (window) ::SetWindowLongPtrA(static_cast<HWND>(window), 0, reinterpret_cast<LONG_PTR>(owner));
}

void DestroySocketWindow(void* window) {
  if (window) ::DestroyWindow(static_cast<HWND>(window));
}

bool IsWindowAlive(void* window) {
  return window && ::IsWindow(static_cast<HWND>(window));
}

bool PostWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::PostMessageA(static_cast<HWND>(window), message, wParam, lParam) != 0;
}

intptr_t DefaultWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam);
}

bool TakeMessage(void* window, QueuedMessage* out) {
  MSG msg;
  if (!::PeekMessageA(&msg, static_cast<HWND>(window), 0, 0, PM_REMOVE)) return false;
  out->window = msg.hwnd;
  out->message = msg.message;
  out->wParam = msg.wParam;
  out->lParam = msg.lParam;
  out->time = msg.time;
  out->x = msg.pt.x;
  out->y = msg.pt.y;
  return true;
}

bool HasMessage(void* window, uint32_t message) {
  MSG msg;
  return ::PeekMessageA(&msg, static_cast<HWND>(window), message, message, PM_NOREMOVE) != 0;
}

void TranslateAndDispatch(const QueuedMessage& message) {
  MSG msg = {};
  msg.hwnd = static_cast<HWND>(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  msg.time = message.time;
  msg.pt.x = message.x;
  msg.pt.y = message.y;
  ::TranslateMessage(&msg);
  ::DispatchMessageA(&msg);
}

void PostQuit(int exitCode) {
  ::PostQuitMessage(exitCode);
}

void WaitForInput(uint32_t millis) {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, millis, QS_ALLINPUT);
}

}  // namespace plat
