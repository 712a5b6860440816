#include "platform/program_launch.h"

#include <vector>

#include "platform/win32/win.h"

namespace plat {
namespace {

std::vector<wchar_t> Wide(const char* text) {
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::vector<wchar_t> wide(units > 0 ? static_cast<size_t>(units) : 1, L'\0');
  if (units > 0) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
  return wide;
}

}  // namespace

bool StartDetachedProgram(const char* application, const char* commandLine) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE nul =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return false;
  std::vector<wchar_t> app = Wide(application);
  std::vector<wchar_t> line = Wide(commandLine);  // CreateProcessW may write into it
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process = {};
  const BOOL started = ::CreateProcessW(app.data(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  // For a Linux program Wine returns no process handle and leaves a stray value in the thread
  // field: the record holds handles only when it holds a process handle.
  if (started && process.hProcess) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(nul);
  return started != FALSE;
}

}  // namespace plat
