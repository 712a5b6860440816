// The wvsprintfA formatter, shared by our own wvsprintfA and by FormatString on every build.
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/text.h"

namespace plat {
namespace {

constexpr char kNullText[] = "(null)";

// Output that counts every byte and stores those that fit.
class Sink {
 public:
  Sink(char* buffer, int size)
      : buffer_(buffer && size > 0 ? buffer : nullptr), room_(buffer_ ? size - 1 : 0) {}
  void Put(char c) {
    if (length_ < room_) buffer_[length_] = c;
    ++length_;
  }
  void Repeat(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  void Write(const char* text, int count) {
    for (int i = 0; i < count; ++i) Put(text[i]);
  }
  int Finish() {
    if (buffer_) buffer_[length_ < room_ ? length_ : room_] = 0;
    return length_;
  }

 private:
  char* buffer_;
  int room_;
  int length_ = 0;
};

enum class Kind { kChar, kWideChar, kString, kWideString, kSigned, kUnsigned, kHex, kUnknown };

struct Conversion {
  bool left = false;
  bool prefix = false;
  bool zero = false;
  bool upper = false;
  bool wide64 = false;
  bool pointer = false;  // %p: eight upper-case digits of the 32-bit pointer value
  int width = 0;
  int precision = 0;
  Kind kind = Kind::kUnknown;
};

// Reads the conversion after '%'; returns the bytes consumed. An unknown conversion byte is
// not consumed: it is then copied as an ordinary byte, as the system formatter does.
int ParseConversion(const char* f, Conversion& conv) {
  const char* p = f;
  if (*p == '-') conv.left = true, ++p;
  if (*p == '#') conv.prefix = true, ++p;
  if (*p == '0') conv.zero = true, ++p;
  while (*p >= '0' && *p <= '9') conv.width = conv.width * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') conv.precision = conv.precision * 10 + (*p++ - '0');
  }
  bool isLong = false;
  bool isShort = false;
  bool isWide = false;  // 'w': the text kind opposite to the conversion's default
  if (*p == 'l') {
    isLong = true;
    ++p;
  } else if (*p == 'w') {
    isWide = true;
    ++p;
  } else if (*p == 'h') {
    isShort = true;
    ++p;
  } else if (*p == 'I' && p[1] == '6' && p[2] == '4') {
    conv.wide64 = true;
    p += 3;
  } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
    p += 3;
  }
  switch (*p) {
    case 'c':
      conv.kind = isLong ? Kind::kWideChar : Kind::kChar;
      break;
    case 'C':
      conv.kind = isShort ? Kind::kChar : Kind::kWideChar;
      break;
    case 'd':
    case 'i':
      conv.kind = Kind::kSigned;
      break;
    case 's':
      conv.kind = isLong || isWide ? Kind::kWideString : Kind::kString;
      break;
    case 'S':
      conv.kind = isShort || isWide ? Kind::kString : Kind::kWideString;
      break;
    case 'u':
      conv.kind = Kind::kUnsigned;
      break;
    case 'p':
      conv.pointer = true;
      conv.width = 8;
      conv.zero = true;
      conv.upper = true;
      conv.kind = Kind::kHex;
      break;
    case 'X':
      conv.upper = true;
      conv.kind = Kind::kHex;
      break;
    case 'x':
      conv.kind = Kind::kHex;
      break;
    default:
      return static_cast<int>(p - f);
  }
  return static_cast<int>(p - f) + 1;
}

// A UTF-16 unit in the ANSI code page, as the system formatter converts %S texts and %C
// characters: '?' when the page has no such character.
void PutUnit(Sink& out, char16_t unit) {
  char bytes[8];
  int n = WideCharToMultiByte(GetACP(), 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
  if (n <= 0) {
    out.Put('?');
    return;
  }
  out.Write(bytes, n);
}

}  // namespace

int FormatTextV(char* buffer, int size, const char* format, va_list args) {
  Sink out(buffer, size);
  if (!format) return out.Finish();
  const char* f = format;
  while (*f) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.Put(*f++);
      continue;
    }
    Conversion conv;
    f += ParseConversion(f, conv);
    if (conv.kind == Kind::kUnknown) {
      // The system pads an unknown conversion as an empty field before copying its byte.
      if (!conv.left) out.Repeat(' ', conv.width - conv.precision);
      continue;
    }

    char number[24];
    const char* text = number;
    const char16_t* wide = nullptr;
    char16_t wideChar = 0;
    int length = 0;
    int sign = 0;
    switch (conv.kind) {
      case Kind::kChar:
        number[0] = static_cast<char>(va_arg(args, int));
        length = 1;
        conv.precision = 1;
        break;
      case Kind::kWideChar:
        number[0] = 0;
        length = 1;
        conv.precision = 1;
        wideChar = static_cast<char16_t>(va_arg(args, int));
        break;
      case Kind::kString: {
        text = va_arg(args, const char*);
        if (!text) text = kNullText;
        while ((!conv.precision || length < conv.precision) && text[length]) ++length;
        conv.precision = length;
        break;
      }
      case Kind::kWideString: {
        wide = va_arg(args, const char16_t*);
        static const char16_t kNullWide[] = u"(null)";
        if (!wide) wide = kNullWide;
        while ((!conv.precision || length < conv.precision) && wide[length]) ++length;
        conv.precision = length;
        break;
      }
      default: {
        uint64_t magnitude = 0;
        bool negative = false;
        if (conv.kind == Kind::kSigned) {
          int64_t v = conv.wide64 ? va_arg(args, long long) : va_arg(args, int);
          negative = v < 0;
          magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else if (conv.pointer) {
          magnitude = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(args, void*)));
        } else {
          magnitude = conv.wide64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
        }
        const char* digits = conv.upper ? "0123456789ABCDEF" : "0123456789abcdef";
        unsigned base = conv.kind == Kind::kHex ? 16 : 10;
        char reversed[24];
        int n = 0;
        do {
          reversed[n++] = digits[magnitude % base];
          magnitude /= base;
        } while (magnitude);
        if (negative) number[length++] = '-';
        while (n > 0) number[length++] = reversed[--n];
        // The sign counts towards the precision, and zero padding fills the width.
        if (conv.precision < length) conv.precision = length;
        if (conv.zero && !conv.left && conv.width > conv.precision) conv.precision = conv.width;
        break;
      }
    }

    if (!conv.left) out.Repeat(' ', conv.width - conv.precision);
    switch (conv.kind) {
      case Kind::kWideString:
        for (int i = 0; i < length; ++i) PutUnit(out, wide[i]);
        break;
      case Kind::kWideChar:
        PutUnit(out, wideChar);
        break;
      case Kind::kHex:
        // The "0x" prefix is not part of the width.
        if (conv.prefix) {
          out.Put('0');
          out.Put(conv.upper ? 'X' : 'x');
        }
        [[fallthrough]];
      case Kind::kSigned:
      case Kind::kUnsigned:
        if (number[0] == '-') {
          out.Put('-');
          sign = 1;
        }
        out.Repeat('0', conv.precision - length);
        out.Write(number + sign, length - sign);
        break;
      default:
        out.Write(text, length);
        break;
    }
    if (conv.left) out.Repeat(' ', conv.width - conv.precision);
  }
  return out.Finish();
}

}  // namespace plat
