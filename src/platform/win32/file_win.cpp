#include "platform/file.h"
#include "platform/win32/win.h"

#include <cstring>

namespace plat {
namespace {

HANDLE ToHandle(FileRef file) {
  return reinterpret_cast<HANDLE>(file);
}
FileRef FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileRef>(handle);
}
const wchar_t* W(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
wchar_t* W(char16_t* text) {
  return reinterpret_cast<wchar_t*>(text);
}

FILETIME ToFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}
uint64_t FromFileTime(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void CopyFind(const WIN32_FIND_DATAW& found, FindData* data) {
  data->attributes = found.dwFileAttributes;
  static_assert(sizeof(data->name) == sizeof(found.cFileName));
  std::memcpy(data->name, found.cFileName, sizeof(data->name));
}

}  // namespace

FileRef CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags) {
  return FromHandle(::CreateFileA(name, access, share, nullptr, disposition, flags, nullptr));
}

FileRef CreateFileW(const char16_t* name, uint32_t access, uint32_t share, uint32_t disposition,
                    uint32_t flags) {
  return FromHandle(::CreateFileW(W(name), access, share, nullptr, disposition, flags, nullptr));
}

bool CloseHandle(FileRef file) {
  return ::CloseHandle(ToHandle(file)) != 0;
}

bool ReadFile(FileRef file, void* buffer, uint32_t size, uint32_t* read) {
  DWORD count = 0;
  BOOL ok = ::ReadFile(ToHandle(file), buffer, size, &count, nullptr);
  if (read) *read = count;
  return ok != 0;
}

bool WriteFile(FileRef file, const void* data, uint32_t size, uint32_t* written) {
  DWORD count = 0;
  BOOL ok = ::WriteFile(ToHandle(file), data, size, &count, nullptr);
  if (written) *written = count;
  return ok != 0;
}

bool SetFilePointerEx(FileRef file, int64_t offset, int64_t* position, uint32_t origin) {
  LARGE_INTEGER distance;
  LARGE_INTEGER result;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(ToHandle(file), distance, &result, origin)) return false;
  if (position) *position = result.QuadPart;
  return true;
}

bool GetFileSizeEx(FileRef file, int64_t* size) {
  LARGE_INTEGER result;
  if (!::GetFileSizeEx(ToHandle(file), &result)) return false;
  *size = result.QuadPart;
  return true;
}

uint32_t GetFileType(FileRef file) {
  return ::GetFileType(ToHandle(file));
}

bool SetEndOfFile(FileRef file) {
  return ::SetEndOfFile(ToHandle(file)) != 0;
}

bool GetFileTime(FileRef file, uint64_t* created, uint64_t* accessed, uint64_t* modified) {
  FILETIME c, a, m;
  if (!::GetFileTime(ToHandle(file), &c, &a, &m)) return false;
  if (created) *created = FromFileTime(c);
  if (accessed) *accessed = FromFileTime(a);
  if (modified) *modified = FromFileTime(m);
  return true;
}

bool SetFileTime(FileRef file, const uint64_t* created, const uint64_t* accessed,
                 const uint64_t* modified) {
  FILETIME c = ToFileTime(created ? *created : 0);
  FILETIME a = ToFileTime(accessed ? *accessed : 0);
  FILETIME m = ToFileTime(modified ? *modified : 0);
  return ::SetFileTime(ToHandle(file), created ? &c : nullptr, accessed ? &a : nullptr,
                       modified ? &m : nullptr) != 0;
}

bool DeleteFileA(const char* name) {
  return ::DeleteFileA(name) != 0;
}
bool DeleteFileW(const char16_t* name) {
  return ::DeleteFileW(W(name)) != 0;
}
bool MoveFileA(const char* from, const char* to) {
  return ::MoveFileA(from, to) != 0;
}
bool CreateDirectoryW(const char16_t* name) {
  return ::CreateDirectoryW(W(name), nullptr) != 0;
}
uint32_t GetFileAttributesA(const char* name) {
  return ::GetFileAttributesA(name);
}
uint32_t GetFileAttributesW(const char16_t* name) {
  return ::GetFileAttributesW(W(name));
}
bool SetFileAttributesW(const char16_t* name, uint32_t attributes) {
  return ::SetFileAttributesW(W(name), attributes) != 0;
}

uint32_t GetTempPathA(uint32_t size, char* buffer) {
  return ::GetTempPathA(size, buffer);
}
uint32_t GetTempPathW(uint32_t size, char16_t* buffer) {
  return ::GetTempPathW(size, W(buffer));
}
uint32_t GetFullPathNameW(const char16_t* name, uint32_t size, char16_t* buffer) {
  return ::GetFullPathNameW(W(name), size, W(buffer), nullptr);
}

uint32_t GetTempFileNameA(const char* directory, const char* prefix, uint32_t unique, char* out) {
  return ::GetTempFileNameA(directory, prefix, unique, out);
}
uint32_t GetTempFileNameW(const char16_t* directory, const char16_t* prefix, uint32_t unique,
                          char16_t* out) {
  return ::GetTempFileNameW(W(directory), W(prefix), unique, W(out));
}

FileRef FindFirstFileW(const char16_t* pattern, FindData* data) {
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(W(pattern), &found);
  if (find == INVALID_HANDLE_VALUE) return kInvalidFile;
  CopyFind(found, data);
  return reinterpret_cast<FileRef>(find);
}

bool FindNextFileW(FileRef find, FindData* data) {
  WIN32_FIND_DATAW found;
  if (!::FindNextFileW(ToHandle(find), &found)) return false;
  CopyFind(found, data);
  return true;
}

FileRef FindFirstFileA(const char* pattern, FindDataA* data) {
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return kInvalidFile;
  data->attributes = found.dwFileAttributes;
  static_assert(sizeof(data->name) == sizeof(found.cFileName));
  std::memcpy(data->name, found.cFileName, sizeof(data->name));
  return reinterpret_cast<FileRef>(find);
}

bool FindNextFileA(FileRef find, FindDataA* data) {
  WIN32_FIND_DATAA found;
  if (!::FindNextFileA(ToHandle(find), &found)) return false;
  data->attributes = found.dwFileAttributes;
  std::memcpy(data->name, found.cFileName, sizeof(data->name));
  return true;
}

bool FlushFileBuffers(FileRef file) {
  return ::FlushFileBuffers(ToHandle(file)) != 0;
}

bool FindClose(FileRef find) {
  return ::FindClose(ToHandle(find)) != 0;
}

}  // namespace plat
