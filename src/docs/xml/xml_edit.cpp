// XMLEngine in-place edits: the text of the cursor element replaced or added with every later
// offset moved, comment and instruction records, and the children of a node by name.
#include <cstring>

#include "core/text/string_list.h"
#include "docs/xml/xml_engine.h"

namespace tavrel {

namespace {

inline int32_t Round4(int32_t n) {
  return (n + 3) & ~3;
}

}  // namespace

void XMLEngine::MoveOffsets(int32_t position, int32_t difference) {
  auto move = [&](int32_t record, int32_t field) {
    const int32_t value = Field(record, field);
    if (value != 0 && value >= position) SetField(record, field, value + difference);
  };
  for (int32_t p = firstRecord_; p >= 0 && p <= records_.Length() - 8;) {
    const int32_t size = SizeAt(p);
    if (size < 8 || (size & 3)) break;
    switch (KindAt(p)) {
      case kRecordElement:
        move(p, kElemSubtreeEnd);
        move(p, kElemParent);
        move(p, kElemNamespace);
        move(p, kElemTagRecords);
        move(p, kElemText);
        break;
      case kRecordAttribute:
      case kRecordNamespace:
        move(p, 8);
        break;
      case kRecordComment:
      case kRecordInstruction:
        move(p, 8);
        move(p, 16);
        break;
      default:
        break;
    }
    p += size;
  }
  for (int32_t d = 1; d <= kXMLTableCapacity && depthTable_[d]; ++d) {
    if (depthTable_[d] >= position) depthTable_[d] += difference;
  }
  for (int32_t i = 0; i < kXMLTableCapacity && nsRecords_[i]; ++i) {
    if (nsRecords_[i] >= position) nsRecords_[i] += difference;
  }
  if (cursor_ >= position && cursor_) cursor_ += difference;
  if (root_ >= position && root_) root_ += difference;
}

int XMLEngine::SetXText(const char* text, int32_t length) {
  if (!IsElementAt(cursor_)) return 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const int32_t size = Round4(8 + length + 1);
  ByteString record;
  if (record.SetLength(size)) return SetError(200);
  uint8_t* r = record.Bytes();
  std::memset(r, 0, static_cast<size_t>(size));
  r[0] = kRecordText;
  for (int i = 0; i < 4; ++i)
    r[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
  std::memcpy(r + 8, text, static_cast<size_t>(length));

  const int32_t old = Field(cursor_, kElemText);
  if (old > 0 && KindAt(old) == kRecordText) {
    // The record changes by the difference of the rounded sizes, so all stay aligned.
    const int32_t oldSize = SizeAt(old);
    if (records_.Splice(old, oldSize, record.CStr(), size)) return SetError(200);
    MoveOffsets(old + oldSize, size - oldSize);
    return 0;
  }
  const int32_t at = Field(cursor_, kElemSubtreeEnd);
  if (at <= cursor_) return 0;  // an element still open has no end to insert at
  if (records_.Splice(at, 0, record.CStr(), size)) return SetError(200);
  MoveOffsets(at, size);
  SetField(cursor_, kElemText, at);
  return 0;
}

int XMLEngine::WriteMarkupRecord(uint8_t kind, const char* text, int32_t length, int32_t level,
                                 int32_t startIndex, int32_t endIndex) {
  if (kind != kRecordComment && kind != kRecordInstruction) return SetError(kXMLErrorBadXPath);
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const int32_t offset = records_.Length();
  const int32_t size = Round4(kElemName + length + 1);
  if (records_.SetLength(offset + size)) return SetError(200);
  uint8_t* p = records_.Bytes() + offset;
  std::memset(p, 0, static_cast<size_t>(size));
  p[0] = kind;
  SetField(offset, 4, size);
  SetField(offset, 8, offset + size);
  const int32_t parent = level >= 1 && level <= kXMLTableCapacity ? depthTable_[level] : 0;
  SetField(offset, 16, parent);
  SetField(offset, 40, startIndex);
  SetField(offset, 44, endIndex);
  std::memcpy(p + kElemName, text, static_cast<size_t>(length));
  return 0;
}

int XMLEngine::FindChildrenByName(int32_t node, const char* name, StringList& out) {
  if (node == 0) node = root_;
  for (int32_t child = FirstChildOf(node); child; child = NextSiblingOf(child)) {
    if (std::strcmp(NameOf(child), name) == 0) {
      if (int r = out.AppendInt(child)) return r;
    }
  }
  return 0;
}

}  // namespace tavrel
