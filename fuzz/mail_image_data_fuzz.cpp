// data: URIs through the mailer's image table: no crash; an id is "data-", letters and digits,
// "-sha1-" and 40 upper-case hex digits, its entry holds the decoded bytes, and the same image
// given again (also in the second URI of the input, after a NUL) shares that entry.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docs/smtp/portable/html_images.h"

namespace {

std::string Text(const tavrel::ByteString& id) {
  return std::string(id.Data(), static_cast<size_t>(id.Length()));
}

bool IsIdOfAnImage(const tavrel::ByteString& id) {
  const std::string text = Text(id);
  if (text.rfind("data-", 0) != 0 || text.size() < 5 + 6 + 40) return false;
  const size_t sha = text.size() - 46;
  if (text.compare(sha, 6, "-sha1-") != 0) return false;
  for (size_t i = 5; i < sha; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  for (size_t i = sha + 6; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'A' || text[i] > 'F'))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string first = input.substr(0, input.find('\0'));
  const std::string second =
      first.size() < input.size() ? input.substr(first.size() + 1) : std::string();
  tavrel::HTMLImageTable table;
  tavrel::ByteString id;
  if (table.ImageDataToCID(first.c_str(), id) != 1) {
    if (table.ImageCount() != 0) std::abort();
  } else {
    if (!IsIdOfAnImage(id) || table.ImageCount() != 1) std::abort();
    if (std::strcmp(table.GetImageId(0), id.CStr()) != 0) std::abort();
    if (std::strcmp(table.GetImageFile(0), id.CStr()) != 0) std::abort();
    const char* bytes = nullptr;
    int32_t length = 0;
    table.GetImageData(0, &bytes, &length);
    // Base64 never grows its input.
    if (length < 0 || static_cast<size_t>(length) > first.size()) std::abort();
    tavrel::ByteString again;
    if (table.ImageDataToCID(first.c_str(), again) != 1 || Text(again) != Text(id) ||
        table.ImageCount() != 1)
      std::abort();
  }
  const int32_t before = table.ImageCount();
  tavrel::ByteString other;
  if (table.ImageDataToCID(second.c_str(), other) == 1) {
    if (!IsIdOfAnImage(other)) std::abort();
    if (table.ImageCount() != before + (before && Text(other) == Text(id) ? 0 : 1)) std::abort();
  } else if (table.ImageCount() != before) {
    std::abort();
  }
  return 0;
}
