// XMLEngine record store: the tree as records in one growing byte buffer, linked by byte
// offsets; the cursor moves and the accessors of the selected element. Every read of a field
// checks that it lies inside the buffer, so a store loaded from a file cannot lead a walk
// outside it.
#include <cstring>

#include "docs/xml/xml_engine.h"

namespace tavrel {

namespace {

// Builds and reads a tree of records in records_, linked by byte offsets that stay valid when the
// buffer moves as it grows. An element record is followed by its attribute records, then its
// children's records, and finally its text record, written when it closes; the walks rely on this
// order. depthTable_ holds the open elements during parsing, and cursor_ is the selected element
// that moves change and accessors read. Record sizes are multiples of 4, and offset 0 stands for
// no element.
inline int32_t Round4(int32_t n) {
  return (n + 3) & ~3;
}

// Writing byte by byte gives the same store on any host and needs no aligned address.
inline void PutLE(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline int32_t GetLE(const uint8_t* p) {
  // The top byte is widened to unsigned before its shift, so a stored -1 (four FF bytes) comes
  // back as -1 without shifting into the sign bit of an int.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

int32_t XMLEngine::Field(int32_t record, int32_t field) const {
  // The test subtracts from the length because record + field could overflow. In a store of 40
  // bytes, field 8 can be read up to record 28. A result of 0 can thus mean either a stored zero
  // or a place outside the buffer.
  if (record < 0 || field < 0 || record > records_.Length() - 4 - field) return 0;
  return GetLE(records_.Bytes() + record + field);
}

void XMLEngine::SetField(int32_t record, int32_t field, int32_t value) {
  if (record < 0 || field < 0 || record > records_.Length() - 4 - field) return;
  PutLE(records_.Bytes() + record + field, value);
}

uint8_t XMLEngine::KindAt(int32_t record) const {
  if (record < 0 || record >= records_.Length()) return 0;
  return records_.Bytes()[record];
}

int32_t XMLEngine::SizeAt(int32_t record) const {
  // Every record kind keeps its size at offset 4, so kElemSize has to agree with this.
  return Field(record, 4);
}

bool XMLEngine::IsElementAt(int32_t record) const {
  // Asks for a positive, aligned offset with room for the fixed fields and at least one byte of
  // name. The walks use it as their gate before they trust an offset as an element.
  return record > 0 && (record & 3) == 0 && record <= records_.Length() - kElemName - 1 &&
         KindAt(record) == kRecordElement;
}

const char* XMLEngine::NameOf(int32_t record) const {
  if (!IsElementAt(record)) return kEmptyText;
  // Points into records_, so the text must be used or copied before another record is appended.
  return records_.CStr() + record + kElemName;
}

// ---------------------------------------------------------------- storing

int XMLEngine::AppendNamespaceRecord(const ByteString& prefix, const ByteString& name,
                                     int32_t* at) {
  const int32_t offset = records_.Length();
  // Twelve fixed bytes, then prefix and name, each with a terminator. Prefix "ab" and name "urn:x"
  // need 12 + 3 + 6 = 21 bytes, rounded to 24.
  const int32_t size = Round4(12 + prefix.Length() + 1 + name.Length() + 1);
  if (records_.SetLength(offset + size)) return 200;
  // Taken after SetLength, which may move the storage.
  uint8_t* p = records_.Bytes() + offset;
  std::memset(p, 0, static_cast<size_t>(size));
  p[0] = kRecordNamespace;
  PutLE(p + 4, size);
  std::memcpy(p + 12, prefix.CStr(), static_cast<size_t>(prefix.Length()));
  std::memcpy(p + 12 + prefix.Length() + 1, name.CStr(), static_cast<size_t>(name.Length()));
  *at = offset;
  return 0;
}

// Appends the record of a start tag and makes it the innermost open element. Its attribute records
// must be appended directly afterwards, exactly as many as the count given here, since readers
// find them by stepping on from this record.
int XMLEngine::AppendElementRecord(const char* local, int32_t nsRecord, bool emptyTag,
                                   int32_t attributes) {
  const int32_t offset = records_.Length();
  const int32_t nameLength = static_cast<int32_t>(std::strlen(local));
  const int32_t size = Round4(kElemName + nameLength + 1);
  if (records_.SetLength(offset + size)) return 200;
  uint8_t* p = records_.Bytes() + offset;
  // The zeros terminate the name and also mean "not yet known" for the text, the tag end and the
  // subtree end, which CloseElementRecord fills in.
  std::memset(p, 0, static_cast<size_t>(size));
  p[0] = kRecordElement;
  PutLE(p + kElemSize, size);
  // -1 tells an empty tag from an element with both tags and no children, which has 0.
  PutLE(p + kElemChildCount, emptyTag ? -1 : 0);
  // Read before depth_ grows below, so this entry is still the enclosing element.
  PutLE(p + kElemParent, depth_ > 0 ? depthTable_[depth_] : 0);
  PutLE(p + kElemNamespace, nsRecord);
  PutLE(p + kElemNamespaceCount, namespaces_.Count());
  PutLE(p + kElemTagRecords, tagRecords_);
  PutLE(p + kElemAttributeCount, attributes);
  // Counted from the start of the whole input, including the bytes already dropped from input_;
  // GetXSubTree subtracts dropped_ again.
  PutLE(p + kElemTagStart, static_cast<int32_t>(dropped_ + tagStart_));
  PutLE(p + kElemContentStart, contentStart_);
  std::memcpy(p + kElemName, local, static_cast<size_t>(nameLength));
  if (depth_ == 0) {
    ++topLevel_;
    // The first top-level element stays the root when more of them follow.
    if (root_ == 0) root_ = offset;
  }
  depthTable_[++depth_] = offset;
  return 0;
}

int XMLEngine::AppendAttributeRecord(const char* local, int32_t localLength,
                                     const ByteString& value, int32_t nsRecord) {
  const int32_t offset = records_.Length();
  // For id="7" this is 12 + 2 + 1 + 1 + 1 = 17 bytes, rounded to 20. The value starts right after
  // the terminator of the name, where GetXAttrValue looks for it.
  const int32_t size = Round4(12 + localLength + 1 + value.Length() + 1);
  if (records_.SetLength(offset + size)) return 200;
  uint8_t* p = records_.Bytes() + offset;
  std::memset(p, 0, static_cast<size_t>(size));
  p[0] = kRecordAttribute;
  PutLE(p + 4, size);
  PutLE(p + 8, nsRecord);
  std::memcpy(p + 12, local, static_cast<size_t>(localLength));
  std::memcpy(p + 12 + localLength + 1, value.CStr(), static_cast<size_t>(value.Length()));
  return 0;
}

// Completes the innermost open element: stores its text, fills in the ends, counts it in its
// parent, pops it and selects it.
int XMLEngine::CloseElementRecord(const char* text, int32_t textLength, int32_t tagEnd,
                                  int32_t endTagStart) {
  const int32_t element = depthTable_[depth_];
  // Empty text gets no record, and kElemText stays 0, which GetXText answers with an empty text.
  if (textLength > 0) {
    const int32_t offset = records_.Length();
    const int32_t size = Round4(8 + textLength + 1);
    if (records_.SetLength(offset + size)) return 200;
    uint8_t* p = records_.Bytes() + offset;
    std::memset(p, 0, static_cast<size_t>(size));
    p[0] = kRecordText;
    PutLE(p + 4, size);
    std::memcpy(p + 8, text, static_cast<size_t>(textLength));
    SetField(element, kElemText, offset);
  }
  // Set after the text record is appended, so the subtree includes it and NextSiblingOf lands
  // behind it.
  SetField(element, kElemSubtreeEnd, records_.Length());
  SetField(element, kElemTagEnd, tagEnd);
  SetField(element, kElemContentEnd, endTagStart);
  const int32_t parent = Field(element, kElemParent);
  // A child is counted when it closes, so one that is still open is not in the count yet.
  if (parent) SetField(parent, kElemChildCount, Field(parent, kElemChildCount) + 1);
  depthTable_[depth_--] = element;
  cursor_ = element;
  return 0;
}

// ---------------------------------------------------------------- walking

// Passes over the records between elements (namespace, comment and instruction records).
int32_t XMLEngine::SkipNamespaces(int32_t record) const {
  while (record > 0 && record <= records_.Length() - 8) {
    const uint8_t kind = KindAt(record);
    if (kind != kRecordNamespace && kind != kRecordComment && kind != kRecordInstruction) break;
    const int32_t size = SizeAt(record);
    // A size below 8 could keep the loop in place, and one beyond the buffer would lead outside
    // it; both end the walk with 0.
    if (size < 8 || (size & 3) || size > records_.Length() - record) return 0;
    record += size;
  }
  return record;
}

int32_t XMLEngine::FirstChildOf(int32_t element) const {
  if (!IsElementAt(element)) return 0;
  int32_t p = element + SizeAt(element);
  const int32_t attributes = Field(element, kElemAttributeCount);
  // The attribute records lie between the element and its first child, so they are passed one by
  // one, each checked for kind and size.
  for (int32_t i = 0; i < attributes; ++i) {
    if (KindAt(p) != kRecordAttribute) return 0;
    const int32_t size = SizeAt(p);
    if (size < 12 || (size & 3) || size > records_.Length() - p) return 0;
    p += size;
  }
  p = SkipNamespaces(p);
  // The next element in the store need not be a child. In <a><b/><c/></a> the record after b is c,
  // whose parent is a, so b has no child.
  if (!IsElementAt(p) || Field(p, kElemParent) != element) return 0;
  return p;
}

int32_t XMLEngine::NextSiblingOf(int32_t element) const {
  if (!IsElementAt(element)) return 0;
  const int32_t end = Field(element, kElemSubtreeEnd);
  // An element still open has the end 0 and therefore no next sibling. Requiring a larger offset
  // also keeps a sibling walk moving forward, so it must come to an end.
  if (end <= element) return 0;
  const int32_t p = SkipNamespaces(end);
  // Behind a last child comes its parent's text record or an element with another parent, and both
  // give 0. Top-level elements share the parent 0 and so count as siblings.
  if (!IsElementAt(p) || Field(p, kElemParent) != Field(element, kElemParent)) return 0;
  return p;
}

int32_t XMLEngine::ChildCountOf(int32_t element) const {
  return Field(element, kElemChildCount);
}

int XMLEngine::QualifiedNameOf(int32_t record, ByteString& out) const {
  out.SetLength(0);
  if (!IsElementAt(record)) return 0;
  const int32_t ns = Field(record, kElemNamespace);
  if (ns > 0 && ns <= records_.Length() - 13 && KindAt(ns) == kRecordNamespace) {
    const char* prefix = records_.CStr() + ns + 12;
    // An empty prefix belongs to a default namespace, and the name then gets no colon.
    if (*prefix) {
      out.AppendCStr(prefix);
      out.AppendByte(':');
    }
  }
  return out.AppendCStr(NameOf(record));
}

// Accepts the qualified or the local name, so "item" finds a:item as well as item. Folding covers
// the ASCII letters, and other bytes must be equal.
bool XMLEngine::NameMatches(int32_t record, const char* name, int32_t length,
                            bool caseSensitive) const {
  ByteString qname;
  QualifiedNameOf(record, qname);
  const char* local = NameOf(record);
  const int32_t localLength = static_cast<int32_t>(std::strlen(local));
  auto same = [&](const char* text, int32_t textLength) {
    if (textLength != length) return false;
    for (int32_t i = 0; i < length; ++i) {
      char a = text[i], b = name[i];
      if (!caseSensitive) {
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      }
      if (a != b) return false;
    }
    return true;
  };
  return same(qname.CStr(), qname.Length()) || same(local, localLength);
}

// ---------------------------------------------------------------- moves

int XMLEngine::SelectRecord(int32_t offset) {
  if (offset == 0) {
    cursor_ = root_;
    return 0;
  }
  if (!IsElementAt(offset)) return SetError(kXMLErrorBadXPath);
  cursor_ = offset;
  return 0;
}

int XMLEngine::SelectParent() {
  if (cursor_ == 0 || cursor_ == root_) return SetError(kXMLErrorNoSuchChild);
  const int32_t parent = Field(cursor_, kElemParent);
  // A top-level element after the first has no parent record, so the move goes to the root.
  cursor_ = IsElementAt(parent) ? parent : root_;
  return 0;
}

int XMLEngine::SelectNthChild(int32_t n, bool strict) {
  if (n < 1) return SetError(kXMLErrorBadXPath);
  // In strict mode the stored count decides first, so a child that is still open cannot be reached
  // by its position.
  if (strict && n > ChildCountOf(cursor_)) return SetError(kXMLErrorBadXPath);
  int32_t child = FirstChildOf(cursor_);
  for (int32_t i = 1; i < n && child; ++i) child = NextSiblingOf(child);
  if (!child || Field(child, kElemParent) != cursor_) return SetError(kXMLErrorBadXPath);
  cursor_ = child;
  return 0;
}

int XMLEngine::SelectNextSibling() {
  const int32_t next = NextSiblingOf(cursor_);
  if (!next) return SetError(kXMLErrorBadXPath);
  cursor_ = next;
  return 0;
}

// Selects a child by name. Without an attribute the n-th match is taken; with one, the first match
// that carries it is taken and n plays no part. If nothing fits, the cursor stays where it was.
int XMLEngine::SelectChild(const char* name, int32_t nameLength, int32_t n, const char* attrName,
                           int32_t attrNameLength, const char* attrValue, int32_t attrValueLength,
                           bool caseSensitive) {
  int32_t matched = 0;
  for (int32_t child = FirstChildOf(cursor_); child; child = NextSiblingOf(child)) {
    // The namespace name followed directly by the local name selects at once.
    const int32_t ns = Field(child, kElemNamespace);
    if (ns > 0 && KindAt(ns) == kRecordNamespace && ns <= records_.Length() - 13) {
      ByteString full;
      const char* prefix = records_.CStr() + ns + 12;
      // The search for the terminator is limited to the buffer, since a loaded store may lack one.
      const size_t prefixLength = strnlen(prefix, static_cast<size_t>(records_.Length() - ns - 12));
      const int32_t uriAt = ns + 12 + static_cast<int32_t>(prefixLength) + 1;
      if (uriAt < records_.Length()) {
        full.AppendCStr(records_.CStr() + uriAt);
        full.AppendCStr(NameOf(child));
        if (full.Length() > 0 && full.EqualsBytes(name, nameLength) && !attrName) {
          cursor_ = child;
          return 0;
        }
      }
    }
    if (!NameMatches(child, name, nameLength, caseSensitive)) continue;
    if (!attrName) {
      // With n = 2 the first match only raises the counter and the second is selected.
      if (++matched == n) {
        cursor_ = child;
        return 0;
      }
      continue;
    }
    int32_t p = child + SizeAt(child);
    const int32_t count = Field(child, kElemAttributeCount);
    for (int32_t i = 0; i < count && KindAt(p) == kRecordAttribute; ++i) {
      const int32_t size = SizeAt(p);
      if (size < 12 || p > records_.Length() - size) break;
      const char* an = records_.CStr() + p + 12;
      const int32_t anLength = static_cast<int32_t>(strnlen(an, static_cast<size_t>(size - 12)));
      const char* av = an + anLength + 1;
      // If the name fills the record to its end there is no room for a value, and its length is 0.
      // In a 20-byte record with the name "id" the value may span up to 5 bytes.
      const int32_t avLength =
          anLength + 1 < size - 12
              ? static_cast<int32_t>(strnlen(av, static_cast<size_t>(size - 13 - anLength)))
              : 0;
      // Attribute names and values are compared in exact case whatever caseSensitive says. A null
      // attrValue asks only that the attribute exists.
      if (anLength == attrNameLength && std::memcmp(an, attrName, attrNameLength) == 0 &&
          (!attrValue ||
           (avLength == attrValueLength && std::memcmp(av, attrValue, attrValueLength) == 0))) {
        cursor_ = child;
        return 0;
      }
      p += size;
    }
  }
  return SetError(kXMLErrorNoSuchChild);
}

int XMLEngine::SelectLastUnclosed() {
  // Goes from the innermost level outwards; a tag end of 0 marks an element whose end has not been
  // seen.
  for (int32_t d = depth_; d >= 1; --d) {
    if (IsElementAt(depthTable_[d]) && Field(depthTable_[d], kElemTagEnd) == 0) {
      cursor_ = depthTable_[d];
      return 0;
    }
  }
  return SetError(kXMLErrorNoSuchChild);
}

// ---------------------------------------------------------------- accessors

const char* XMLEngine::GetXElement() const {
  return NameOf(cursor_);
}

int XMLEngine::GetXQualifiedName(ByteString& out) const {
  return QualifiedNameOf(cursor_, out);
}

const char* XMLEngine::GetXPrefix() const {
  if (!IsElementAt(cursor_)) return kEmptyText;
  const int32_t ns = Field(cursor_, kElemNamespace);
  if (ns <= 0 || KindAt(ns) != kRecordNamespace || ns > records_.Length() - 13) return kEmptyText;
  return records_.CStr() + ns + 12;
}

const char* XMLEngine::GetXNamespace() const {
  if (!IsElementAt(cursor_)) return kEmptyText;
  const int32_t ns = Field(cursor_, kElemNamespace);
  // One byte more than GetXPrefix asks for, because the terminators of both prefix and name have
  // to fit.
  if (ns <= 0 || KindAt(ns) != kRecordNamespace || ns > records_.Length() - 14) return kEmptyText;
  const char* prefix = records_.CStr() + ns + 12;
  const int32_t at = ns + 12 + static_cast<int32_t>(std::strlen(prefix)) + 1;
  return at < records_.Length() ? records_.CStr() + at : kEmptyText;
}

const char* XMLEngine::GetXText() const {
  if (!IsElementAt(cursor_)) return kEmptyText;
  const int32_t text = Field(cursor_, kElemText);
  if (text <= 0 || KindAt(text) != kRecordText || text > records_.Length() - 9) return kEmptyText;
  return records_.CStr() + text + 8;
}

int32_t XMLEngine::GetXChildCount() const {
  return IsElementAt(cursor_) ? Field(cursor_, kElemChildCount) : 0;
}

int32_t XMLEngine::GetXAttrCount() const {
  // During the start element event the attributes come from the parser's own list, not from the
  // record under the cursor. The name and value accessors make the same choice, so an index suits
  // all three.
  if (inStartElementEvent_) return attributes_.Count();
  return IsElementAt(cursor_) ? Field(cursor_, kElemAttributeCount) : 0;
}

const char* XMLEngine::GetXAttrName(int32_t index) const {
  if (inStartElementEvent_) {
    const ByteString* name = attributes_.NameAt(index);
    if (!name) return nullptr;
    const int32_t colon = StrictXML ? name->FindChar(':', 0) : -1;
    // Under StrictXML the prefix is cut off: "a:id" has its colon at 1 and gives "id". With -1 the
    // whole name is returned.
    return name->CStr() + colon + 1;
  }
  if (!IsElementAt(cursor_) || index < 0 || index >= Field(cursor_, kElemAttributeCount)) {
    return nullptr;
  }
  int32_t p = cursor_ + SizeAt(cursor_);
  for (int32_t i = 0; i < index; ++i) p += SizeAt(p);
  return KindAt(p) == kRecordAttribute ? records_.CStr() + p + 12 : nullptr;
}

const char* XMLEngine::GetXAttrValue(int32_t index) const {
  if (inStartElementEvent_) {
    const ByteString* value = attributes_.ValueAt(index);
    return value ? value->CStr() : nullptr;
  }
  const char* name = GetXAttrName(index);
  return name ? name + std::strlen(name) + 1 : nullptr;
}

int XMLEngine::GetXSubTree(ByteString& out) const {
  out.SetLength(0);
  if (!IsElementAt(cursor_)) return 0;
  // The stored positions count from the start of the input. With 480 bytes dropped, an element
  // from 500 to 560 lies at 20 to 80 in input_. If its start has been dropped already, or it is
  // still open, the result is empty and the call still succeeds.
  const int64_t from = Field(cursor_, kElemTagStart) - dropped_;
  const int64_t to = Field(cursor_, kElemTagEnd) - dropped_;
  if (from < 0 || to <= from || to > input_.Length()) return 0;
  return out.Assign(input_.CStr() + from, static_cast<int32_t>(to - from));
}

int XMLEngine::GetXContents(ByteString& out) const {
  out.SetLength(0);
  // An open element has no content end yet, so it gives an empty result.
  if (!IsElementAt(cursor_) || Field(cursor_, kElemTagEnd) == 0) return 0;
  const int64_t from = Field(cursor_, kElemContentStart) - dropped_;
  const int64_t to = Field(cursor_, kElemContentEnd) - dropped_;
  if (from < 0 || to <= from || to > input_.Length()) return 0;
  return out.Assign(input_.CStr() + from, static_cast<int32_t>(to - from));
}

// ---------------------------------------------------------------- handles

XMLNodeHandle XMLEngine::Handle() {
  // A handle holds offsets, not addresses, so appending further records does not disturb it.
  XMLNodeHandle h;
  h.engine = this;
  h.cursor = cursor_;
  h.tagRecords = tagRecords_;
  return h;
}

// Moves the engine itself: handles of one engine share its single cursor. A cursor of 0 is
// accepted as "nothing selected", and path_ is not rebuilt here.
int XMLEngine::RestoreHandle(const XMLNodeHandle& handle) {
  if (handle.cursor != 0 && !IsElementAt(handle.cursor)) return SetError(kXMLErrorBadXPath);
  cursor_ = handle.cursor;
  tagRecords_ = handle.tagRecords;
  return 0;
}

int XMLEngine::GetNameAt(const XMLNodeHandle& handle, ByteString& out) {
  // The engine stays at the handle's element afterwards.
  if (int r = RestoreHandle(handle)) return r;
  return GetXQualifiedName(out);
}

// Follows plain child names from the handle's element, taking the first match for each in exact
// case. A leading "/" does not go back to the root, and brackets have no meaning here. On failure
// the engine's cursor stays at the last element reached and out is left untouched.
int XMLSelectByPath(const XMLNodeHandle& handle, const char* path, XMLNodeHandle* out) {
  XMLEngine* engine = handle.engine;
  if (!engine) return kXMLErrorNoTree;
  if (int r = engine->RestoreHandle(handle)) return r;
  const char* p = path;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '/');
    const int32_t length =
        end ? static_cast<int32_t>(end - p) : static_cast<int32_t>(std::strlen(p));
    if (int r = engine->SelectChild(p, length, 1, nullptr, 0, nullptr, 0, true)) return r;
    p += length;
  }
  if (out) *out = engine->Handle();
  return 0;
}

}  // namespace tavrel
