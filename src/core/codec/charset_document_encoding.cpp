/*
 * Translates between encoding ids and declared names through one table indexed by id. Setting
 * first tries the exact names, then the two without a byte order, which depend on the id already
 * stored, so byte-order mark detection has to run before it.
 */
#include "core/codec/charset_document_encoding.h"

namespace tavrel {
namespace {

// The order has to follow DocumentEncodingId.
constexpr const char* kNames[] = {"ASCII", "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

const char* DocumentEncodingName(const DocumentEncoding& encoding) {
  return encoding.id >= kDocumentUTF8 && encoding.id <= kDocumentUTF32BE ? kNames[encoding.id]
                                                                         : kNames[0];
}

int SetDocumentEncoding(DocumentEncoding& encoding, const char* name) {
  encoding.unknown = false;
  // Null matches no name and ends as unknown. So does "ASCII", since the loop starts at id 1.
  if (!name) name = "";
  for (int32_t id = kDocumentUTF8; id <= kDocumentUTF32BE; ++id) {
    if (SameName(name, kNames[id])) {
      encoding.id = id;
      return 0;
    }
  }
  if (SameName(name, "UTF-16") &&
      (encoding.id == kDocumentUTF16LE || encoding.id == kDocumentUTF16BE))
    return 0;
  if (SameName(name, "UTF-32") &&
      (encoding.id == kDocumentUTF32LE || encoding.id == kDocumentUTF32BE))
    return 0;
  encoding.id = kDocumentASCII;
  encoding.unknown = true;
  return 0;
}

}  // namespace tavrel
