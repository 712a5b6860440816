#include "core/events/result_buffer.h"

#include "platform/codepage.h"

namespace tavrel {

const char16_t kEmptyWideText[1] = {0};

const char16_t* ResultBuffer::ToUTF16(uint32_t codePage, int32_t* units) {
  if (units) *units = 0;
  int n = Narrow.Length() > 0
              ? plat::MultiByteToWideChar(codePage, 0, Narrow.CStr(), Narrow.Length(), nullptr, 0)
              : 0;
  if (n <= 0 || Wide.SetLength(2 * n + 2) != 0) {
    Wide.Clear();
    return kEmptyWideText;
  }
  char16_t* out = reinterpret_cast<char16_t*>(Wide.Data());
  n = plat::MultiByteToWideChar(codePage, 0, Narrow.CStr(), Narrow.Length(), out, n);
  if (n <= 0) {
    Wide.Clear();
    return kEmptyWideText;
  }
  out[n] = 0;
  if (units) *units = n;
  return out;
}

int ConvertOutParamToUTF16(ByteString& buffer, const char* text, uint32_t codePage) {
  if (!text) text = kEmptyText;
  int n = plat::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (n <= 0) return kResultConversionFailed;
  if (buffer.SetLength(2 * n) != 0) return kResultOutOfMemory;
  n = plat::MultiByteToWideChar(codePage, 0, text, -1, reinterpret_cast<char16_t*>(buffer.Data()),
                                n);
  if (n <= 0) return kResultConversionFailed;
  return buffer.SetLength(2 * n);
}

}  // namespace tavrel
