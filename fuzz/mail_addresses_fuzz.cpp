// Address texts through RecipientList::ParseAddresses, then FormatKind and the encoded header:
// no crash, at most one row per input byte and one more, every row of the parsed kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docs/smtp/portable/recipient_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tavrel::RecipientList list;
  list.ParseAddresses(text.c_str(), 1);
  const int32_t rows = list.RowCount();
  if (static_cast<size_t>(rows) > text.size() + 1) std::abort();
  tavrel::ByteString formatted;
  if (list.FormatKind(1, formatted) != 0) std::abort();
  for (int32_t i = 0; i < rows; ++i) {
    if (list.GetKind(i) != 1) std::abort();
  }
  tavrel::ByteString encoded;
  if (tavrel::EncodeRecipientsHeader(list, 1, encoded) != 0) std::abort();
  return 0;
}
