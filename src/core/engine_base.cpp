/*
 * Keeps the codes and texts that explain a failure, and gives the overridable operations their
 * root behaviour. The setters replace the last error text or build it from pieces, giving up at
 * the first append that fails. MapResult comes at the end of an operation and supplies a text
 * where the failing step left none, using the Winsock table through DescribeSocketError. Event
 * errors have a code and text of their own and are cleared separately.
 */
#include "core/engine_base.h"

#include "platform/codepage.h"
#include "platform/system_error.h"

namespace tavrel {

EngineBase::EngineBase() {
  ClearEventError();
}

void EngineBase::SetVersionTag(const char* text) {
  VersionTag.AssignCStr(text);
}

int EngineBase::SetLogLevel(int32_t level) {
  LogLevel = level;
  return 0;
}

int EngineBase::OnWindowMessage(uint32_t, uintptr_t, intptr_t) {
  return 0;
}

int EngineBase::SetUseWindowsMessages(bool) {
  return 0;
}

void EngineBase::ClearEventError() {
  EventErrorText.Clear();
  EventErrorCode = 0;
}

int EngineBase::ResetErrorAndCharset() {
  LastErrorCode = 0;
  LastErrorText.Clear();
  // A mode set earlier through the configuration is lost here, because it is derived anew: code
  // page 932 gives 1, any other gives 0.
  CharsetMode = 0;
  if (plat::GetACP() == kCodePageShiftJIS) CharsetMode = 1;
  return 1;
}

int EngineBase::SetLastErrorText(const char* text) {
  return LastErrorText.AssignCStr(text);
}

int EngineBase::SetLastErrorAndCode(int32_t code, const char* text) {
  LastErrorCode = code;
  return LastErrorText.AssignCStr(text);
}

int EngineBase::SetErrorParts(const char* a, const char* b, const char* c, const char* d) {
  LastErrorCode = 0;
  int result = LastErrorText.AssignCStr(a);
  for (const char* part : {b, c, d}) {
    if (result == 0) result = LastErrorText.AppendCStr(part);
  }
  return result;
}

int EngineBase::SetErrorWithNumber(const char* prefix, int32_t n, const char* suffix) {
  LastErrorCode = 0;
  // AppendErrorWithNumber adds to whatever text is there, so the old one has to go first.
  LastErrorText.Clear();
  return AppendErrorWithNumber(prefix, n, suffix);
}

int EngineBase::AppendErrorWithNumber(const char* prefix, int32_t n, const char* suffix) {
  int result = LastErrorText.AppendCStr(prefix);
  if (result == 0) result = LastErrorText.AppendInt(n);
  if (result == 0) result = LastErrorText.AppendCStr(suffix);
  return result;
}

int EngineBase::SetErrorWithHex(const char* prefix, uint32_t n, const char* suffix) {
  // LastErrorCode keeps its value here, whereas SetErrorParts and SetErrorWithNumber set it to 0.
  int result = LastErrorText.AssignCStr(prefix);
  if (result == 0) result = LastErrorText.AppendHex(n);
  if (result == 0) result = LastErrorText.AppendCStr(suffix);
  return result;
}

int EngineBase::SetErrorWithSystemError(const char* text) {
  uint32_t error = plat::GetLastError();  // before anything else can change it
  int result = LastErrorText.AssignCStr(text);
  if (result == 0) result = LastErrorText.AppendCStr(" (error ");
  if (result == 0) result = LastErrorText.AppendHex(error);
  if (result == 0) result = LastErrorText.AppendCStr(").");
  return result;
}

int EngineBase::SetEventErrorAndCode(int32_t code, const char* text) {
  EventErrorText.AssignCStr(text);
  EventErrorCode = code;
  // The code is returned whether or not the text could be stored, so a caller can pass it straight
  // on.
  return code;
}

int EngineBase::CheckOutOfMemory(int result) {
  if (result == kResultOutOfMemory) SetLastErrorText(kTextOutOfMemory);
  return result;
}

int EngineBase::MapResult(int result) {
  switch (result) {
    case kResultOK:
      // Success does not clear the text of an earlier failure.
      return result;
    case kResultInterrupted:
      SetLastErrorText(kTextInterrupted);
      return result;
    case kResultOutOfMemory:
      SetLastErrorText(kTextOutOfMemory);
      return result;
    default:
      // A text already present wins over the general description. An operation must therefore
      // clear the text at its start, or an old message would be kept for a new failure.
      if (LastErrorText.IsEmpty()) DescribeSocketError(result);
      return result;
  }
}

int EngineBase::DescribeSocketError(int32_t code) {
  const char* description = WinsockErrorDescription(code);
  // Code 10061 ends as "[10061] Connection refused". LastErrorCode becomes 0 on the way, so the
  // number survives only in the text and in the caller's result.
  SetErrorWithNumber("[", code, "] ");
  LastErrorText.AppendCStr(description ? description : "(no description available)");
  return description ? 0 : 1;
}

}  // namespace tavrel
