// The key-log file: one line per secret, appended, for tools that decrypt captured traffic.
#include "platform/file.h"
#include "platform/owner_only_file.h"
#include "tls/key_derivation.h"
#include "tls/tls_engine.h"

namespace tavrel {

int TLSEngine::WriteKeyLogLine(const char* label, const ByteString& clientRandom,
                               const ByteString& secret) {
  if (keyLogFile.IsEmpty()) return 0;
  WipingString line;
  if (int rc = FormatKeyLogLine(label, clientRandom, secret, line)) return rc;
  plat::FileRef file = plat::CreateFileA(keyLogFile.CStr(), plat::kGenericWrite, plat::kShareRead,
                                         plat::kOpenExisting, plat::kAttributeNormal);
  // A new log holds secrets from its first line on: only the current user may open it.
  if (file == plat::kInvalidFile)
    file = plat::CreateOwnerOnlyFileA(keyLogFile.CStr(), plat::kGenericWrite);
  // The log is a debugging aid: a file that cannot be written does not stop the connection.
  if (file == plat::kInvalidFile) return 0;
  uint32_t written = 0;
  plat::SetFilePointerEx(file, 0, nullptr, plat::kFileEnd);
  plat::WriteFile(file, line.Bytes(), static_cast<uint32_t>(line.Length()), &written);
  plat::CloseHandle(file);
  return 0;
}

}  // namespace tavrel
