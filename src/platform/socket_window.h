// The hidden notification windows of the socket objects: window word 0 holds the owning object,
// and every message for such a window goes to the handler that the socket layer installs.
#pragma once

#include <cstdint>

namespace plat {

// Handles one message for the object that owns the window; returns the window procedure's result.
// With no handler installed, or no owner stored yet, the system's default processing applies.
using SocketWindowHandler = intptr_t (*)(void* owner, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam);
void SetSocketWindowHandler(SocketWindowHandler handler);

}  // namespace plat
