// File extensions to content types: the attachment table that labels and encodes files attached
// to a message, and the larger process-wide extension map (MIMETypes) used to label uploads.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

// One row of the attachment table: class 1 is text (quoted-printable), 2 binary (base64); the
// class is also the part's transfer encoding code.
struct AttachmentType {
  const char* Extension;
  int32_t Class;
  const char* ContentType;
};

// The row of an extension (without dot, any case), or null.
const AttachmentType* FindAttachmentType(const char* extension);

// The content type of an extension (one leading "." ignored): the table's, or
// "application/binary"; null for a null or empty extension.
const char* ContentTypeForExtension(const char* extension);

// For a file name with a known extension: its content type and "quoted-printable" or "base64";
// the outputs stay as they were otherwise. 0 or 200.
int TransferEncodingForFile(const char* fileName, ByteString& contentType, ByteString& encoding);

class MIMETypes {
 public:
  static constexpr int32_t kCount = 287;
  // Builds the two lists once per process; 0 or 200.
  static int Init();
  // The type of the file's extension (lower case, from its last "."), or fallback ("text/plain"
  // when null) when the extension is not listed.
  static const char* Lookup(const char* fileName, const char* fallback);
  static const StringList& Extensions();
  static const StringList& ContentTypes();
};

}  // namespace tavrel
