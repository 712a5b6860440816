// The header tools on arbitrary text: the field walk, parameter parsing, RFC 2047 decoding and
// the ISO-2022-JP words; and the encoders, whose output must never hold a CR or LF outside a
// fold and whose words must each hold whole UTF-8 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/codec/base64.h"
#include "docs/mime/encoded_words.h"
#include "docs/mime/header_fields.h"
#include "docs/mime/header_words.h"

namespace {

void CheckOnlyFolds(const tavrel::ByteString& s) {
  const char* p = s.Data();
  const int32_t n = s.Length();
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] == '\r') {
      if (i + 2 >= n || p[i + 1] != '\n' || (p[i + 2] != ' ' && p[i + 2] != '\t')) std::abort();
      i += 2;
    } else if (p[i] == '\n') {
      std::abort();
    }
  }
}

// Every B word of UTF-8 text decodes to a well-formed sequence when the input was one.
void CheckWordsWhole(const tavrel::ByteString& s) {
  for (int32_t at = s.Find("=?UTF-8?B?", 0); at >= 0; at = s.Find("=?UTF-8?B?", at + 1)) {
    const int32_t text = at + 10;
    const int32_t end = s.Find("?=", text);
    if (end < 0) std::abort();
    tavrel::ByteString word(s.Data() + text, end - text);
    tavrel::Base64Decode(word, false, false, true);
    if (!word.IsValidUTF8()) std::abort();
    at = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);
  tavrel::ByteString copy(text, length);

  const char* cursor = copy.CStr();
  const char* end = cursor + copy.Length();
  tavrel::HeaderField field;
  for (int guard = 0; guard < 100000 && tavrel::SplitHeaderField(&cursor, end, field, true);
       ++guard) {
    tavrel::ByteString rebuilt;
    bool rfc2231 = false;
    tavrel::StringList names;
    tavrel::StringList values;
    tavrel::ParseHeaderParameters(field.Parameters.CStr(), rebuilt, 65001, rfc2231, &names,
                                  &values);
    tavrel::ByteString value;
    tavrel::FindParameter(field.Parameters, "name=", value);
  }
  tavrel::ByteString decoded(copy);
  tavrel::DecodeHeaderValue(decoded, 65001);
  tavrel::ByteString japanese;
  tavrel::DecodeISO2022JPWords(japanese, copy.CStr());

  tavrel::ByteString out;
  tavrel::EncodeFoldedWords(out, text, length, size > 0 ? data[0] % 100 : 72, "UTF-8", 0);
  CheckOnlyFolds(out);
  tavrel::EncodeHeaderValueByWords(out, text, length, "UTF-8");
  CheckOnlyFolds(out);
  tavrel::ByteString param;
  tavrel::EncodeHeaderParameter(param, "name", text, length, 0, "UTF-8", 0);
  CheckOnlyFolds(param);
  if (copy.IsValidUTF8()) {
    for (int32_t chunk : {0, 1, 5}) {
      tavrel::ByteString words;
      tavrel::EncodeWordsChunked(words, text, length, "UTF-8", chunk);
      CheckOnlyFolds(words);
      CheckWordsWhole(words);
    }
  }
  tavrel::ByteString address;
  tavrel::EncodeAddressHeader(address, copy.CStr(), 72, 1, "UTF-8");
  tavrel::EncodeTextHeader(address, copy.CStr(), 72, 1, "UTF-8");
  return 0;
}
