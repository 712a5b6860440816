// The connection debug log of EngineBase: plain 8-bit text, CR LF line ends, appended to the file
// named by LogDebugFile. Every write opens and closes the file, so that it is complete on disk
// after each line and other engines can append to it in between.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/codec/hex.h"
#include "core/engine_base.h"
#include "core/file_handle.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

std::atomic<int32_t> gNextDebugLogId{1};

// Civil date and time of a FILETIME.
struct CivilTime {
  int year, month, day, hour, minute, second;
};

CivilTime CivilFromFileTime(uint64_t fileTime) {
  int64_t seconds = static_cast<int64_t>(fileTime / 10000000u) - 11644473600LL;
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // Days since 1970-01-01 to year, month, day (proleptic Gregorian calendar).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

int AppendToLog(const char* name, const ByteString& text) {
  FileHandle file;
  int result = file.OpenForAppend(name);
  if (result != 0) return result;
  return file.WriteAll(text.Data(), static_cast<uint32_t>(text.Length()));
}

}  // namespace

int32_t NextDebugLogId() {
  return gNextDebugLogId.fetch_add(1);
}

int EngineBase::WriteDebugLogPrefix(ByteString& out, bool localTime) {
  uint64_t now = 0;
  plat::GetSystemFileTime(&now);
  if (localTime) {
    uint64_t local = 0;
    if (plat::UtcToZoneLocal(now, &local)) now = local;
  }
  CivilTime t = CivilFromFileTime(now);
  char text[64];
  int n = std::snprintf(text, sizeof text, "[%d][%04d/%02d/%02d %02d:%02d:%02d] ",
                        static_cast<int>(DebugLogId), t.year, t.month, t.day, t.hour, t.minute,
                        t.second);
  return out.Append(text, n);
}

int EngineBase::WriteDebugLogLine(const char* text) {
  if (!DebugLogOn) return 0;
  ByteString line;
  int result = WriteDebugLogPrefix(line, true);
  if (result == 0) result = line.AppendCStr(text);
  if (result == 0) result = line.AppendCStr("\r\n");
  if (result != 0) return result;
  return AppendToLog(LogDebugFile.CStr(), line);
}

int EngineBase::WriteDebugLogDump(const char* label, const void* data, int32_t length) {
  if (!DebugLogOn) return 0;
  if (length < 0) length = 0;
  ByteString header;
  int result = WriteDebugLogPrefix(header, true);
  char count[32];
  std::snprintf(count, sizeof count, "------(%d bytes)\r\n", static_cast<int>(length));
  if (result == 0) result = header.AppendCStr("------");
  if (result == 0) result = header.AppendCStr(label);
  if (result == 0) result = header.AppendCStr(count);
  if (result != 0) return result;
  FileHandle file;
  result = file.OpenForAppend(LogDebugFile.CStr());
  if (result != 0) return result;
  result = file.WriteAll(header.Data(), static_cast<uint32_t>(header.Length()));
  if (result != 0) return result;
  // The rows as the hex dump lays them out, indented by four blanks.
  ByteString rows;
  if (length > 0 && HexDump(rows, data, length, "    ") != 0) return kResultOutOfMemory;
  if (rows.Append("\r\n", 2) != 0) return kResultOutOfMemory;
  return file.WriteAll(rows.Data(), static_cast<uint32_t>(rows.Length()));
}

}  // namespace tavrel
