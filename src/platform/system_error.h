// The calling thread's last system error and the system's texts for Win32 and SSPI codes.
#pragma once

#include <cstdint>

namespace plat {

// The last error of the calling thread, as GetLastError / SetLastError keep it.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// Writes the system's message for a Win32 or SSPI error code into buffer (zero-terminated,
// at most size bytes with the terminator, inserts not expanded). Returns the length written,
// 0 when the system has no text for the code.
int FormatSystemMessage(uint32_t code, char* buffer, int size);

}  // namespace plat
