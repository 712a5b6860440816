// The Windows shell's function that opens a document or URL with its registered program. The
// table is filled from shell32 with GetProcAddress when a caller asks for it; a missing library
// or function leaves the entry null and the caller skips what needs it.
#pragma once

#include "platform/system_tables.h"

namespace plat {

struct ShellFunctions {
  SysHandle(TAVREL_SYSAPI* ShellExecuteA)(SysHandle window, const char* operation,
                                          const char* file, const char* parameters,
                                          const char* directory, int showCommand) = nullptr;
};

constexpr int kShowNormal = 1;

// Loads shell32 on first use and keeps it until the process ends.
const ShellFunctions& Shell();

// Tests put a table of their own in place of the shell's (null: the shell's again).
void SetShellFunctionsForTesting(const ShellFunctions* table);

}  // namespace plat
