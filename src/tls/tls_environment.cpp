#include "tls/tls_environment.h"

#include "crypto/random_source.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

TLSEnvironment gDefaultEnvironment;

}  // namespace

int TLSEnvironment::Random(uint8_t* bytes, int32_t length) {
  return ProcessRandomSource().Generate(bytes, 0, length);
}

uint32_t TLSEnvironment::UnixTime() {
  uint64_t fileTime = 0;
  if (!plat::GetSystemFileTime(&fileTime) || fileTime < kUnixEpochFileTime) return 0;
  return static_cast<uint32_t>((fileTime - kUnixEpochFileTime) / 10000000ull);
}

uint64_t TLSEnvironment::CurrentTimeMillis() {
  uint64_t fileTime = 0;
  if (!plat::GetSystemFileTime(&fileTime)) return plat::GetTickCount();
  return fileTime / 10000;
}

TLSEnvironment& DefaultTLSEnvironment() {
  return gDefaultEnvironment;
}

}  // namespace tavrel
