// The queue folder: a message written as its SMTP transaction into a file that appears under
// its ".queued" name only once it is complete, and the files of a folder sent over one
// connection, each checked before its first byte goes out.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "docs/smtp/portable/queue_file.h"
#include "docs/smtp/smtp_client.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace tavrel {

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kReadBlock = 16384;
constexpr uint32_t kNoFile = 0xFFFFFFFFu;

class MemoryWriter : public SMTPWriter {
 public:
  int Write(const void* data, uint32_t n) override {
    return bytes.Append(data, n) != 0 ? kResultOutOfMemory : 0;
  }
  TextString bytes;
};

class FileWriter : public SMTPWriter {
 public:
  explicit FileWriter(FileHandle& file) : file_(file) {}
  int Write(const void* data, uint32_t n) override {
    return file_.WriteAll(data, n) != 0 ? kResultSMTPFile : 0;
  }

 private:
  FileHandle& file_;
};

// A queue file held by this process alone while it is sent: another process that moved it at the
// same moment cannot open it, and the file is deleted or renamed before the handle goes, so no
// one opens it after us either.
constexpr uint32_t kShareDelete = 4;
constexpr uint32_t kAccessDelete = 0x10000;

class HeldFile {
 public:
  explicit HeldFile(const char* name)
      : handle_(plat::CreateFileA(name, plat::kGenericRead | kAccessDelete, kShareDelete,
                                  plat::kOpenExisting, plat::kAttributeNormal)) {}
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool IsOpen() const { return handle_ != plat::kInvalidFile; }
  void Close() {
    if (IsOpen()) plat::CloseHandle(handle_);
    handle_ = plat::kInvalidFile;
  }
  int64_t Size() const {
    int64_t size = -1;
    return plat::GetFileSizeEx(handle_, &size) ? size : -1;
  }
  bool Seek(int64_t offset) const {
    int64_t position = 0;
    return plat::SetFilePointerEx(handle_, offset, &position, plat::kFileBegin) &&
           position == offset;
  }
  bool Read(void* buffer, uint32_t n, uint32_t* got) const {
    return plat::ReadFile(handle_, buffer, n, got);
  }

 private:
  plat::FileRef handle_;
};

bool Exists(const char* name) {
  return plat::GetFileAttributesA(name) != kNoFile;
}

int FailWithText(SMTPClient& client, int code, const char* text) {
  client.SetLastErrorAndCode(code, text);
  return code;
}

}  // namespace

int SMTPClient::QueueMessage(const char* folder, const char** result) {
  if (result) *result = "";
  if (folder && folder[0] == '*') {
    WriteToMemory = 1;
    MemoryWriter memory;
    const int r = SendMessage("MAIL", &memory);
    WriteToMemory = 0;
    if (r) return r;
    QueueResult.TakeString(memory.bytes);
    if (result) *result = QueueResult.CStr();
    return 0;
  }
  WriteToMemory = 0;
  TextString base(folder ? folder : "");
  if (!base.IsEmpty() && !base.EndsWith("\\")) base.AppendByte('\\');
  // The name the format "%ul_%ul00.queued" gives: each number followed by the letter "l".
  char name[64];
  std::snprintf(name, sizeof name, "%" PRIu32 "l_%" PRIu32 "l",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), plat::GetTickCount());
  base.AppendCStr(name);
  TextString finalName, tempName;
  FileHandle file;
  bool created = false;
  for (char first = 'a'; first <= 'z' && !created; ++first) {
    for (char second = 'a'; second <= 'z' && !created; ++second) {
      finalName.AssignString(base);
      finalName.AppendByte(static_cast<uint8_t>(first));
      finalName.AppendByte(static_cast<uint8_t>(second));
      tempName.AssignString(finalName);
      finalName.AppendCStr(".queued");
      // Written under a name the queue never sends, so a write cut short is never delivered.
      tempName.AppendCStr(".writing");
      if (Exists(finalName.CStr()) || Exists(tempName.CStr())) continue;
      created = file.OpenForWrite(tempName.CStr(), 0, 0, true) == 0;
    }
  }
  if (!created) return FailWithText(*this, kResultSMTPFile, "Can't open queue file [].");
  FileWriter writer(file);
  int r = SendMessage("MAIL", &writer);
  if (!r && !plat::FlushFileBuffers(file.Handle())) {
    r = FailWithText(*this, kResultSMTPFile, "Can't write queue file.");
  }
  file.Close();
  // MoveFileA never replaces: a name taken meanwhile fails the queueing.
  if (!r && !plat::MoveFileA(tempName.CStr(), finalName.CStr())) {
    TextString text("Can't open queue file [");
    text.AppendString(finalName);
    text.AppendCStr("].");
    r = FailWithText(*this, kResultSMTPFile, text.CStr());
  }
  if (r) {
    plat::DeleteFileA(tempName.CStr());
    return r;
  }
  QueueResult.AssignString(finalName);
  if (result) *result = QueueResult.CStr();
  return 0;
}

