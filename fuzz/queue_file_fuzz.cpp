// The queue-file reader on arbitrary file heads, fed in pieces the first byte chooses: the
// verdict and the data offset do not depend on the pieces, and every envelope line it accepts
// is one the writer makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "docs/smtp/portable/queue_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  const size_t piece = 1 + data[0] % 11;
  tavrel::QueueEnvelopeReader whole, pieces;
  whole.Add(text, n);
  for (size_t at = 0; at < n; at += piece) pieces.Add(text + at, std::min(piece, n - at));
  if (whole.Finish() != pieces.Finish()) std::abort();
  if (whole.state() != tavrel::QueueEnvelopeReader::State::kDone) return 0;
  if (whole.DataOffset() != pieces.DataOffset() || whole.DataOffset() > n) std::abort();
  const auto& lines = whole.Lines();
  if (lines.empty()) std::abort();
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const bool ok = i == 0
                        ? tavrel::IsQueueSenderLine(l.CStr(), static_cast<size_t>(l.Length()))
                        : tavrel::IsQueueRecipientLine(l.CStr(), static_cast<size_t>(l.Length()));
    if (!ok) std::abort();
  }
  return 0;
}
