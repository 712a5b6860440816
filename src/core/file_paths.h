// Path text helpers. Both "/" and "\" separate path parts.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

int JoinPath(const char* base, const char* relative, ByteString& target);
int UnixPathFromWindows(const char* name, ByteString& target);
int WindowsPathFromUnix(const char* name, ByteString& target);
int FileNamePart(const char* path, ByteString& target);
int DirectoryPart(const char* path, ByteString& target);
int AppendBackslash(const char* path, ByteString& target);
bool EndsWithPathSeparator(const ByteString& path);
int32_t LastSeparatorIndex(const char* path);
bool HasWildcards(const char* name);

// An optional "-", then hexadecimal digits of either case up to the first other character.
int64_t HexStrToIntSigned(const char* text);

}  // namespace tavrel
