// HTML bodies through the mailer's import: no crash, the rewritten HTML and the plain text stay
// linear in the input, and the tables never pass their 256 entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docs/smtp/portable/html_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  tavrel::HTMLImport import;
  import.ConvertImgData2CID = size % 2;
  import.SetExcludeTags("script,style");
  if (import.ImportHTML(source.c_str(), 0) != 0) return 0;
  // Each byte becomes at most an entity or a "cid:" id of a name it is part of.
  const size_t limit = 64 * source.size() + 64;
  if (static_cast<size_t>(import.HTMLText.Length()) > limit) std::abort();
  if (static_cast<size_t>(import.PlainText.Length()) > limit) std::abort();
  if (import.ImageCount() > 256 || import.LinkedFileCount() > 256) std::abort();
  tavrel::ByteString id;
  import.ImageDataToCID(source.c_str(), id);
  return 0;
}
