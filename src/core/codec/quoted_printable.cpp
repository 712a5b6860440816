#include "core/codec/quoted_printable.h"

#include "core/text/text_utils.h"

namespace tavrel {

int64_t EqualsSignDecodeInto(char* out, const char* text, int64_t length) {
  int64_t o = 0;
  int64_t i = 0;
  while (i < length) {
    char c = text[i];
    if (c != '=') {
      out[o++] = c;
      ++i;
      continue;
    }
    if (i + 1 >= length) break;  // a final "=" (a soft line end without its line end)
    int v = i + 2 < length ? HexPairValue(text + i + 1) : -1;
    if (v >= 0) {
      out[o++] = static_cast<char>(v);
      i += 3;
    } else {
      out[o++] = '=';
      out[o++] = text[i + 1];
      i += 2;
    }
  }
  return o;
}

}  // namespace tavrel
