// The header block of outgoing mail from hostile fields. The input is split at zero bytes into
// From, Subject, OtherHeaders, a recipient text and a flags byte (charset, Bcc header, priority).
// Whatever the fields hold, the block is CRLF-ended lines only, its first empty line is its
// end, and no line but a fold starts with a blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "docs/smtp/portable/message_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> fields(5);
  size_t field = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && field + 1 < fields.size()) {
      ++field;
      continue;
    }
    fields[field].push_back(static_cast<char>(data[i]));
  }
  const uint8_t flags = fields[4].empty() ? 0 : static_cast<uint8_t>(fields[4][0]);
  tavrel::MessageHeaders headers;
  headers.From.Assign(fields[0].data(), static_cast<int32_t>(fields[0].size()));
  headers.Subject.Assign(fields[1].data(), static_cast<int32_t>(fields[1].size()));
  headers.OtherHeaders.Assign(fields[2].data(), static_cast<int32_t>(fields[2].size()));
  headers.Recipients.ParseAddresses(fields[3].c_str(), flags % 3);
  headers.ReadReceiptTo.Assign(fields[1].data(), static_cast<int32_t>(fields[1].size()));
  if (flags & 4) headers.SetCharset("utf-8");
  headers.AddBCcHeader = (flags & 8) != 0;
  headers.Priority = (flags >> 4) & 3;
  headers.Date.AssignCStr((flags & 64) ? "*" : "");
  headers.MessageId.AssignCStr((flags & 128) ? fields[0].c_str() : "");
  const int result = headers.BuildMessageHeaders(false);
  if (result != 0 && result != tavrel::kResultBadHeaderSetting) std::abort();
  if (result != 0) return 0;
  const std::string block(headers.HeaderBlock().Data(),
                          static_cast<size_t>(headers.HeaderBlock().Length()));
  if (block.size() < 2 || block.compare(block.size() - 2, 2, "\r\n") != 0) std::abort();
  size_t start = 0;
  while (start < block.size()) {
    const size_t end = block.find("\r\n", start);
    if (end == std::string::npos) std::abort();
    const std::string line = block.substr(start, end - start);
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
    const bool last = end + 2 == block.size();
    if (line.empty() != last) std::abort();  // an empty line ends the block, and only there
    if (start == 0 && !line.empty() && (line[0] == ' ' || line[0] == '\t')) std::abort();
    if (!line.empty() && line.find_first_not_of(" \t") == std::string::npos) std::abort();
    start = end + 2;
  }
  return 0;
}
