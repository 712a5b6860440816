// GetFileSize over GetFileSizeEx, the same on every build.
#include "platform/file.h"

namespace plat {

uint32_t GetFileSize(FileRef file, uint32_t* high) {
  int64_t size = 0;
  if (!GetFileSizeEx(file, &size)) return 0xFFFFFFFFu;
  if (high) *high = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
  return static_cast<uint32_t>(size);
}

}  // namespace plat
