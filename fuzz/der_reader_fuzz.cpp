// BER/DER input through the tree parse (whole tree) and the indexed readers of every element.
#include <cstddef>
#include <cstdint>

#include "pki/asn1/asn1_element.h"

namespace {

// Asks for positions 0 to 7 whatever the buffer holds, so elements that are absent or of another
// type reach each reader too. Results are ignored; only the reads matter.
void ReadAll(const tavrel::DERBuffer& buffer) {
  tavrel::ByteString out;
  uint32_t u;
  int32_t s;
  int64_t l;
  int32_t bits;
  for (int32_t i = 0; i < 8; ++i) {
    buffer.GetElement(i, out);
    buffer.GetIntegerAt(i, u);
    buffer.GetSignedIntAt(i, s);
    buffer.GetInt64At(i, l);
    buffer.GetIntegerBytesAt(i, out);
    buffer.GetOidAt(i, out);
    buffer.GetBitStringAt(i, out, &bits);
  }
  buffer.ContentLengthAt(0);
  buffer.SkipHeaderAt(0);
  buffer.CountElements();
}

// Siblings are walked in a loop and only children recurse, so a long list costs no stack. The
// depth test stops the descent after level 8, counting the root's children as level 0.
void Visit(tavrel::Asn1Element* element, int depth) {
  for (; element; element = element->NextSibling()) {
    ReadAll(*element);
    if (depth < 8) Visit(element->FirstChild(), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  tavrel::Asn1Element root(data, static_cast<int32_t>(size));
  root.IsSingleElement();
  root.FirstElementLength();
  ReadAll(root);
  if (root.DecodeChildren() == 0) Visit(root.FirstChild(), 0);
  tavrel::DERBuffer stripped(data, static_cast<int32_t>(size));
  stripped.StripHeader();
  return 0;
}
