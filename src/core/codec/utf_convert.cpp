#include "core/codec/utf_convert.h"

#include <cstring>

#include "platform/heap.h"

namespace tavrel {
namespace {

// Writes or counts output bytes; with a buffer it refuses to pass its capacity.
class ByteSink {
 public:
  ByteSink(uint8_t* out, int32_t capacity) : out_(out), capacity_(out ? capacity : 0) {}
  bool Put(uint8_t b) {
    if (out_) {
      if (count_ >= capacity_) return false;
      out_[count_] = b;
    }
    ++count_;
    return true;
  }
  bool PutUnit(uint32_t unit) {
    return Put(static_cast<uint8_t>(unit & 0xFF)) && Put(static_cast<uint8_t>(unit >> 8));
  }
  int32_t Count() const { return count_; }

 private:
  uint8_t* out_;
  int32_t capacity_;
  int32_t count_ = 0;
};

}  // namespace

bool UTF8ToUTF16(uint8_t* out, int32_t* outCount, const uint8_t* in, int32_t count) {
  ByteSink sink(out, outCount ? *outCount : 0);
  bool ok = true;
  int32_t i = 0;
  while (i < count) {
    uint8_t lead = in[i++];
    if (lead < 0x80) {
      if (!sink.PutUnit(lead)) {
        ok = false;
        break;
      }
      continue;
    }
    if (lead < 0xC0) {  // a continuation byte in lead position
      ok = false;
      break;
    }
    int follow;
    uint32_t value;
    if (lead >= 0xFC) {
      follow = 5;
      value = lead - 0xFC;
    } else if (lead >= 0xF8) {
      follow = 4;
      value = lead - 0xF8;
    } else if (lead >= 0xF0) {
      follow = 3;
      value = lead - 0xF0;
    } else if (lead >= 0xE0) {
      follow = 2;
      value = lead - 0xE0;
    } else {
      follow = 1;
      value = lead - 0xC0;
    }
    for (int k = 0; k < follow && i < count; ++k) {
      uint8_t c = in[i++];
      if (c < 0x80 || c > 0xBF) break;  // consumed, not decoded
      value = (value << 6) | (c & 0x3F);
    }
    if (value >= 0x110000) {
      ok = false;
      break;
    }
    bool written;
    if (value >= 0x10000) {
      written = sink.PutUnit(0xD800 + ((value - 0x10000) >> 10)) &&
                sink.PutUnit(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      written = sink.PutUnit(value);
    }
    if (!written) {
      ok = false;
      break;
    }
  }
  if (outCount) *outCount = sink.Count();
  return ok;
}

bool UTF16ToUTF8(uint8_t* out, int32_t* outCount, const uint8_t* in, int32_t count) {
  ByteSink sink(out, outCount ? *outCount : 0);
  bool ok = true;
  int32_t units = count / 2;
  for (int32_t i = 0; ok && i < units; ++i) {
    uint32_t v = in[2 * i] | (in[2 * i + 1] << 8);
    if (v >= 0xDC00 && v <= 0xDFFF) {
      ok = false;  // a low surrogate with no high one before it
      break;
    }
    if (v >= 0xD800 && v <= 0xDBFF) {
      if (i + 1 >= units) {
        ok = false;
        break;
      }
      uint32_t low = in[2 * i + 2] | (in[2 * i + 3] << 8);
      if (low < 0xDC00 || low > 0xDFFF) {
        ok = false;
        break;
      }
      v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (v < 0x80) {
      ok = sink.Put(static_cast<uint8_t>(v));
      continue;
    }
    int follow = v < (1u << 11)   ? 1
                 : v < (1u << 16) ? 2
                 : v < (1u << 21) ? 3
                 : v < (1u << 26) ? 4
                                  : 5;
    static constexpr uint8_t kLeads[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    ok = sink.Put(static_cast<uint8_t>((v >> (6 * follow)) + kLeads[follow]));
    for (int k = follow - 1; ok && k >= 0; --k) {
      ok = sink.Put(static_cast<uint8_t>(0x80 | ((v >> (6 * k)) & 0x3F)));
    }
  }
  if (count % 2) ok = false;  // half a unit at the end
  if (outCount) *outCount = sink.Count();
  return ok;
}

bool IsSevenBit(const void* data, int32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < length; ++i) {
    if (p[i] & 0x80) return false;
  }
  return true;
}

namespace detail {

int ConvertInPlace(char* content, int32_t length, Converter convert, bool zeroMemory,
                   int32_t* newLength, char** converted) {
  int32_t capacity = length * 2;
  char* work = static_cast<char*>(plat::HeapAlloc(static_cast<std::size_t>(capacity)));
  if (!work) return kResultOutOfMemory;
  int32_t n = capacity;
  if (!convert(reinterpret_cast<uint8_t*>(work), &n, reinterpret_cast<const uint8_t*>(content),
               length)) {
    ReleaseWorkBuffer(work, capacity, zeroMemory);
    return kResultConversionFailed;
  }
  *newLength = n;
  *converted = work;
  return 0;
}

void ReleaseWorkBuffer(char* buffer, int32_t length, bool zeroMemory) {
  if (zeroMemory) {
    volatile char* p = buffer;
    for (int32_t i = 0; i < length; ++i) p[i] = 0;
  }
  plat::HeapFree(buffer);
}

void SwapBytePairs(char* content, int32_t length) {
  for (int32_t i = 0; i + 1 < length; i += 2) {
    char t = content[i];
    content[i] = content[i + 1];
    content[i + 1] = t;
  }
}

}  // namespace detail
int32_t EncodeUTF8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace tavrel
