// Files that hold secrets (key logs): created so that only the current user can open them.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace plat {

// Creates a new file for the access (fails with kErrorFileExists when the name exists) whose
// only grant is to the current user: mode 0600 natively; on Windows a protected DACL with one
// entry that gives the current user's SID full access, so that nothing is inherited from the
// directory.
FileRef CreateOwnerOnlyFileA(const char* name, uint32_t access);

// Whether the file exists and only the current user (its owner) is granted access to it; on
// Windows a grant to the operating system (Local System) does not count against it.
bool IsOwnerOnlyFile(const char* name);

}  // namespace plat
