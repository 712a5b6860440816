// Asn1Element: a parsed tree of BER/DER elements. Each node holds in its own buffer the complete
// encoding of one element; its children (the elements of its content) form a singly linked
// list through the next-sibling pointer. The parent owns the first child and each child its next
// sibling; the tree is released without recursion. Nesting deeper than kMaxAsn1Depth is
// refused with 446, so hostile input cannot exhaust the stack.
#pragma once

#include <cstdint>

#include "pki/asn1/der_buffer.h"

namespace tavrel {

constexpr int32_t kMaxAsn1Depth = 64;

// One element found by the BER scan: offsets within the scanned bytes.
struct BERElement {
  uint8_t tag = 0;
  int32_t start = 0;
  int32_t contentStart = 0;
  int32_t contentEnd = 0;
  int32_t end = 0;
};

// Scans the element at offset within length bytes (definite or indefinite lengths); false when
// it is malformed, runs past length or nests deeper than kMaxAsn1Depth.
bool ScanBERElement(const uint8_t* data, int32_t length, int32_t offset, BERElement& out);

class Asn1Element : public DERBuffer {
 public:
  Asn1Element() = default;
  Asn1Element(const void* data, int32_t length) : DERBuffer(data, length) {}
  ~Asn1Element() override;
  Asn1Element(const Asn1Element&) = delete;
  Asn1Element& operator=(const Asn1Element&) = delete;

  // Reads the buffer's first element, sets the tag and rebuilds the direct children from its
  // content; with release set the own bytes are cleared once the children hold them.
  virtual int Parse(bool release = false, int32_t* totalLength = nullptr);
  // The whole tree below a constructed element; a primitive one is left alone.
  virtual int DecodeChildren(bool release = false);

  uint8_t Tag() const { return tag_; }
  int32_t ChildCount() const { return childCount_; }
  // The child at index (0 = first), or null.
  Asn1Element* GetChild(int32_t index) const;
  Asn1Element* FirstChild() const { return firstChild_; }
  Asn1Element* NextSibling() const { return nextSibling_; }
  int32_t FirstElementLength() const;
  bool IsSingleElement() const;
  bool IsConstructed() const { return (tag_ & 0x20) != 0; }

  // The content bytes of this element (its buffer's element 0).
  int GetContent(ByteString& content) const { return GetElement(0, content); }

 private:
  int DecodeChildrenAt(bool release, int32_t depth);
  void FreeChildren();

  uint8_t tag_ = 4;
  int32_t childCount_ = 0;
  Asn1Element* firstChild_ = nullptr;
  Asn1Element* nextSibling_ = nullptr;
};

}  // namespace tavrel
