// The one place that includes the Windows headers. Files under src/platform/win32/ include this
// header, never <windows.h> directly; nothing outside src/platform/ includes it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

// The A/W macro names clash with member functions of our own classes.
#undef GetMessage
#undef SendMessage
#undef PostMessage
#undef CreateFile
#undef DeleteFile
#undef GetObject
#undef LoadLibrary
#undef CreateWindow
#undef FindWindow
#undef GetUserName
#undef GetComputerName
#undef CopyFile
#undef MoveFile
#undef CreateDirectory
#undef RemoveDirectory
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef GetTempPath
#undef FormatMessage
#undef RegisterClass
#undef UnregisterClass
#undef DispatchMessage
#undef PeekMessage
#undef GetClassName
#undef GetProp
#undef SetProp
#undef RemoveProp
#undef ReportEvent
#undef StartService
#undef CreateEvent
#undef CreateMutex
#undef OpenEvent
#undef GetFileAttributes
#undef SetFileAttributes
#undef FindFirstFile
#undef FindNextFile
#undef GetModuleFileName
#undef GetModuleHandle
#undef GetVersionEx
#undef ExpandEnvironmentStrings
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable
#undef lstrcmp
#undef lstrcmpi
#undef wsprintf
#undef wvsprintf
#undef CharLower
#undef CharUpper
#undef IsDBCSLeadByte
#undef Yield
#undef min
#undef max
