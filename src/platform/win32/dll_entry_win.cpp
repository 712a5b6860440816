// The entry point of tavrel.dll.
#include "platform/win32/win.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
