#include "components/tavreler/portable/mail_queue.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/system_error.h"

namespace tavrel {

const char kTextQueueFolder[] = "Can't open queue folder";

namespace {

constexpr uint32_t kReadChunk = 4096;

// No folder name is refused: with the separator rule an empty one would name the root of the
// current drive, where neither a message nor a walk belongs.
bool RefuseMissingFolder(const char* directory, EngineBase& errors) {
  if (directory && directory[0]) return false;
  errors.SetLastErrorAndCode(kResultQueueFile, kTextQueueFolder);
  return true;
}

int QueueFileError(EngineBase& errors, uint32_t code) {
  errors.SetErrorWithHex("Can't open queue file [", code, "].");
  errors.LastErrorCode = kResultQueueFile;
  return kResultQueueFile;
}

// The system's own text for a code, as the last error.
int SystemFailure(EngineBase& errors, uint32_t code) {
  TextString text;
  GetSystemErrorText(code, text);
  errors.SetLastErrorAndCode(static_cast<int32_t>(code), text.CStr());
  return static_cast<int>(code);
}

// path with the characters after its last "." replaced by state.
int StateName(const char* path, const char* state, TextString& out) {
  int32_t cut = -1;
  for (int32_t i = 0; path[i]; ++i) {
    if (path[i] == '.') cut = i + 1;
  }
  int r = cut < 0 ? out.AssignCStr(path) : out.Assign(path, cut);
  if (!r && cut < 0) r = out.AppendCStr(".");
  return r ? r : out.AppendCStr(state);
}

int WriteWhole(plat::FileRef file, const ByteString& raw) {
  int32_t done = 0;
  while (done < raw.Length()) {
    uint32_t written = 0;
    if (!plat::WriteFile(file, raw.CStr() + done, static_cast<uint32_t>(raw.Length() - done),
                         &written) ||
        written == 0) {
      return 1;
    }
    done += static_cast<int32_t>(written);
  }
  return plat::FlushFileBuffers(file) ? 0 : 1;
}

// Reads an open file to its end: 0, 2 for a read failure, 3 out of memory.
int ReadWhole(plat::FileRef file, ByteString& raw) {
  raw.Clear();
  char chunk[kReadChunk];
  for (;;) {
    uint32_t got = 0;
    if (!plat::ReadFile(file, chunk, kReadChunk, &got)) return 2;
    if (got == 0) return 0;
    if (raw.Append(chunk, static_cast<int32_t>(got))) return 3;
  }
}

}  // namespace

int QueueFolderWithSeparator(const char* directory, TextString& out) {
  const char* text = directory ? directory : "";
  int32_t n = 0;
  while (text[n]) ++n;
  while (n > 0 && text[n - 1] == '\\') --n;
  int r = out.Assign(text, n);
  return r ? r : out.AppendCStr("\\");
}

int QueueFileName(uintptr_t address, uint32_t tick, int32_t attempt, TextString& out) {
  char name[64];
  std::snprintf(name, sizeof name, "%llul_%lul%c%c.queued",
                static_cast<unsigned long long>(address), static_cast<unsigned long>(tick),
                static_cast<char>('a' + attempt / 26), static_cast<char>('a' + attempt % 26));
  return out.AssignCStr(name);
}

int WriteQueueFile(const char* directory, uintptr_t address, uint32_t tick, const ByteString& raw,
                   TextString& path, EngineBase& errors) {
  if (RefuseMissingFolder(directory, errors)) return kResultQueueFile;
  TextString folder;
  if (int r = QueueFolderWithSeparator(directory, folder)) return errors.CheckOutOfMemory(r);
  // The whole message goes under a temporary name first: a walk never picks up a ".tmp" file.
  char temporary[260];
  if (!plat::GetTempFileNameA(folder.CStr(), "tvq", 0, temporary)) {
    return QueueFileError(errors, plat::GetLastError());
  }
  plat::FileRef file = plat::CreateFileA(temporary, plat::kGenericWrite, 0, plat::kCreateAlways,
                                         plat::kAttributeNormal);
  if (file == plat::kInvalidFile) {
    const uint32_t code = plat::GetLastError();
    plat::DeleteFileA(temporary);
    return QueueFileError(errors, code);
  }
  const int written = WriteWhole(file, raw);
  const uint32_t writeCode = written ? plat::GetLastError() : 0;
  plat::CloseHandle(file);
  if (written) {
    plat::DeleteFileA(temporary);
    return QueueFileError(errors, writeCode);
  }
  // A move never replaces an existing name, which keeps each queued name unique.
  TextString name;
  uint32_t code = plat::kErrorFileExists;
  for (int32_t attempt = 0; attempt < kQueueNameSpan; ++attempt) {
    int r = QueueFileName(address, tick, attempt, name);
    if (!r) r = path.AssignString(folder);
    if (!r) r = path.AppendString(name);
    if (r) {
      plat::DeleteFileA(temporary);
      return errors.CheckOutOfMemory(r);
    }
    if (plat::MoveFileA(temporary, path.CStr())) return 0;
    code = plat::GetLastError();
    if (code != plat::kErrorFileExists && code != plat::kErrorAlreadyExists) break;
  }
  path.Clear();
  plat::DeleteFileA(temporary);
  return QueueFileError(errors, code);
}

namespace {

// SendQueueFile with the rename's failure told apart: vanished is set when the file was gone.
int SendOne(const char* path, bool keep, QueuedMessageSender& sender, EngineBase& errors,
            bool& vanished) {
  vanished = false;
  TextString sending, done;
  if (int r = StateName(path, "sending", sending)) return errors.CheckOutOfMemory(r);
  if (!plat::MoveFileA(path, sending.CStr())) {
    const uint32_t code = plat::GetLastError();
    // Gone, or held by the walk that is renaming it this moment: that walk sends it.
    vanished = code == plat::kErrorFileNotFound || code == plat::kErrorSharingViolation;
    return SystemFailure(errors, code);
  }
  // The file stays open, unshared, until its send is over: a walk that listed it too and
  // whose rename went through an older handle of it cannot open it, and leaves it alone.
  plat::FileRef file = plat::CreateFileA(sending.CStr(), plat::kGenericRead, 0, plat::kOpenExisting,
                                         plat::kAttributeNormal);
  if (file == plat::kInvalidFile) {
    const uint32_t code = plat::GetLastError();
    vanished = code == plat::kErrorFileNotFound || code == plat::kErrorSharingViolation;
    if (vanished) return SystemFailure(errors, code);
    const int r = SystemFailure(errors, code);
    TextString failed;
    if (!StateName(path, "failed", failed)) plat::MoveFileA(sending.CStr(), failed.CStr());
    return r;
  }
  ByteString raw;
  int r = 0;
  switch (ReadWhole(file, raw)) {
    case 0:
      r = sender.SendQueuedMessage(raw);
      break;
    case 2:
      r = kResultQueueRead;
      errors.SetLastErrorAndCode(r, "Can't read queue file.");
      break;
    default:
      r = errors.CheckOutOfMemory(kResultOutOfMemory);
      break;
  }
  plat::CloseHandle(file);
  if (r) {
    if (!StateName(path, "failed", done)) plat::MoveFileA(sending.CStr(), done.CStr());
    return r;
  }
  if (keep) {
    if (!StateName(path, "sent", done)) plat::MoveFileA(sending.CStr(), done.CStr());
  } else {
    plat::DeleteFileA(sending.CStr());
  }
  return 0;
}

}  // namespace

int SendQueueFile(const char* path, bool keep, QueuedMessageSender& sender, EngineBase& errors) {
  bool vanished = false;
  return SendOne(path ? path : "", keep, sender, errors, vanished);
}

int ProcessQueueFolder(const char* directory, bool keep, QueuedMessageSender& sender,
                       EngineBase& errors) {
  if (RefuseMissingFolder(directory, errors)) return kResultQueueFile;
  TextString folder, pattern;
  int r = QueueFolderWithSeparator(directory, folder);
  if (!r) r = pattern.AssignString(folder);
  if (!r) r = pattern.AppendCStr("*.queued");
  if (r) return errors.CheckOutOfMemory(r);
  plat::FindDataA found{};
  plat::FileRef find = plat::FindFirstFileA(pattern.CStr(), &found);
  if (find == plat::kInvalidFile) {
    const uint32_t code = plat::GetLastError();
    if (code == plat::kErrorFileNotFound) return 0;
    if (code == plat::kErrorPathNotFound) {
      errors.SetLastErrorAndCode(kResultQueueFile, kTextQueueFolder);
      return kResultQueueFile;
    }
    return QueueFileError(errors, code);
  }
  TextString path;
  do {
    if (found.attributes & plat::kAttributeDirectory) continue;
    r = path.AssignString(folder);
    if (!r) r = path.AppendCStr(found.name);
    if (r) {
      r = errors.CheckOutOfMemory(r);
      break;
    }
    bool vanished = false;
    r = SendOne(path.CStr(), keep, sender, errors, vanished);
    if (r && vanished) {
      // Another walk renamed it first: that walk sends it.
      errors.LastErrorText.Clear();
      r = 0;
    }
  } while (!r && plat::FindNextFileA(find, &found));
  plat::FindClose(find);
  if (r == kResultInterrupted) {
    errors.SetLastErrorAndCode(r, kTextInterrupted);
  } else if (r) {
    TextString text;
    text.AssignCStr(sender.FailureText());
    errors.SetLastErrorAndCode(r, text.CStr());
  }
  return r;
}

}  // namespace tavrel
