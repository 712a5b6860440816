#include "docs/mime/mime_part.h"

#include "core/file_names.h"

namespace tavrel {

const char* TransferEncodingLine(int32_t code) {
  static constexpr const char* kLines[] = {"7bit\r\n",   "quoted-printable\r\n", "base64\r\n",
                                           "8bit\r\n",   "binary\r\n",           "uuencode\r\n",
                                           "unknown\r\n"};
  return code >= 0 && code <= 6 ? kLines[code] : kLines[kEncodingUnknown];
}

MIMEPart::~MIMEPart() {
  if (!DecodedFile.IsEmpty()) DeleteFileNamed(DecodedFile.CStr(), DecodedFileCodePage);
}

}  // namespace tavrel
