// The document encoding of the XML engine: an id with a companion unknown-encoding flag.
#pragma once

#include <cstdint>

namespace tavrel {

enum DocumentEncodingId : int32_t {
  kDocumentASCII = 0,
  kDocumentUTF8 = 1,
  kDocumentUTF16LE = 2,
  kDocumentUTF16BE = 3,
  kDocumentUTF32LE = 4,
  kDocumentUTF32BE = 5,
};

struct DocumentEncoding {
  int32_t id = kDocumentASCII;
  bool unknown = false;  // the declared name was none of the known ones
};

// "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE" for ids 1 to 5, "ASCII" otherwise.
const char* DocumentEncodingName(const DocumentEncoding& encoding);

// Sets the id from a declared name (case-insensitive). "UTF-16" and "UTF-32" keep a byte order
// already found from a byte-order mark; any other name sets id 0 and the unknown flag. Always 0.
int SetDocumentEncoding(DocumentEncoding& encoding, const char* name);

}  // namespace tavrel
