#include "platform/clock.h"

#include "platform/win32/win.h"

namespace plat {
namespace {

FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

uint64_t FromFileTime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

uint32_t GetTickCount() {
  return ::GetTickCount();
}

bool GetSystemFileTime(uint64_t* fileTime) {
  SYSTEMTIME st;
  ::GetSystemTime(&st);
  FILETIME ft;
  if (!::SystemTimeToFileTime(&st, &ft)) return false;
  *fileTime = ShiftedBySystemClockOffset(FromFileTime(ft));
  return true;
}

bool UtcToZoneLocal(uint64_t utc, uint64_t* local) {
  FILETIME ft = ToFileTime(utc);
  SYSTEMTIME st;
  SYSTEMTIME localSt;
  TIME_ZONE_INFORMATION tzi;
  if (::GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return false;
  if (!::FileTimeToSystemTime(&ft, &st)) return false;
  if (!::SystemTimeToTzSpecificLocalTime(&tzi, &st, &localSt)) return false;
  FILETIME out;
  if (!::SystemTimeToFileTime(&localSt, &out)) return false;
  *local = FromFileTime(out);
  return true;
}

bool ZoneLocalToUtc(uint64_t local, uint64_t* utc) {
  FILETIME ft = ToFileTime(local);
  SYSTEMTIME st;
  SYSTEMTIME utcSt;
  if (!::FileTimeToSystemTime(&ft, &st)) return false;
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &st, &utcSt)) return false;
  FILETIME out;
  if (!::SystemTimeToFileTime(&utcSt, &out)) return false;
  *utc = FromFileTime(out);
  return true;
}

bool LocalFileTimeToFileTime(uint64_t local, uint64_t* utc) {
  FILETIME in = ToFileTime(local);
  FILETIME out;
  if (!::LocalFileTimeToFileTime(&in, &out)) return false;
  *utc = FromFileTime(out);
  return true;
}

int32_t GetStandardBiasMinutes() {
  TIME_ZONE_INFORMATION tzi;
  if (::GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return 0;
  return static_cast<int32_t>(tzi.Bias + tzi.StandardBias);
}

}  // namespace plat
