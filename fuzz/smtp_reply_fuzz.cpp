// The SMTP reply reader on arbitrary server bytes: the input is cut into line units the way the
// connection's line buffer does (CR, LF and pairs end a line), each unit handed over in pieces
// whose sizes the first byte chooses; the lines read must not depend on the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "docs/smtp/portable/smtp_reply.h"

namespace {

std::vector<std::string> Read(const char* data, size_t size, size_t piece) {
  std::vector<std::string> out;
  tavrel::SMTPReplyReader reader;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    const bool end = i == size;
    if (!end && data[i] != '\r' && data[i] != '\n') continue;
    for (size_t at = start; at < i || at == start;) {
      const size_t n = std::min(piece, i - at);
      const bool last = at + n >= i;
      const auto state = reader.Add(data + at, n, last);
      if (last) {
        if (state == tavrel::SMTPReplyReader::State::kLine) {
          const auto& line = reader.Line();
          if (static_cast<size_t>(line.Length()) > tavrel::kMaxSMTPReplyLine) std::abort();
          tavrel::SMTPReplyLine parsed;
          if (tavrel::ParseSMTPReplyLine(line.CStr(), static_cast<size_t>(line.Length()),
                                         &parsed)) {
            if (parsed.code < 0 || parsed.code > 999) std::abort();
            if (parsed.textLength + 4 > static_cast<size_t>(line.Length()) &&
                parsed.textLength != 0)
              std::abort();
          }
          out.emplace_back(line.CStr(), static_cast<size_t>(line.Length()));
        } else {
          out.emplace_back("<refused>");
        }
        break;
      }
      at += n;
    }
    start = i + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t piece = 1 + data[0] % 17;
  if (Read(text, size - 1, piece) != Read(text, size - 1, size)) std::abort();
  return 0;
}
