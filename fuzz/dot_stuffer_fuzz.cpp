// The dot rule over message data in blocks whose size the first byte chooses: unstuffing gives
// the input back, and CRLF "." CRLF never occurs before the final line that follows the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docs/smtp/portable/dot_stuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  const size_t block = 1 + data[0] % 13;
  tavrel::DotStuffer stuffer;
  std::string wire;
  for (size_t at = 0; at < n; at += block) {
    if (stuffer.Stuff(text + at, std::min(block, n - at), [&](const char* p, size_t k) {
          wire.append(p, k);
          return 0;
        }))
      std::abort();
  }
  tavrel::ByteString back;
  if (tavrel::AppendDotUnstuffed(back, wire.data(), wire.size())) std::abort();
  if (static_cast<size_t>(back.Length()) != n || std::memcmp(back.Data(), text, n) != 0)
    std::abort();
  const std::string full = "\r\n" + wire + "\r\n.\r\n";
  if (full.find("\r\n.\r\n") != full.size() - 5) std::abort();
  return 0;
}
