#include "core/file_handle.h"

#include "core/file_names.h"
#include "core/text/string_list_pairs.h"

namespace tavrel {

int FileHandle::Close() {
  if (IsOpen()) plat::CloseHandle(handle_);
  handle_ = plat::kInvalidFile;
  return 0;
}

int64_t FileHandle::Size() {
  int64_t size = 0;
  if (!IsOpen() || !plat::GetFileSizeEx(handle_, &size)) return -1;
  return size;
}

int64_t FileHandle::Seek(int64_t offset, int origin) {
  int64_t position = 0;
  if (!IsOpen() ||
      !plat::SetFilePointerEx(handle_, offset, &position, static_cast<uint32_t>(origin)))
    return -1;
  return position;
}

int FileHandle::SeekOpened(int64_t offset, int origin) {
  return Seek(offset, origin) < 0 ? kFileSeekFailed : 0;
}

int FileHandle::OpenedForRead(plat::FileRef file, int64_t offset) {
  handle_ = file;
  if (!IsOpen()) return offset != 0 ? kFileSeekFailed : kFileOpenReadFailed;
  if (offset != 0) return SeekOpened(offset, plat::kFileBegin);
  return 0;
}

int FileHandle::OpenedForWrite(plat::FileRef file, int64_t offset, int origin) {
  handle_ = file;
  if (!IsOpen()) return kFileOpenWriteFailed;
  if (origin == plat::kFileEnd || offset != 0) return SeekOpened(offset, origin);
  return 0;
}

int FileHandle::OpenForWriteNew(const char* name) {
  Close();
  return OpenedForWrite(
      plat::CreateFileA(name, plat::kGenericWrite, 0, plat::kCreateNew, plat::kAttributeNormal), 0,
      plat::kFileBegin);
}

int FileHandle::OpenForWriteNewW(const char16_t* name) {
  Close();
  return OpenedForWrite(
      plat::CreateFileW(name, plat::kGenericWrite, 0, plat::kCreateNew, plat::kAttributeNormal), 0,
      plat::kFileBegin);
}

int FileHandle::OpenForAppend(const char* name) {
  if (OpenForWriteNew(name) != 0) {
    handle_ = plat::CreateFileA(name, plat::kGenericRead | plat::kGenericWrite,
                                plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                                plat::kAttributeNormal);
    if (!IsOpen()) return kFileOpenWriteFailed;
  }
  return SeekOpened(0, plat::kFileEnd);
}

int FileHandle::OpenForAppendW(const char16_t* name) {
  if (OpenForWriteNewW(name) != 0) {
    handle_ = plat::CreateFileW(name, plat::kGenericRead | plat::kGenericWrite,
                                plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                                plat::kAttributeNormal);
    if (!IsOpen()) return kFileOpenWriteFailed;
  }
  return SeekOpened(0, plat::kFileEnd);
}

int FileHandle::OpenForReadW(const char16_t* name, int64_t offset) {
  Close();
  return OpenedForRead(
      plat::CreateFileW(name, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                        plat::kOpenExisting, plat::kAttributeNormal),
      offset);
}

int FileHandle::OpenForReadA(const char* name, int64_t offset) {
  Close();
  return OpenedForRead(
      plat::CreateFileA(name, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                        plat::kOpenExisting, plat::kAttributeNormal),
      offset);
}

int FileHandle::OpenForWriteW(const char16_t* name, int64_t offset, bool createNew) {
  Close();
  if (offset == 0 && createNew)
    return OpenedForWrite(plat::CreateFileW(name, plat::kGenericWrite, 0, plat::kCreateAlways,
                                            plat::kAttributeNormal),
                          0, plat::kFileBegin);
  return OpenedForWrite(plat::CreateFileW(name, plat::kGenericRead | plat::kGenericWrite,
                                          plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                                          plat::kAttributeNormal),
                        offset, plat::kFileBegin);
}

int FileHandle::OpenForWriteA(const char* name, int64_t offset, bool createNew) {
  Close();
  if (offset == 0 && createNew)
    return OpenedForWrite(plat::CreateFileA(name, plat::kGenericWrite, 0, plat::kCreateAlways,
                                            plat::kAttributeNormal),
                          0, plat::kFileBegin);
  return OpenedForWrite(plat::CreateFileA(name, plat::kGenericRead | plat::kGenericWrite,
                                          plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                                          plat::kAttributeNormal),
                        offset, plat::kFileBegin);
}

int FileHandle::OpenForWriteFlagsW(const char16_t* name, uint32_t flags) {
  if (flags == 0) return OpenForWriteW(name, 0, true);
  Close();
  return OpenedForWrite(plat::CreateFileW(name, plat::kGenericWrite, 0, plat::kCreateAlways, flags),
                        0, plat::kFileBegin);
}

int FileHandle::OpenForWriteFlags(const char* name, uint32_t flags) {
  if (flags == 0) return OpenForWriteA(name, 0, true);
  Close();
  return OpenedForWrite(plat::CreateFileA(name, plat::kGenericWrite, 0, plat::kCreateAlways, flags),
                        0, plat::kFileBegin);
}

int FileHandle::OpenForRead(const char* name, int64_t offset, uint32_t codePage) {
  if (codePage == 0) return OpenForReadA(name, offset);
  WideName wide;
  if (wide.Convert(name, codePage) != 0) {
    Close();
    return offset != 0 ? kFileSeekFailed : kFileOpenReadFailed;
  }
  return OpenForReadW(wide.Text(), offset);
}

int FileHandle::OpenForWrite(const char* name, int64_t offset, uint32_t codePage, bool createNew) {
  if (codePage == 0) return OpenForWriteA(name, offset, createNew);
  WideName wide;
  if (wide.Convert(name, codePage) != 0) {
    Close();
    return kFileOpenWriteFailed;
  }
  return OpenForWriteW(wide.Text(), offset, createNew);
}

int FileHandle::OpenTextNameForRead(DualString& name) {
  return OpenTextNameForReadAt(name, 0);
}

int FileHandle::OpenTextNameForReadAt(DualString& name, int64_t offset) {
  if (name.IsWide()) return OpenForReadW(name.WideText(), offset);
  return OpenForReadA(name.GetMultiByte(0), offset);
}

int FileHandle::OpenTextNameForWrite(DualString& name, int64_t offset, bool createNew) {
  if (name.IsWide()) return OpenForWriteW(name.WideText(), offset, createNew);
  return OpenForWriteA(name.GetMultiByte(0), offset, createNew);
}

int FileHandle::OpenTextNameForAppend(DualString& name) {
  if (name.IsWide()) return OpenForAppendW(name.WideText());
  return OpenForAppend(name.GetMultiByte(0));
}

int FileHandle::WriteAll(const void* data, uint32_t length) {
  if (!IsOpen()) return kFileNotOpen;
  uint32_t written = 0;
  if (!plat::WriteFile(handle_, data, length, &written) || written != length) {
    Close();
    return kFileWriteFailed;
  }
  return 0;
}

int FileHandle::ReadExact(void* buffer, uint32_t n) {
  if (!IsOpen()) return kFileNotOpen;
  uint32_t read = 0;
  if (!plat::ReadFile(handle_, buffer, n, &read)) {
    Close();
    return kFileReadFailed;
  }
  if (read < n) {
    Close();
    return kFileShortRead;
  }
  return 0;
}

int FileHandle::ReadSome(void* buffer, uint32_t n, uint32_t* count) {
  if (count) *count = 0;
  if (!IsOpen()) return kFileNotOpen;
  uint32_t read = 0;
  if (!plat::ReadFile(handle_, buffer, n, &read)) {
    Close();
    return kFileReadFailed;
  }
  if (count) *count = read;
  return 0;
}

}  // namespace tavrel
