#include "core/text/byte_string_utf8.h"

#include <cstring>

#include "core/codec/code_page_utf8.h"
#include "core/codec/utf_convert.h"
#include "platform/codepage.h"
#include "platform/heap.h"

namespace tavrel::bytes {
namespace {

// A heap block that is wiped (when asked) and released on every path.
class WorkBlock {
 public:
  WorkBlock(int32_t size, bool zeroMemory)
      : size_(size),
        zeroMemory_(zeroMemory),
        block_(static_cast<uint8_t*>(plat::HeapAlloc(static_cast<std::size_t>(size)))) {}
  ~WorkBlock() {
    if (!block_) return;
    if (zeroMemory_) {
      volatile uint8_t* p = block_;
      for (int32_t i = 0; i < size_; ++i) p[i] = 0;
    }
    plat::HeapFree(block_);
  }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  uint8_t* get() const { return block_; }

 private:
  int32_t size_;
  bool zeroMemory_;
  uint8_t* block_;
};

}  // namespace

bool IsValidUTF8(const char* data, int32_t length, bool zeroMemory) {
  if (length <= 0) return true;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(data);
  int32_t wideLength = 0;
  UTF8ToUTF16(nullptr, &wideLength, in, length);
  WorkBlock wide(wideLength > 0 ? wideLength : 1, zeroMemory);
  if (!wide.get() || !UTF8ToUTF16(wide.get(), &wideLength, in, length)) return false;
  int32_t backLength = 0;
  UTF16ToUTF8(nullptr, &backLength, wide.get(), wideLength);
  if (backLength != length) return false;
  WorkBlock back(backLength, zeroMemory);
  if (!back.get() || !UTF16ToUTF8(back.get(), &backLength, wide.get(), wideLength)) return false;
  return backLength == length &&
         std::memcmp(back.get(), data, static_cast<std::size_t>(length)) == 0;
}

int Utf8ToUtf16Work(const char* data, int32_t length, bool zeroMemory, char** work,
                    int32_t* workLength) {
  return detail::ConvertInPlace(const_cast<char*>(data), length, &UTF8ToUTF16, zeroMemory,
                                workLength, work);
}

int ToUtf8Work(const char* data, int32_t length, uint32_t codePage, bool zeroMemory, char** work,
               int32_t* workLength, int32_t* workSize) {
  // Pages with a table go straight to UTF-8, with the bytes of the round trip below.
  if (codePage != plat::kCodePageUTF16LE && HasDirectUtf8Table(static_cast<int32_t>(codePage))) {
    return Utf8WorkFromCodePageTable(data, length, static_cast<int32_t>(codePage), work,
                                     workLength, workSize);
  }
  // The content as a zero-terminated UTF-16 text.
  int units = 0;
  if (codePage == plat::kCodePageUTF16LE) {
    units = length / 2 + 1;
  } else {
    units = plat::MultiByteToWideChar(codePage, 0, data, -1, nullptr, 0);
    if (units <= 0) return kResultConversionFailed;
  }
  WorkBlock wide(units * static_cast<int32_t>(sizeof(char16_t)), zeroMemory);
  char16_t* text = reinterpret_cast<char16_t*>(wide.get());
  if (!text) return kResultOutOfMemory;
  if (codePage == plat::kCodePageUTF16LE) {
    std::memcpy(text, data, static_cast<std::size_t>(length / 2) * sizeof(char16_t));
    text[units - 1] = 0;
  } else if (plat::MultiByteToWideChar(codePage, 0, data, -1, text, units) <= 0) {
    return kResultConversionFailed;
  }
  // The UTF-8 form; the conversion counts the terminator, which is not kept.
  int size =
      plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return kResultConversionFailed;
  char* out = static_cast<char*>(plat::HeapAlloc(static_cast<std::size_t>(size)));
  if (!out) return kResultOutOfMemory;
  int converted =
      plat::WideCharToMultiByte(plat::kCodePageUTF8, 0, text, -1, out, size, nullptr, nullptr);
  *work = out;
  *workSize = size;
  *workLength = converted > 0 ? converted - 1 : 0;
  return 0;
}

void ReleaseWork(char* work, int32_t size, bool zeroMemory) {
  detail::ReleaseWorkBuffer(work, size, zeroMemory);
}

}  // namespace tavrel::bytes
