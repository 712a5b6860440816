#include "core/file_names.h"

#include <cstring>

#include "core/file_handle.h"
#include "platform/codepage.h"
#include "platform/file.h"

namespace tavrel {

int WideName::Convert(const char* name, uint32_t codePage) {
  if (!name) name = "";
  int units = plat::MultiByteToWideChar(codePage, 0, name, -1, nullptr, 0);
  if (units <= 0) return kResultConversionFailed;
  if (storage_.SetData(units * 2, nullptr) != 0) return kResultOutOfMemory;
  char16_t* out = reinterpret_cast<char16_t*>(storage_.Data());
  if (plat::MultiByteToWideChar(codePage, 0, name, -1, out, units) != units)
    return kResultConversionFailed;
  return 0;
}

int WideName::AssignWide(const char16_t* text, int32_t units) {
  if (storage_.SetData((units + 1) * 2, nullptr) != 0) return kResultOutOfMemory;
  char16_t* out = reinterpret_cast<char16_t*>(storage_.Data());
  std::memcpy(out, text, static_cast<size_t>(units) * 2);
  out[units] = 0;
  return 0;
}

int WideToCodePage(const char16_t* wide, int units, uint32_t codePage, ByteString& target) {
  int size = plat::WideCharToMultiByte(codePage, 0, wide, units, nullptr, 0, nullptr, nullptr);
  if (size < 0) return kResultConversionFailed;
  if (target.SetData(size, nullptr) != 0) return kResultOutOfMemory;
  if (size > 0 && plat::WideCharToMultiByte(codePage, 0, wide, units, target.Data(), size, nullptr,
                                            nullptr) != size)
    return kResultConversionFailed;
  // A zero-terminated source brings its terminator along; the string keeps its own.
  if (units < 0 && size > 0) target.SetData(size - 1, nullptr);
  return 0;
}

bool IsUTF8Name(const char* name, WideName& wideOut) {
  if (!name) return false;
  bool high = false;
  for (const char* p = name; *p; ++p)
    if (static_cast<uint8_t>(*p) >= 0x80) high = true;
  if (!high) return false;
  if (wideOut.Convert(name, plat::kCodePageUTF8) != 0) return false;
  ByteString back;
  if (WideToCodePage(wideOut.Text(), -1, plat::kCodePageUTF8, back) != 0) return false;
  return std::strcmp(back.CStr(), name) == 0;
}

namespace {

int ReadOpenedFile(FileHandle& file, ByteString& target) {
  const int64_t size = file.Size();
  if (size < 0) return kFileReadFailed;
  if (size > 0x7FFFFFF0) return kResultOutOfMemory;
  if (target.SetData(static_cast<int32_t>(size), nullptr) != 0) return kResultOutOfMemory;
  if (size == 0) return 0;
  return file.ReadExact(target.Data(), static_cast<uint32_t>(size));
}

}  // namespace

int ReadFileToBytes(const char* name, ByteString& target) {
  FileHandle file;
  WideName wide;
  int result =
      IsUTF8Name(name, wide) ? file.OpenForReadW(wide.Text(), 0) : file.OpenForRead(name, 0, 0);
  return result ? result : ReadOpenedFile(file, target);
}

int ReadFileToBytesInCodePage(const char* name, uint32_t codePage, ByteString& target) {
  if (codePage == 0) return ReadFileToBytes(name, target);
  WideName wide;
  FileHandle file;
  int result = wide.Convert(name, codePage);
  if (!result) result = file.OpenForReadW(wide.Text(), 0);
  return result ? result : ReadOpenedFile(file, target);
}

int WriteBytesToFile(const char* name, const void* data, uint32_t length) {
  FileHandle file;
  int result = file.OpenForWrite(name, 0, 0, true);
  if (result != 0) return result;
  return length ? file.WriteAll(data, length) : 0;
}

bool FileExists(const char16_t* wideName) {
  plat::FileRef file = plat::CreateFileW(wideName, plat::kGenericRead, plat::kShareRead,
                                         plat::kOpenExisting, plat::kAttributeNormal);
  if (file == plat::kInvalidFile) return false;
  plat::CloseHandle(file);
  return true;
}

bool FileExistsNamed(const char* name) {
  WideName wide;
  if (IsUTF8Name(name, wide)) return FileExists(wide.Text());
  plat::FileRef file = plat::CreateFileA(name, plat::kGenericRead, plat::kShareRead,
                                         plat::kOpenExisting, plat::kAttributeNormal);
  if (file == plat::kInvalidFile) return false;
  plat::CloseHandle(file);
  return true;
}

uint32_t DeleteFileByName(const char* name, uint32_t codePage) {
  bool ok;
  if (codePage != 0) {
    WideName wide;
    if (wide.Convert(name, codePage) != 0) return plat::kErrorFileNotFound;
    ok = plat::DeleteFileW(wide.Text());
  } else {
    ok = plat::DeleteFileA(name);
  }
  return ok ? 0 : plat::GetLastError();
}

int DeleteFileNamed(const char* name, uint32_t codePage) {
  return DeleteFileByName(name, codePage) == 0 ? 0 : 1;
}

uint32_t MoveFileNamed(const char* from, const char* to) {
  return plat::MoveFileA(from, to) ? 0 : plat::GetLastError();
}

int MakeTempFileName(ByteString& out, const char* prefix, const char* directory,
                     uint32_t codePage) {
  if (!prefix) prefix = "";
  if (codePage == 0) {
    char dir[261];
    if (!directory || !*directory) {
      uint32_t n = plat::GetTempPathA(259, dir);
      if (n == 0 || n >= 259) return kFileNoTempDirectory;
      directory = dir;
    }
    char name[261];
    if (plat::GetTempFileNameA(directory, prefix, 0, name) == 0) return kFileNoTempName;
    return out.AssignCStr(name);
  }
  WideName dir;
  if (!directory || !*directory) {
    char16_t path[261];
    uint32_t n = plat::GetTempPathW(261, path);
    if (n == 0 || n >= 261) return kFileNoTempDirectory;
    ByteString converted;
    if (WideToCodePage(path, static_cast<int>(n), codePage, converted) != 0 ||
        converted.Length() >= 261)
      return kFileNoTempDirectory;
    if (dir.AssignWide(path, static_cast<int32_t>(n)) != 0) return kResultOutOfMemory;
  } else if (dir.Convert(directory, codePage) != 0) {
    return kFileNoTempDirectory;
  }
  WideName widePrefix;
  if (widePrefix.Convert(prefix, codePage) != 0) return kFileNoTempName;
  char16_t name[261];
  if (plat::GetTempFileNameW(dir.Text(), widePrefix.Text(), 0, name) == 0) return kFileNoTempName;
  return WideToCodePage(name, -1, codePage, out);
}

int AppendAnsiAsUTF8(ByteString& target, const char* text) {
  if (!text || !*text) return 0;
  WideName wide;
  int result = wide.Convert(text, plat::GetACP());
  if (result != 0) return result;
  ByteString utf8;
  result = WideToCodePage(wide.Text(), -1, plat::kCodePageUTF8, utf8);
  if (result != 0) return result;
  return target.AppendString(utf8);
}

int AnsiToUTF8(ByteString& target, const char* text) {
  target.SetData(0, nullptr);
  return AppendAnsiAsUTF8(target, text);
}

}  // namespace tavrel
