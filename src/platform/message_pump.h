// The hidden notification windows of the socket objects and the steps of the calling thread's
// message queue that the socket wait loop is made of.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmUser = 0x0400;

// A message-only window of the socket window class whose word 0 holds owner (may be null).
void* CreateSocketWindow(void* owner);
void SetSocketWindowOwner(void* window, void* owner);
void DestroySocketWindow(void* window);
bool IsWindowAlive(void* window);
bool PostWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DefaultWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct QueuedMessage {
  void* window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// PeekMessageA with removal, of one window or (window null) of every window of the thread.
bool TakeMessage(void* window, QueuedMessage* out);
// Looks without removing.
bool HasMessage(void* window, uint32_t message);
void TranslateAndDispatch(const QueuedMessage& message);
void PostQuit(int exitCode);
// MsgWaitForMultipleObjects with no handles and any input.
void WaitForInput(uint32_t millis);

}  // namespace plat
