#include "pki/asn1/asn1_element.h"

#include "core/text/ptr_array_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/der_tlv.h"

namespace tavrel {

namespace {

// tooLong (when given) tells a definite element that is well formed but ends beyond length.
bool ScanAt(const uint8_t* data, int32_t length, int32_t offset, BERElement& out, int32_t depth,
            bool* tooLong = nullptr) {
  if (depth > kMaxAsn1Depth || offset < 0 || offset + 2 > length) return false;
  out.start = offset;
  if (data[offset] == 0 && data[offset + 1] == 0) {
    out.tag = 0;
    out.contentStart = out.contentEnd = out.end = offset + 2;
    return true;
  }
  uint8_t tag = data[offset];
  if ((tag & 0x1F) == 0x1F) return false;
  out.tag = tag;
  int32_t p = offset + 1;
  uint8_t first = data[p++];
  if (first == 0x80) {
    out.contentStart = p;
    if (tag & 0x20) {
      while (true) {
        if (p + 2 > length) return false;
        if (data[p] == 0 && data[p + 1] == 0) {
          out.contentEnd = p;
          out.end = p + 2;
          return true;
        }
        BERElement inner;
        if (!ScanAt(data, length, p, inner, depth + 1)) return false;
        p = inner.end;
      }
    }
    for (; p + 1 < length; ++p) {
      bool a = data[p] == 0 || data[p] == 0x20;
      bool b = data[p + 1] == 0 || data[p + 1] == 0x20;
      if (a && b) {
        out.contentEnd = p;
        out.end = p + 2;
        return true;
      }
    }
    return false;
  }
  int64_t contentLength = first;
  if (first > 0x80) {
    int32_t count = first & 0x7F;
    if (count > 4 || p + count > length) return false;
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i) value = (value << 8) | data[p++];
    if (value > 0x7FFFFFFFu) return false;
    contentLength = value;
  }
  if (contentLength > int64_t{length} - p) {
    if (tooLong) *tooLong = true;
    return false;
  }
  out.contentStart = p;
  out.contentEnd = out.end = p + static_cast<int32_t>(contentLength);
  return true;
}

}  // namespace

bool ScanBERElement(const uint8_t* data, int32_t length, int32_t offset, BERElement& out) {
  return data && ScanAt(data, length, offset, out, 0);
}

Asn1Element::~Asn1Element() {
  FreeChildren();
}

void Asn1Element::FreeChildren() {
  // Every pending node's links are taken before it is destroyed, so no destructor recurses.
  Asn1Element* pending = firstChild_;
  firstChild_ = nullptr;
  childCount_ = 0;
  while (pending) {
    Asn1Element* node = pending;
    pending = node->nextSibling_;
    node->nextSibling_ = nullptr;
    if (node->firstChild_) {
      Asn1Element* last = node->firstChild_;
      while (last->nextSibling_) last = last->nextSibling_;
      last->nextSibling_ = pending;
      pending = node->firstChild_;
      node->firstChild_ = nullptr;
    }
    DestroyElement<Asn1Element, Deletion::kDestroyThenFree>(node);
  }
}

int Asn1Element::Parse(bool release, int32_t* totalLength) {
  const uint8_t* data = Bytes();
  int32_t length = Length();
  BERElement element;
  if (!ScanBERElement(data, length, 0, element)) return kAsn1NotFound;
  tag_ = element.tag;
  if (totalLength) *totalLength = element.end;
  FreeChildren();
  if (element.contentEnd == element.contentStart) return 0;
  BERElement child;
  bool tooLong = false;
  if (!ScanAt(data, element.contentEnd, element.contentStart, child, 0, &tooLong)) {
    return tooLong ? 0 : kAsn1NotFound;
  }
  if (child.end == child.start) return 0;
  Asn1Element** link = &firstChild_;
  int32_t offset = element.contentStart;
  while (offset < element.contentEnd) {
    if (offset != element.contentStart &&
        (!ScanBERElement(data, element.contentEnd, offset, child) || child.end == child.start)) {
      return kAsn1Malformed;
    }
    Asn1Element* node = HeapNew<Asn1Element>();
    if (!node || node->Assign(data + child.start, child.end - child.start) != 0) {
      DestroyElement<Asn1Element, Deletion::kDestroyThenFree>(node);
      FreeChildren();
      return kAsn1Malformed;
    }
    node->tag_ = child.tag;
    *link = node;
    link = &node->nextSibling_;
    ++childCount_;
    offset = child.end;
  }
  if (release) Clear();
  return 0;
}

int Asn1Element::DecodeChildren(bool release) {
  return DecodeChildrenAt(release, 0);
}

int Asn1Element::DecodeChildrenAt(bool release, int32_t depth) {
  if (IsEmpty() || !(CharAt(0) & 0x20)) return 0;
  if (depth > kMaxAsn1Depth) return kAsn1Malformed;
  int result = Parse(release);
  if (result) return result;
  for (Asn1Element* child = firstChild_; child; child = child->nextSibling_) {
    result = child->DecodeChildrenAt(release, depth + 1);
    if (result) return result;
  }
  return 0;
}

Asn1Element* Asn1Element::GetChild(int32_t index) const {
  if (index < 0 || index >= childCount_) return nullptr;
  Asn1Element* child = firstChild_;
  while (child && index-- > 0) child = child->nextSibling_;
  return child;
}

int32_t Asn1Element::FirstElementLength() const {
  return DERElementLength(Bytes(), Length());
}

bool Asn1Element::IsSingleElement() const {
  BERElement element;
  return ScanBERElement(Bytes(), Length(), 0, element) && element.end == Length();
}

}  // namespace tavrel
