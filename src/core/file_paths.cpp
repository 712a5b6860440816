#include "core/file_paths.h"

#include <cstring>

namespace tavrel {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

int JoinPath(const char* base, const char* relative, ByteString& target) {
  if (!base || !*base) return target.AssignCStr(relative);
  if (!relative || !*relative) return target.AssignCStr(base);
  if (relative[1] == ':') return target.AssignCStr(relative);
  int result = target.AssignCStr(base);
  if (result != 0) return result;
  if (IsSeparator(relative[0])) {
    const char* cut = std::strchr(target.CStr(), '/');
    if (!cut) cut = std::strchr(target.CStr(), '\\');
    if (cut) target.SetData(static_cast<int32_t>(cut - target.CStr()), nullptr);
    ++relative;
  }
  if (target.IsEmpty() || !IsSeparator(target[target.Length() - 1])) {
    result = target.AppendByte('\\');
    if (result != 0) return result;
  }
  return target.AppendCStr(relative);
}

int UnixPathFromWindows(const char* name, ByteString& target) {
  int result = target.AssignCStr(name);
  if (result != 0) return result;
  const char* colon = std::strrchr(target.CStr(), ':');
  if (colon && colon > target.CStr()) {
    int32_t keep = static_cast<int32_t>(colon - target.CStr()) + 1;
    ByteString rest(target.CStr() + keep, target.Length() - keep);
    target = rest;
  }
  for (int32_t i = 0; i < target.Length(); ++i)
    if (target[i] == '\\') target[i] = '/';
  return 0;
}

int WindowsPathFromUnix(const char* name, ByteString& target) {
  int result = target.AssignCStr(name);
  if (result != 0) return result;
  for (int32_t i = 0; i < target.Length(); ++i)
    if (target[i] == '/') target[i] = '\\';
  return 0;
}

int32_t LastSeparatorIndex(const char* path) {
  if (!path) return -1;
  int32_t last = -1;
  for (int32_t i = 0; path[i]; ++i)
    if (IsSeparator(path[i])) last = i;
  return last;
}

int FileNamePart(const char* path, ByteString& target) {
  int32_t last = LastSeparatorIndex(path);
  return target.AssignCStr(path ? path + last + 1 : nullptr);
}

int DirectoryPart(const char* path, ByteString& target) {
  int32_t last = LastSeparatorIndex(path);
  if (last < 0) return target.Assign(nullptr, 0);
  return target.Assign(path, last == 0 ? 1 : last);
}

int AppendBackslash(const char* path, ByteString& target) {
  int result = target.AssignCStr(path);
  if (result != 0 || target.IsEmpty() || IsSeparator(target[target.Length() - 1])) return result;
  return target.AppendByte('\\');
}

bool EndsWithPathSeparator(const ByteString& path) {
  return !path.IsEmpty() && IsSeparator(path[path.Length() - 1]);
}

bool HasWildcards(const char* name) {
  return name && std::strpbrk(name, "*?[") != nullptr;
}

int64_t HexStrToIntSigned(const char* text) {
  if (!text) return 0;
  bool negative = *text == '-';
  if (negative) ++text;
  uint64_t value = 0;
  for (;; ++text) {
    char c = *text;
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return static_cast<int64_t>(negative ? 0 - value : value);
}

}  // namespace tavrel
