// The page the redirect server answers the browser with once the authorization has ended:
// a heading, a message, optional product and company images with their links and optional
// help and license links. The texts go in as they are: the host writes them as HTML.
#pragma once

#include "core/text/byte_string.h"

namespace tavrel {

struct ResultPageTexts {
  const char* heading = "";
  const char* message = "";
  const char* productURL = "";
  const char* productImage = "";  // the image element, empty for none
  const char* companyURL = "";
  const char* companyImage = "";  // the image element, empty for none
  const char* helpURL = "";
  const char* licenseURL = "";
};

int BuildResultPage(const ResultPageTexts& texts, ByteString& out);

// The image element of an http or https source; 1 when the source is not such a URL (the
// caller reads it as a file).
int BuildImageURLElement(const char* source, ByteString& out);
// The image element of a file's bytes: SVG text inline, anything else as a base64 PNG data URL.
int BuildImageDataElement(const ByteString& content, bool svg, ByteString& out);

}  // namespace tavrel
