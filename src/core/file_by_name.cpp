#include "core/file_by_name.h"

#include "core/file_names.h"
#include "platform/file.h"

namespace tavrel {
namespace {

// Codes GetFileAttributesW leaves when the path is simply not there.
bool IsNotFoundError(uint32_t error) {
  return error == 2 || error == 3 || error == 15 || error == 21 || error == 123;
}

plat::FileRef OpenForAttributes(const WideName& name) {
  return plat::CreateFileW(name.Text(), plat::kFileWriteAttributes,
                           plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                           plat::kFlagBackupSemantics);
}

}  // namespace

int64_t FileSizeByName(const char* name, uint32_t codePage) {
  FileHandle file;
  if (OpenForReadByName(file, name, codePage, 0) != 0) return 0;
  int64_t size = file.Size();
  return size < 0 ? 0 : size;
}

uint32_t FileAttributesByName(const char* name, uint32_t codePage) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return 0;
  uint32_t attributes = plat::GetFileAttributesW(wide.Text());
  if (attributes == plat::kInvalidFileAttributes) return 0;
  uint32_t sum = 0;
  if (attributes & (plat::kAttributeDirectory | plat::kAttributeDevice)) sum += kFileAttrDirectory;
  if (attributes & plat::kAttributeHidden) sum += kFileAttrHidden;
  if (attributes & plat::kAttributeSystem) sum += kFileAttrSystem;
  if (attributes & plat::kAttributeReadOnly) sum += kFileAttrReadOnly;
  if (attributes & plat::kAttributeArchive) sum += kFileAttrArchive;
  return sum;
}

bool PathExistsW(const char* name, uint32_t codePage) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return false;
  if (plat::GetFileAttributesW(wide.Text()) != plat::kInvalidFileAttributes) return true;
  return !IsNotFoundError(plat::GetLastError());
}

bool ClearReadOnlyByName(const char* name, uint32_t codePage) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return false;
  uint32_t attributes = plat::GetFileAttributesW(wide.Text());
  if (attributes == plat::kInvalidFileAttributes) return false;
  return plat::SetFileAttributesW(wide.Text(), attributes & ~plat::kAttributeReadOnly);
}

int GetFullPathByName(const char* name, ByteString& target, uint32_t codePage) {
  WideName wide;
  int result = wide.Convert(name, codePage);
  if (result != 0) return result;
  uint32_t needed = plat::GetFullPathNameW(wide.Text(), 0, nullptr);
  if (needed == 0) return kFileOpenReadFailed;
  WideName full;
  if (full.Storage().SetData(static_cast<int32_t>(needed) * 2 + 2, nullptr) != 0)
    return kResultOutOfMemory;
  char16_t* buffer = reinterpret_cast<char16_t*>(full.Storage().Data());
  uint32_t length = plat::GetFullPathNameW(wide.Text(), needed + 1, buffer);
  if (length == 0 || length > needed) return kFileOpenReadFailed;
  result = WideToCodePage(buffer, static_cast<int>(length), codePage, target);
  if (result != 0) return result;
  uint32_t attributes = plat::GetFileAttributesW(buffer);
  if (attributes != plat::kInvalidFileAttributes && (attributes & plat::kAttributeDirectory) &&
      (target.IsEmpty() || target[target.Length() - 1] != '\\'))
    return target.AppendByte('\\');
  return 0;
}

int OpenForReadByName(FileHandle& file, const char* name, uint32_t codePage, int64_t offset) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return kFileOpenReadFailed;
  return file.OpenForReadW(wide.Text(), offset);
}

int OpenForWriteByName(FileHandle& file, const char* name, uint32_t codePage, int64_t offset) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return kFileOpenWriteFailed;
  return file.OpenForWriteW(wide.Text(), offset, true);
}

int SetFileTimesByName(const char* name, int64_t modified, int64_t accessed, int64_t created,
                       uint32_t codePage) {
  if (modified <= 0 && accessed <= 0 && created <= 0) return 0;
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return kFileOpenReadFailed;
  plat::FileRef file = OpenForAttributes(wide);
  if (file == plat::kInvalidFile) return kFileOpenReadFailed;
  uint64_t m = modified > 0 ? FileTimeFromUnixMs(modified) : 0;
  uint64_t a = accessed > 0 ? FileTimeFromUnixMs(accessed) : 0;
  uint64_t c = created > 0 ? FileTimeFromUnixMs(created) : 0;
  bool ok = plat::SetFileTime(file, created > 0 ? &c : nullptr, accessed > 0 ? &a : nullptr,
                              modified > 0 ? &m : nullptr);
  plat::CloseHandle(file);
  return ok ? 0 : 1;
}

int GetFileTimesByName(const char* name, int64_t* modified, int64_t* accessed, int64_t* created,
                       uint32_t codePage) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return kFileOpenReadFailed;
  plat::FileRef file =
      plat::CreateFileW(wide.Text(), plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                        plat::kOpenExisting, plat::kFlagBackupSemantics);
  if (file == plat::kInvalidFile) return kFileOpenReadFailed;
  uint64_t c = 0, a = 0, m = 0;
  bool ok = plat::GetFileTime(file, &c, &a, &m);
  plat::CloseHandle(file);
  if (!ok) return 1;
  if (modified) *modified = UnixMsFromFileTime(m);
  if (accessed) *accessed = UnixMsFromFileTime(a);
  if (created) *created = UnixMsFromFileTime(c);
  return 0;
}

int FindFilesByPattern(const char* pattern, StringList& list, uint32_t codePage) {
  list.Clear();
  TextString full(pattern);
  if (!full.IsEmpty() && (full[full.Length() - 1] == '\\' || full[full.Length() - 1] == '/'))
    full.AppendByte('*');
  WideName wide;
  int result = wide.Convert(full.CStr(), codePage);
  if (result != 0) return result;
  plat::FindData found;
  plat::FileRef find = plat::FindFirstFileW(wide.Text(), &found);
  if (find == plat::kInvalidFile) return 0;
  do {
    const char16_t* name = found.name;
    bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
    if (dots) continue;
    ByteString converted;
    result = WideToCodePage(name, -1, codePage, converted);
    if (result == 0) result = list.Append(converted.Data(), converted.Length());
    if (result != 0) break;
  } while (plat::FindNextFileW(find, &found));
  plat::FindClose(find);
  return result;
}

uint32_t CreateDirectoryByName(const char* name, uint32_t codePage) {
  WideName wide;
  if (wide.Convert(name, codePage) != 0) return plat::kErrorPathNotFound;
  uint32_t attributes = plat::GetFileAttributesW(wide.Text());
  if (attributes != plat::kInvalidFileAttributes && (attributes & plat::kAttributeDirectory))
    return 0;
  if (plat::CreateDirectoryW(wide.Text())) return 0;
  uint32_t error = plat::GetLastError();
  if (error == plat::kErrorAlreadyExists) return 0;
  if (name && name[0] == '\\' && name[1] == '\\') return 0;
  return error;
}

}  // namespace tavrel
