// The name a uuencoded begin line may put into the output folder: never a folder, drive or
// stream part, never "." or "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/codec/uu_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  std::string name(reinterpret_cast<const char*>(data), size);
  tavrel::TextString safe;
  if (tavrel::UUSafeFileName(name.c_str(), safe) != 0) return 0;
  std::string out(safe.CStr(), static_cast<size_t>(safe.Length()));
  if (out.empty() || out == "." || out == "..") std::abort();
  if (out.find_first_of("/\\:") != std::string::npos) std::abort();
  if (out.find_first_not_of(". ") == std::string::npos) std::abort();
  return 0;
}
