#include "docs/smtp/portable/dot_stuffer.h"

namespace tavrel {

int AppendDotStuffed(ByteString& out, const char* data, size_t n) {
  DotStuffer stuffer;
  return stuffer.Stuff(data, n, [&](const char* p, size_t k) {
    return out.Append(p, static_cast<int64_t>(k)) != 0 ? 200 : 0;
  });
}

int AppendDotUnstuffed(ByteString& out, const char* data, size_t n) {
  bool lineStart = true;
  size_t copied = 0;
  for (size_t i = 0; i < n; ++i) {
    if (lineStart && data[i] == '.' && i + 1 < n && data[i + 1] == '.') {
      // Everything up to and including the first dot; the second is dropped.
      if (out.Append(data + copied, static_cast<int64_t>(i + 1 - copied)) != 0) return 200;
      copied = i + 2;
      lineStart = false;
      ++i;
      continue;
    }
    lineStart = data[i] == '\n';
  }
  return out.Append(data + copied, static_cast<int64_t>(n - copied)) != 0 ? 200 : 0;
}

}  // namespace tavrel
