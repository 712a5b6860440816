// Files and directories with the semantics of the Win32 calls of the same names. On Windows these
// are the real calls; natively they are written over POSIX, where both "/" and "\" separate path
// parts, UTF-16 names are converted to UTF-8, sharing flags have no effect and a move never
// replaces an existing target. Failures leave their Win32 error code for GetLastError
// (platform/system_error.h). FILETIME values are 100-nanosecond units since 1601-01-01 UTC, held in
// 64 bits.
#pragma once

#include <cstdint>

#include "platform/system_error.h"

namespace plat {

// An open file (a HANDLE on Windows, a descriptor natively) or a find handle.
using FileRef = intptr_t;
constexpr FileRef kInvalidFile = -1;

// Access rights.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kFileWriteAttributes = 0x100u;
// Sharing.
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kShareWrite = 2;
// Creation dispositions.
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
// Attributes and flags.
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr uint32_t kAttributeSystem = 0x4;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeDevice = 0x40;
constexpr uint32_t kAttributeNormal = 0x80;
constexpr uint32_t kFlagSequentialScan = 0x08000000u;
constexpr uint32_t kFlagBackupSemantics = 0x02000000u;
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
// Seek origins.
constexpr uint32_t kFileBegin = 0;
constexpr uint32_t kFileCurrent = 1;
constexpr uint32_t kFileEnd = 2;

// Win32 error codes the callers look at.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorAlreadyExists = 183;

FileRef CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags);
FileRef CreateFileW(const char16_t* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags);
bool CloseHandle(FileRef file);
bool ReadFile(FileRef file, void* buffer, uint32_t size, uint32_t* read);
bool WriteFile(FileRef file, const void* data, uint32_t size, uint32_t* written);
bool SetFilePointerEx(FileRef file, int64_t offset, int64_t* position, uint32_t origin);
bool GetFileSizeEx(FileRef file, int64_t* size);
// What an open file is: a file on a disk (also a directory opened with backup semantics), a
// character device (a console, NUL, a terminal), a pipe (natively also a FIFO or a socket), or
// unknown. Natively a block device answers unknown.
constexpr uint32_t kFileTypeUnknown = 0;
constexpr uint32_t kFileTypeDisk = 1;
constexpr uint32_t kFileTypeChar = 2;
constexpr uint32_t kFileTypePipe = 3;
uint32_t GetFileType(FileRef file);
// Cuts the file at the current position (or extends it to there).
bool SetEndOfFile(FileRef file);
// The low 32 bits of the size, the high ones through high (when given); 0xFFFFFFFF on failure.
uint32_t GetFileSize(FileRef file, uint32_t* high);
// Null pointers leave a time unchanged (Set) or unread (Get).
bool GetFileTime(FileRef file, uint64_t* created, uint64_t* accessed, uint64_t* modified);
bool SetFileTime(FileRef file, const uint64_t* created, const uint64_t* accessed,
                 const uint64_t* modified);

bool DeleteFileA(const char* name);
bool DeleteFileW(const char16_t* name);
bool MoveFileA(const char* from, const char* to);
bool CreateDirectoryW(const char16_t* name);
uint32_t GetFileAttributesA(const char* name);
uint32_t GetFileAttributesW(const char16_t* name);
bool SetFileAttributesW(const char16_t* name, uint32_t attributes);

// Both return the length written without the terminator, or the size needed (with it) when the
// buffer is too small, or 0 on failure. The temporary path ends with a separator.
uint32_t GetTempPathA(uint32_t size, char* buffer);
uint32_t GetTempPathW(uint32_t size, char16_t* buffer);
uint32_t GetFullPathNameW(const char16_t* name, uint32_t size, char16_t* buffer);

// Makes and creates a unique file "<dir>\<prefix (3 chars)><hex>.tmp" when unique is 0 (else only
// builds the name from unique); out holds at least 260 characters. The number used, or 0.
uint32_t GetTempFileNameA(const char* directory, const char* prefix, uint32_t unique, char* out);
uint32_t GetTempFileNameW(const char16_t* directory, const char16_t* prefix, uint32_t unique,
                          char16_t* out);

struct FindData {
  uint32_t attributes;
  char16_t name[260];
};
FileRef FindFirstFileW(const char16_t* pattern, FindData* data);
bool FindNextFileW(FileRef find, FindData* data);
// The ANSI forms: names in the system's code page (UTF-8 natively).
struct FindDataA {
  uint32_t attributes;
  char name[260];
};
FileRef FindFirstFileA(const char* pattern, FindDataA* data);
bool FindNextFileA(FileRef find, FindDataA* data);
bool FindClose(FileRef find);
// Writes what the system holds of the file to the disk before it answers.
bool FlushFileBuffers(FileRef file);

}  // namespace plat