int SMTPClient::ProcessQueue(const char* folder) {
  TextString dir(folder ? folder : "");
  while (dir.EndsWith("\\")) dir.DropLast();
  dir.AppendByte('\\');
  TextString pattern(dir);
  pattern.AppendCStr("*.queued");
  plat::FindDataA found;
  plat::FileRef find = plat::FindFirstFileA(pattern.CStr(), &found);
  if (find == plat::kInvalidFile) {
    const uint32_t error = plat::GetLastError();
    if (error == kErrorFileNotFound) return 0;
    if (error == kErrorPathNotFound)
      return FailWithText(*this, kResultSMTPFile, "Can't open queue folder");
    char text[64];
    std::snprintf(text, sizeof text, "Can't open queue file [%" PRIu32 "].", error);
    return FailWithText(*this, kResultSMTPFile, text);
  }
  // The connection actions of this class, also in a composer, whose action 1 sends.
  int result = SMTPClient::DoAction(1);
  while (result == 0) {
    TextString trail("Processing queued message file: ");
    trail.AppendCStr(found.name);
    FireProtocolTrail(2, trail.CStr());
    TextString path(dir);
    path.AppendCStr(found.name);
    result = SendQueuedFile(path.CStr());
    if (result || !plat::FindNextFileA(find, &found)) break;
  }
  plat::FindClose(find);
  const int32_t code = LastErrorCode;
  TextString kept(LastErrorText);
  SMTPClient::DoAction(2);
  if (result == kResultInterrupted) {
    SetLastErrorAndCode(result, kTextInterrupted);
  } else if (result) {
    SetLastErrorAndCode(code, kept.CStr());
  }
  return result;
}

int SMTPClient::SendQueuedFile(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const TextString base(
      path, dot ? static_cast<int32_t>(dot - path) + 1 : static_cast<int32_t>(std::strlen(path)));
  TextString sending(base), failed(base);
  sending.AppendCStr("sending");
  failed.AppendCStr("failed");
  // Another process that took the file first sends it; moving its file would lose its result.
  if (!plat::MoveFileA(path, sending.CStr())) {
    FireProtocolTrail(2, "Queue file taken by another process.");
    return 0;
  }
  HeldFile file(sending.CStr());
  if (!file.IsOpen()) {
    // It moved under both of us, and the other one holds it (or sent it already).
    FireProtocolTrail(2, "Queue file taken by another process.");
    return 0;
  }
  int result = 0;
  auto fail = [&](int code) {
    plat::MoveFileA(sending.CStr(), failed.CStr());
    file.Close();
    const int32_t kept = LastErrorCode;
    TextString text(LastErrorText);
    FireProtocolTrail(2, "Error while sending queued file.");
    SetLastErrorAndCode(kept ? kept : code, text.CStr());
    return code;
  };
  // The file is read whole before anything goes out: a file that is not the writer's is
  // refused before RSET.
  const int64_t size = file.Size();
  ByteString block;
  if (block.SetLength(static_cast<int32_t>(kReadBlock)) != 0) return fail(kResultOutOfMemory);
  QueueEnvelopeReader envelope;
  while (envelope.state() == QueueEnvelopeReader::State::kMore) {
    uint32_t got = 0;
    if (!file.Read(block.Data(), kReadBlock, &got) || got == 0) break;
    envelope.Add(block.Data(), got);
  }
  char tail[5] = {};
  uint32_t tailLength = 0;
  const bool ended = size >= 5 && file.Seek(size - 5) && file.Read(tail, 5, &tailLength) &&
                     tailLength == 5 && QueueDataEndsWithFinalLine(tail, 5);
  if (envelope.Finish() != QueueEnvelopeReader::State::kDone || !ended ||
      envelope.DataOffset() > static_cast<uint64_t>(size))
    return fail(FailWithText(*this, kResultSMTPFile, "Invalid queue file."));

  if (SendRSET) result = SendCommand("RSET", nullptr, nullptr, false);
  for (const TextString& line : envelope.Lines()) {
    if (result) break;
    result = SendCommand(line.CStr(), nullptr, nullptr, false);
  }
  if (!result) result = SendCommand("DATA", nullptr, nullptr, false);
  if (!result && !file.Seek(static_cast<int64_t>(envelope.DataOffset())))
    result = FailWithText(*this, kResultSMTPFile, "Can't read queue file.");
  uint64_t sent = 0;
  const uint64_t dataSize = static_cast<uint64_t>(size) - envelope.DataOffset();
  MessageSize = dataSize ? dataSize : 1;
  while (!result && sent < dataSize) {
    uint32_t got = 0;
    if (!file.Read(block.Data(), kReadBlock, &got) || got == 0) {
      result = FailWithText(*this, kResultSMTPFile, "Can't read queue file.");
      break;
    }
    result = SendBytes(block.Data(), got, false, false);
    sent += got;
    if (!result) {
      FireTransfer(0, static_cast<int64_t>(sent), static_cast<int32_t>(sent * 100 / MessageSize),
                   block.Data(), static_cast<int32_t>(got));
    }
  }
  if (!result) {
    Reply.Clear();
    result = SendCommand(nullptr, nullptr, nullptr, false);
  }
  if (result) return fail(result);
  FireProtocolTrail(2, "Queued message successfully sent.");
  if (!KeepQueue) {
    plat::DeleteFileA(sending.CStr());
    file.Close();
    FireProtocolTrail(2, "Queue file deleted.");
  } else {
    TextString kept(base);
    kept.AppendCStr("sent");
    plat::MoveFileA(sending.CStr(), kept.CStr());
    file.Close();
    FireProtocolTrail(2, "Queue file extension changed to .sent");
  }
  return 0;
}

}  // namespace tavrel
