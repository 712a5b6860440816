// Whole-file reads and writes and the file operations by name. A name is ANSI unless it is valid
// UTF-8 with at least one byte above 0x7F (IsUTF8Name), or a code page is given for it; such
// names go through the UTF-16 functions.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// A zero-terminated UTF-16 name converted from a code page (held in a byte string).
class WideName {
 public:
  // 0, or kResultConversionFailed / kResultOutOfMemory.
  int Convert(const char* name, uint32_t codePage);
  int AssignWide(const char16_t* text, int32_t units);
  const char16_t* Text() const { return reinterpret_cast<const char16_t*>(storage_.Data()); }
  ByteString& Storage() { return storage_; }

 private:
  ByteString storage_;
};

// Converts UTF-16 (units, or -1 for zero-terminated) into the code page; 0 or an error code.
int WideToCodePage(const char16_t* wide, int units, uint32_t codePage, ByteString& target);

bool IsUTF8Name(const char* name, WideName& wideOut);
int ReadFileToBytes(const char* name, ByteString& target);
// As ReadFileToBytes, the name converted from codePage when one is given (0: as above).
int ReadFileToBytesInCodePage(const char* name, uint32_t codePage, ByteString& target);
int WriteBytesToFile(const char* name, const void* data, uint32_t length);
bool FileExistsNamed(const char* name);
bool FileExists(const char16_t* wideName);
int DeleteFileNamed(const char* name, uint32_t codePage);
uint32_t DeleteFileByName(const char* name, uint32_t codePage);
uint32_t MoveFileNamed(const char* from, const char* to);
int MakeTempFileName(ByteString& out, const char* prefix, const char* directory, uint32_t codePage);
int AnsiToUTF8(ByteString& target, const char* text);
int AppendAnsiAsUTF8(ByteString& target, const char* text);

}  // namespace tavrel
