// XMLEngine: what the scanner hands on: text runs, attributes and namespace declarations,
// start and end tags with their names resolved.
#include <cstring>

#include "docs/xml/xml_engine.h"

namespace tavrel {

namespace {

constexpr const char kXMLNamespace[] = "http://www.w3.org/XML/1998/namespace";
constexpr const char kTooManyAttributes[] = "Out of memory: a tag has more than 256 attributes.";
// With StrictXML on, a full table of open elements is reported with this text; a lenient parse
// that builds a tree gets kTooDeep for the same table.
constexpr const char kTooManyOpen[] = "Out of memory: more than 256 open elements.";
constexpr const char kTooManyNamespaces[] =
    "Out of memory: more than 256 namespace declarations in scope.";
constexpr const char kTooDeep[] = "Out of memory: elements nested deeper than 256 levels.";

// Form feed (12) counts as white space here, as in XMLEngine::SkipWhite, although XML itself does
// not list it.
inline bool IsWhite(uint8_t b) {
  return b == ' ' || b == '\n' || b == '\r' || b == '\t' || b == 12;
}

// FindAny3 looks for three bytes, so the colon fills all three places. A result at or past the
// length means there is none, which becomes -1.
int32_t FindColon(const ByteString& name) {
  const int32_t at = xmlscan::FindAny3(name.Bytes(), 0, name.Length(), ':', ':', ':');
  return at < name.Length() ? at : -1;
}

bool AllWhite(const char* data, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (!IsWhite(static_cast<uint8_t>(data[i]))) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- text

int XMLEngine::EmitText(const char* data, int32_t length) {
  if (length <= 0) return 0;
  int r = 0;
  // The test needs BuildDOM because a lenient parse without a tree never fills open_, so a count
  // of 0 would not mean "outside the root" there.
  if (BuildDOM && open_.Count() == 0) {
    // White space around the root is not text of the document.
    if (AllWhite(data, length)) {
      r = Events ? Events->IgnorableWhitespace(data, length) : 0;
      return r ? SetError(r) : 0;
    }
  }
  // The handler gets the text before the check for text outside the root, so it also sees text
  // that is then refused.
  if (Events && (r = Events->Characters(data, length))) return SetError(r);
  if (!BuildDOM) return 0;
  if (open_.Count() == 0) {
    // Even when such text is allowed it is only reported, since no open element could own it in
    // the tree.
    return (PrefixFlags & kAllowTextOutsideRoot) ? 0 : SetError(kXMLErrorTextOutsideRoot);
  }
  return AppendOpenText(data, length) ? SetError(200) : 0;
}

// All open elements share openText_ as a stack. If the outer element holds "ab", an inner one
// starts at 2 and "xyz" raises textTop_ to 5; its end tag puts textTop_ back to 2, and a following
// "c" overwrites the "x", so the outer text reads "abc".
int XMLEngine::AppendOpenText(const char* data, int32_t length) {
  if (length <= 0) return 0;
  // Written as a subtraction because textTop_ + length could overflow before it was compared.
  if (length > INT32_MAX - textTop_) return 200;
  const int32_t top = textTop_ + length;
  // The string only grows: its length is the high-water mark of the stack.
  if (top > openText_.Length() && openText_.SetData(top, nullptr)) return 200;
  std::memcpy(openText_.Data() + textTop_, data, static_cast<size_t>(length));
  textTop_ = top;
  return 0;
}

// Hands on the run from textStart_ to textEnd_, so the caller must set textEnd_ first, as
// CheckEndState does. An empty run does nothing.
int XMLEngine::FlushText(XMLFlushMode mode) {
  const int32_t start = textStart_;
  const int32_t end = textEnd_;
  if (end <= start) return 0;
  const char* base = input_.CStr();
  int32_t textEnd = end;
  // Before a tag, "hi  " is split into the characters "hi" and two ignorable blanks, unless
  // PreserveWhitespace keeps it whole. At a line feed the run is trimmed under either setting, and
  // kFlushText never trims.
  if (mode == kFlushAtLineFeed || (mode == kFlushBeforeTag && !PreserveWhitespace)) {
    while (textEnd > start && IsWhite(static_cast<uint8_t>(base[textEnd - 1]))) --textEnd;
  }
  int r = 0;
  switch (mode) {
    case kFlushWhitespace:
      textStart_ = end;
      // The white space is kept as well as reported, because EndElement may find that it was the
      // element's whole content.
      if (whiteOnly_ && whiteRun_.Append(base + start, end - start)) return SetError(200);
      if (Events && (r = Events->IgnorableWhitespace(base + start, end - start))) {
        return SetError(r);
      }
      return 0;
    case kFlushAtLineFeed:
      // The white space after the last text byte joins the next run.
      if (textEnd > start) {
        textStart_ = textEnd;
        return EmitText(base + start, textEnd - start);
      }
      return 0;
    default:
      textStart_ = end;
      if ((r = EmitText(base + start, textEnd - start))) return r;
      if (textEnd < end && Events &&
          (r = Events->IgnorableWhitespace(base + textEnd, end - textEnd))) {
        return SetError(r);
      }
      return 0;
  }
}

// ---------------------------------------------------------------- names

int XMLEngine::FireError(int code) {
  // The 0 lets callers go on after an error that PrefixFlags tolerates; ErrorText must be set
  // before this call.
  if (Events) Events->Error(code, ErrorText.CStr());
  return 0;
}

// nsRecord comes back as the offset of the namespace's record, 0 for none, or -1 for the built-in
// xml prefix, for which StartElement must still write a record.
int XMLEngine::ResolveElementName(const ByteString& qname, bool quiet, const char** ns,
                                  const char** local, int32_t* nsRecord) {
  *nsRecord = 0;
  *ns = "";
  *local = qname.CStr();
  // Lenient parsing does not split names: "a:b" stays the local name as a whole.
  const int32_t colon = StrictXML ? FindColon(qname) : -1;
  int32_t index = -1;
  if (colon < 0) {
    // A default namespace is stored under the empty prefix, see CompleteAttribute.
    const ByteString* uri = namespaces_.Find("", 0, true, &index);
    if (uri) {
      *ns = uri->CStr();
      *nsRecord = nsRecords_[index];
    }
    return 0;
  }
  *local = qname.CStr() + colon + 1;
  // Declarations are searched before the built-in binding, so a document that declares xml itself
  // gets the record of that declaration.
  const ByteString* uri = namespaces_.Find(qname.CStr(), colon, true, &index);
  if (uri) {
    *ns = uri->CStr();
    *nsRecord = nsRecords_[index];
    return 0;
  }
  if (colon == 3 && std::memcmp(qname.CStr(), "xml", 3) == 0) {
    // Bound by the Namespaces in XML standard without a declaration; the tree gets a
    // namespace record of its own for it.
    *ns = kXMLNamespace;
    *nsRecord = -1;
    return 0;
  }
  // EndElement asks quietly because the start tag has already reported the prefix. The local name
  // must follow the same IncludeUnknownPrefixes rule as below, so that both events name the
  // element alike.
  if (quiet) {
    if (IncludeUnknownPrefixes) *local = qname.CStr();
    return 0;
  }
  SetErrorText(kXMLErrorElementPrefix,
               "Unknown element prefix (can't find namespace): ", qname.CStr(), qname.Length());
  if (!(PrefixFlags & kIgnoreBadElementPrefixes)) return kXMLErrorElementPrefix;
  FireError(kXMLErrorElementPrefix);
  if (IncludeUnknownPrefixes) *local = qname.CStr();
  return 0;
}

int XMLEngine::ResolveAttributeName(const ByteString& qname, const char** local,
                                    int32_t* localLength, int32_t* nsRecord) {
  *nsRecord = 0;
  *local = qname.CStr();
  *localLength = qname.Length();
  const int32_t colon = FindColon(qname);
  // An attribute without a prefix has no namespace; unlike an element, it does not take the
  // default one.
  if (colon < 0) return 0;
  *local = qname.CStr() + colon + 1;
  *localLength = qname.Length() - colon - 1;
  if (colon == 3 && std::memcmp(qname.CStr(), "xml", 3) == 0) return 0;
  int32_t index = -1;
  if (namespaces_.Find(qname.CStr(), colon, true, &index)) {
    *nsRecord = nsRecords_[index];
    return 0;
  }
  // Only the prefix is quoted, so "p:x" ends the message with "p"; the element error quotes the
  // whole name.
  SetErrorText(kXMLErrorAttributePrefix,
               "Unknown attribute prefix (can't find namespace): ", qname.CStr(), colon);
  if (!(PrefixFlags & kIgnoreBadAttributePrefixes)) return kXMLErrorAttributePrefix;
  FireError(kXMLErrorAttributePrefix);
  if (IncludeUnknownPrefixes) {
    *local = qname.CStr();
    *localLength = qname.Length();
  }
  return 0;
}

// ---------------------------------------------------------------- attributes and tags

int XMLEngine::CompleteAttribute(int32_t valueEnd) {
  const char* base = input_.CStr();
  ByteString& value = scratch_;
  // After a reference, valueBuffer_ holds the value so far and the input from tokenStart_ on
  // supplies only the tail.
  if (valueHasRefs_) {
    value.AssignString(valueBuffer_);
    value.Append(base + tokenStart_, valueEnd - tokenStart_);
  } else {
    value.Assign(base + tokenStart_, valueEnd - tokenStart_);
  }
  attrPending_ = false;
  valueHasRefs_ = false;
  valueBuffer_.SetLength(0);
  if (StrictXML && attrName_.Length() >= 5 && std::memcmp(attrName_.CStr(), "xmlns", 5) == 0) {
    // "xmlns:p" declares the prefix "p" (from 6), while a plain "xmlns" leaves the empty prefix of
    // the default namespace (from 5).
    int32_t from = 5;
    if (attrName_.Length() > 5 && attrName_.CStr()[5] == ':') from = 6;
    // Besides giving a precise message, this keeps index inside nsDepth_ and nsRecords_, which
    // have the table's capacity.
    if (namespaces_.IsFull()) return SetErrorText(kXMLErrorOutOfMemory, kTooManyNamespaces);
    const int32_t index = namespaces_.Count();
    if (namespaces_.Push(attrName_.CStr() + from, attrName_.Length() - from, value.CStr(),
                         value.Length())) {
      return SetError(200);
    }
    // The element is not yet in open_ while its attributes are read, hence the + 1: a declaration
    // on the root gets depth 1, the count EndElement sees when the root closes.
    nsDepth_[index] = open_.Count() + 1;
    nsRecords_[index] = 0;
    if (Events) {
      if (int r = Events->StartPrefixMapping(namespaces_.NameAt(index)->CStr(), value.CStr())) {
        return SetError(r);
      }
    }
    if (BuildDOM) {
      if (AppendNamespaceRecord(*namespaces_.NameAt(index), value, &nsRecords_[index])) {
        return SetError(200);
      }
    }
    return 0;
  }
  if (attributes_.IsFull()) return SetErrorText(kXMLErrorOutOfMemory, kTooManyAttributes);
  if (attributes_.Push(attrName_.CStr(), attrName_.Length(), value.CStr(), value.Length())) {
    return SetError(200);
  }
  return 0;
}

int XMLEngine::TagEnd(int32_t gt) {
  const bool empty = gt > tagStart_ && input_.Bytes()[gt - 1] == '/';
  pos_ = gt + 1;
  // Counted from the start of the document, as DropConsumedInput may remove the front of the
  // buffer: with 100 bytes dropped and ">" at index 4, the content starts at 105.
  contentStart_ = static_cast<int32_t>(dropped_ + pos_);
  state_ = kScanAfterTag;
  textStart_ = pos_;
  return empty ? EmptyElement() : StartElement(false);
}

int XMLEngine::EndTag(bool closedByGt) {
  // Set before EndElement, which stores it in the element's record. Without a ">" at pos_ the end
  // is provisional at pos_, and the junk state reads on.
  endTagEnd_ = static_cast<int32_t>(dropped_ + (closedByGt ? pos_ + 1 : pos_));
  if (int r = EndElement(false)) return r;
  if (closedByGt) {
    ++pos_;
    state_ = kScanAfterTag;
    textStart_ = pos_;
  } else {
    state_ = kScanEndTagJunk;
  }
  return 0;
}

int XMLEngine::EmptyElement() {
  if (int r = StartElement(true)) return r;
  // The element ends where its only tag ends, so its content is empty.
  endTagEnd_ = contentStart_;
  return EndElement(true);
}

int XMLEngine::StartElement(bool emptyTag) {
  const bool tracked = StrictXML || BuildDOM;
  if (tracked) {
    if (open_.IsFull()) {
      return SetErrorText(kXMLErrorOutOfMemory, StrictXML ? kTooManyOpen : kTooDeep);
    }
    if (open_.Push(elementName_.CStr(), elementName_.Length(), nullptr, 0)) return SetError(200);
    openTextStart_[open_.Count() - 1] = textTop_;
  }
  if (!StrictXML && !emptyTag && elementName_.EqualsNoCase("script")) rawText_ = true;
  const char* ns = "";
  const char* local = "";
  int32_t nsRecord = 0;
  if (int r = ResolveElementName(elementName_, false, &ns, &local, &nsRecord)) return r;
  const char* attrLocal = nullptr;
  int32_t attrLocalLength = 0;
  if (StrictXML) {
    int32_t attrNs = 0;
    // This pass only looks for undeclared prefixes, so that a fatal one stops the parse before the
    // StartElement event; the names are resolved again for the records below.
    for (int32_t i = 0; i < attributes_.Count(); ++i) {
      if (int r = ResolveAttributeName(*attributes_.NameAt(i), &attrLocal, &attrLocalLength,
                                       &attrNs)) {
        return r;
      }
    }
  }
  if (Events) {
    // The attributes stay in their table during the event and are cleared only at the end of this
    // method. The flag is reset before the result is tested, so an error from the handler does not
    // leave it set.
    inStartElementEvent_ = true;
    const int r = Events->StartElement(ns, local, elementName_.CStr(), emptyTag);
    inStartElementEvent_ = false;
    if (r) return SetError(r);
  }
  if (BuildDOM) {
    if (depth_ >= kXMLTableCapacity) return SetErrorText(kXMLErrorOutOfMemory, kTooDeep);
    // The namespace record must exist first, because the element record stores its offset.
    if (nsRecord < 0) {
      const ByteString prefix("xml");
      const ByteString name(ns);
      if (AppendNamespaceRecord(prefix, name, &nsRecord)) return SetError(200);
    }
    if (AppendElementRecord(local, nsRecord, emptyTag, attributes_.Count())) {
      return SetError(200);
    }
    for (int32_t i = 0; i < attributes_.Count(); ++i) {
      int32_t attrNs = 0;
      const ByteString& qname = *attributes_.NameAt(i);
      if (StrictXML) {
        ResolveAttributeName(qname, &attrLocal, &attrLocalLength, &attrNs);
      } else {
        attrLocal = qname.CStr();
        attrLocalLength = qname.Length();
      }
      if (AppendAttributeRecord(attrLocal, attrLocalLength, *attributes_.ValueAt(i), attrNs)) {
        return SetError(200);
      }
    }
  }
  attributes_.Clear(false);
  lastTagWasStart_ = true;
  elementStarted_ = true;
  // Starts a new white run for this element. A child's end clears whiteOnly_, so the blanks in
  // "<a> <b/> </a>" never become text of a.
  whiteOnly_ = !emptyTag;
  whiteRun_.SetLength(0);
  return 0;
}

int XMLEngine::EndElement(bool emptyTag) {
  const ByteString& qname = emptyTag ? elementName_ : endName_;
  if (StrictXML && open_.Count() == 0) {
    return SetErrorText(kXMLErrorUnbalancedTag, "Unbalanced element tag: ", qname.CStr(),
                        qname.Length());
  }
  if (!StrictXML && rawText_ && qname.EqualsNoCase("script")) rawText_ = false;
  const char* ns = "";
  const char* local = "";
  int32_t nsRecord = 0;
  // Must run before the declarations of this element are popped below, as its own prefix may be
  // among them.
  if (int r = ResolveElementName(qname, true, &ns, &local, &nsRecord)) return r;
  if (BuildDOM && open_.Count() > 0 && depth_ > 0) {
    const int32_t textStart = openTextStart_[open_.Count() - 1];
    const int32_t endTagStart =
        emptyTag ? contentStart_ : static_cast<int32_t>(dropped_ + tagStart_);
    // For "<a>  </a>" the blanks were only reported as ignorable; with no other text collected,
    // they become the element's text here.
    if (textTop_ == textStart && PreserveWhitespace && !emptyTag && whiteOnly_) {
      if (AppendOpenText(whiteRun_.CStr(), whiteRun_.Length())) return SetError(200);
    }
    if (CloseElementRecord(openText_.CStr() + textStart, textTop_ - textStart, endTagEnd_,
                           endTagStart)) {
      return SetError(200);
    }
  }
  if (Events) {
    if (int r = Events->EndElement(ns, local, qname.CStr(), emptyTag)) {
      return SetError(r);
    }
  }
  if (StrictXML) {
    // Names are compared only in strict parsing, and after the event, so a handler sees the
    // mismatched end tag before the error. In a lenient tree an end tag closes the innermost
    // element whatever its name.
    if (!open_.NameAt(open_.Count() - 1)->Equals(qname)) {
      return SetErrorText(kXMLErrorUnbalancedTag, "Unbalanced element tag: ", qname.CStr(),
                          qname.Length());
    }
    const int32_t depth = open_.Count();
    while (namespaces_.Count() > 0 && nsDepth_[namespaces_.Count() - 1] >= depth) {
      const int32_t index = namespaces_.Count() - 1;
      // Marks in the namespace's record where its scope ends in the store; 0 means no record was
      // written.
      if (BuildDOM && nsRecords_[index]) SetField(nsRecords_[index], 8, records_.Length());
      int r = Events ? Events->EndPrefixMapping(namespaces_.NameAt(index)->CStr()) : 0;
      // Popped before the handler's result is tested, so a failing handler does not leave the
      // declaration in scope.
      namespaces_.Pop();
      if (r) return SetError(r);
    }
  }
  if ((StrictXML || BuildDOM) && open_.Count() > 0) {
    // Gives up the closed element's text, already passed to CloseElementRecord, so the parent's
    // text continues where it stopped. The start must be read before the pop.
    textTop_ = openTextStart_[open_.Count() - 1];
    open_.Pop();
  }
  lastTagWasStart_ = false;
  whiteOnly_ = false;
  return 0;
}

}  // namespace tavrel
