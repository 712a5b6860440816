// The shell32 table, loaded on first use.
#include "platform/shell_functions.h"

#include "platform/once.h"
#include "platform/win32/win.h"

namespace plat {

namespace {

OnceFlag g_shellOnce;
ShellFunctions g_shell;
const ShellFunctions* g_testShell = nullptr;

}  // namespace

const ShellFunctions& Shell() {
  if (g_testShell) return *g_testShell;
  CallOnce(g_shellOnce, [] {
    HMODULE module = ::LoadLibraryA("shell32.dll");
    if (!module) return;
    g_shell.ShellExecuteA = reinterpret_cast<decltype(g_shell.ShellExecuteA)>(
        reinterpret_cast<void*>(::GetProcAddress(module, "ShellExecuteA")));
  });
  return g_shell;
}

void SetShellFunctionsForTesting(const ShellFunctions* table) {
  g_testShell = table;
}

}  // namespace plat
