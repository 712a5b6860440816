// The byte-level state machine of XMLEngine: it walks the transcoded input buffer and hands
// text, tags, attributes, references, comments, instructions, declarations and sections to the
// element and text processing. States that read runs loop over the bytes within one step; a
// step that needs bytes not yet fed waits for the next piece.
#include <cstring>

#include "docs/xml/xml_engine.h"
#include "docs/xml/xml_scan_runs.h"

namespace tavrel {

namespace {

// Form feed (12) counts as white space here too, beyond the four characters that XML itself
// allows.
inline bool IsWhite(uint8_t b) {
  return b == ' ' || b == '\n' || b == '\r' || b == '\t' || b == 12;
}

// Used only when CharsetMode is 1. The byte after a lead byte is passed over unlooked at, so a
// second byte that happens to equal "<" or "&" is not taken for markup.
inline bool IsLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

// Folds ASCII letters only; bytes from 0x80 on come back unchanged.
inline uint8_t Lower(uint8_t b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b;
}

}  // namespace

// The pending text before a "<" is flushed once the "<" is known to start markup.
int XMLEngine::CommitMarkup(bool endTag) {
  if (!endTag) whiteOnly_ = false;
  // The run stops before the "<", so the markup itself never becomes part of the flushed text.
  textEnd_ = tagStart_;
  return FlushText(kFlushBeforeTag);
}

// In raw text only line feeds and "</script" in any letter case matter; a "<" or "&" elsewhere is
// plain text. A found end tag is handed to kScanEndTagName, which commits the text before it.
int XMLEngine::ScanRawText(int32_t end) {
  static const char kEnd[] = "</script";
  const uint8_t* b = input_.Bytes();
  while (pos_ < end) {
    const uint8_t c = b[pos_];
    if (c == '\n') {
      ++pos_;
      // pos_ is already past the line feed, so the flushed run includes it.
      textEnd_ = pos_;
      if (int r = FlushText(kFlushAtLineFeed)) return r;
      continue;
    }
    if (c != '<') {
      ++pos_;
      continue;
    }
    // Only the end tag of the element ends its raw text.
    if (end - pos_ < 9) {
      // The test needs nine bytes: the eight of "</script" and the one after it. pos_ stays on the
      // "<", so the next Feed tries the same place again.
      starved_ = true;
      return 0;
    }
    bool match = true;
    for (int k = 0; k < 8 && match; ++k) match = Lower(b[pos_ + k]) == kEnd[k];
    // The ninth byte must not continue the name: "</SCRIPT>" matches, "</scripts>" does not.
    if (match && !IsNameByte(b[pos_ + 8])) {
      markupSeen_ = true;
      tagStart_ = pos_;
      // With pos_ equal to tokenStart_, kScanEndTagName sees a name not yet begun and so runs its
      // CommitMarkup(true).
      pos_ += 2;
      tokenStart_ = pos_;
      state_ = kScanEndTagName;
      return 0;
    }
    ++pos_;
  }
  return 0;
}

// Declarations: quotes and brackets enclose bytes that are passed over. Inside brackets (an
// internal subset) quoted texts, comments and instructions are passed over whole.
int XMLEngine::DeclarationStep(uint8_t c) {
  const uint8_t* b = input_.Bytes();
  switch (state_) {
    case kScanDeclaration:
      if (c == '\'') {
        state_ = kScanDeclApostrophe;
      } else if (c == '"') {
        state_ = kScanDeclQuote;
      } else if (c == '[') {
        state_ = kScanDeclBracket;
        // Counts open brackets, so a nested pair does not end the subset: "[a[b]c]" runs through
        // 1, 2, 1, 0.
        declBrackets_ = 1;
        // Within brackets this is 'c' inside a comment, 'p' inside an instruction and 0 elsewhere.
        declQuote_ = 0;
      } else if (c == '>') {
        textEnd_ = tagStart_;
        if (int r = FlushText(kFlushBeforeTag)) return r;
        // Skips the "<!". For "<!DOCTYPE a>" with tagStart_ 0, the ">" is at 11, and Meta gets the
        // 9 bytes "DOCTYPE a".
        const int32_t start = tagStart_ + 2;
        int r = 0;
        if (Events) r = Events->Meta(input_.CStr() + start, pos_ - start);
        ++pos_;
        // This state also ends the declaration loop in ScanStep.
        state_ = kScanAfterTag;
        textStart_ = pos_;
        return r ? SetError(r) : 0;
      }
      break;
    case kScanDeclApostrophe:
    case kScanDeclQuote:
      if (c == (state_ == kScanDeclApostrophe ? '\'' : '"')) {
        // The same two quote states serve both levels; the bracket count tells which one the quote
        // was opened in.
        state_ = declBrackets_ > 0 ? kScanDeclBracket : kScanDeclaration;
      }
      break;
    default:  // kScanDeclBracket
      // While a comment or instruction is open only its own end is looked for, so the apostrophe
      // in "<!-- don't -->" opens no quoted text.
      if (declQuote_ == 'c') {
        if (c == '>' && b[pos_ - 1] == '-' && b[pos_ - 2] == '-') declQuote_ = 0;
      } else if (declQuote_ == 'p') {
        if (c == '>' && b[pos_ - 1] == '?') declQuote_ = 0;
      } else if (c == '\'' || c == '"') {
        state_ = c == '\'' ? kScanDeclApostrophe : kScanDeclQuote;
      } else if (c == '-' && pos_ - tagStart_ >= 3 && b[pos_ - 1] == '-' && b[pos_ - 2] == '!' &&
                 b[pos_ - 3] == '<') {
        // The distance from tagStart_ is tested first, so that looking three bytes back stays
        // within the declaration.
        declQuote_ = 'c';
      } else if (c == '?' && b[pos_ - 1] == '<') {
        declQuote_ = 'p';
      } else if (c == '[') {
        ++declBrackets_;
      } else if (c == ']') {
        // Only the last "]" leads back to kScanDeclaration, the one state in which a ">" ends the
        // declaration.
        if (--declBrackets_ == 0) state_ = kScanDeclaration;
      }
      break;
  }
  ++pos_;
  return 0;
}

// A reference ends at the first byte that is neither a name byte nor "#"; a ";" there is
// part of it. Until that byte arrives the state waits.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline int
XMLEngine::ReferenceStep(int32_t end) {
  const uint8_t* b = input_.Bytes();
  int32_t p = pos_;
  while (p < end && refByte_[b[p]]) ++p;
  // Progress is kept even when the reference is unfinished, so the next piece goes on here instead
  // of at refStart_.
  pos_ = p;
  if (p >= end) return 0;
  const bool semicolon = b[p] == ';';
  const bool inValue = state_ != kScanTextEntity;
  // pos_ steps over the ";" while p still marks the end of the name. For "&amp;x" with the "&" at
  // 0, refStart_ is 1, p is 4 and pos_ becomes 5.
  if (semicolon) ++pos_;
  if (int r = HandleReference(inValue, semicolon, p)) return r;
  if (inValue) {
    // The next literal part of the value starts after the reference, and valueState_, set where
    // the "&" was found, says which kind of value goes on.
    tokenStart_ = pos_;
    state_ = valueState_;
  } else {
    textStart_ = pos_;
    state_ = kScanText;
  }
  return 0;
}

// One step of the state machine; inlined into the loop of Feed, which runs it while bytes
// are there.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline int
XMLEngine::ScanStep(int32_t end) {
  const uint8_t* b = input_.Bytes();
  int r = 0;
  switch (state_) {
    case kScanText: {
      if (rawText_) return ScanRawText(end);
      // The sixteen-byte search knows nothing of character pairs, so in this mode the bytes are
      // looked at one by one and pairs are stepped over.
      const bool dbcs = CharsetMode == 1;
      while (pos_ < end) {
        if (!dbcs) {
          pos_ = xmlscan::FindTextStop(b, pos_, end);
          if (pos_ >= end) return 0;
        }
        const uint8_t c = b[pos_];
        if (c == '<') {
          // textStart_ is left alone: should the "<" turn out not to start markup, it is still
          // inside the pending text run.
          tagStart_ = pos_++;
          markupSeen_ = true;
          state_ = kScanTagOpen;
          return 0;
        }
        if (c == '&') {
          // The text before it, as FlushText(kFlushText) passes it on.
          textEnd_ = pos_;
          // Nothing is emitted for an empty run, as between the two references of "&lt;&gt;".
          if (textStart_ < pos_) {
            const int32_t start = textStart_;
            // The run is closed before the call, and start keeps its beginning for EmitText.
            textStart_ = pos_;
            if ((r = EmitText(input_.CStr() + start, pos_ - start))) return r;
          }
          refStart_ = ++pos_;
          state_ = kScanTextEntity;
          // Most references end in the bytes already here.
          return ReferenceStep(end);
        }
        if (c == '\n') {
          // The line feed belongs to the run it ends.
          textEnd_ = ++pos_;
          if ((r = FlushText(kFlushAtLineFeed))) return r;
          continue;
        }
        if (dbcs && IsLeadByte(c)) {
          if (pos_ + 1 < end) {
            pos_ += 2;
          } else {
            ++pos_;
            // The second byte of the pair is in the next piece; the state remembers to step over
            // it there.
            state_ = kScanTrailByte;
            return 0;
          }
          continue;
        }
        ++pos_;
      }
      return 0;
    }
    case kScanTrailByte:
      ++pos_;
      state_ = kScanText;
      return 0;
    case kScanTagOpen: {
      const uint8_t c = b[pos_];
      if (c == '/') {
        // Committed once a name follows the "</".
        tokenStart_ = ++pos_;
        state_ = kScanEndTagName;
        return 0;
      }
      const bool nameStart = IsNameStartAt(b, pos_, end);
      // Too few bytes to decide: neither pos_ nor state_ has changed, so the test is repeated with
      // the next piece.
      if (starved_) return 0;
      if (nameStart || c == '?' || c == '!') {
        // From here on the "<" is markup, so the text before it goes out before any of the tag is
        // processed.
        if ((r = CommitMarkup())) return r;
        if (c == '?') {
          tokenStart_ = ++pos_;
          state_ = kScanProcessingInstruction;
        } else if (c == '!') {
          ++pos_;
          state_ = kScanMarkupDeclStart;
        } else {
          tokenStart_ = pos_;
          // The first name byte is not consumed; tokenStart_ points at it, and kScanTagName reads
          // it as part of the name.
          state_ = kScanTagName;
        }
        return 0;
      }
      if (StrictXML && !AllowReservedCharacters && ValidateLessThanSign) {
        return SetErrorText(kXMLErrorMarkup, "Unescaped character < in the XML");
      }
      state_ = kScanText;  // the "<" stays in the text run
      return 0;
    }
    case kScanTagName: {
      pos_ = SkipNameBytes(b, pos_, end);
      // A name that touches the end of the bytes may go on in the next piece. tokenStart_ stays
      // put, so the whole name is assigned once its end is seen.
      if (pos_ >= end || starved_) return 0;
      if ((r = AssignName(elementName_, b + tokenStart_, pos_ - tokenStart_))) return SetError(200);
      tagRecords_ = records_.Length();
      attributes_.Clear(false);
      // Any other byte is left unread for kScanInTag.
      if (b[pos_] == '>') return TagEnd(pos_);
      state_ = kScanInTag;
      return 0;
    }
    case kScanInTag:
      while (pos_ < end) {
        const uint8_t c = b[pos_];
        // A "/" is passed over like white space and nothing is recorded about it; TagEnd gets just
        // the position of the ">".
        if (IsWhite(c) || c == '/') {
          ++pos_;
          continue;
        }
        if (c == '>') return TagEnd(pos_);
        const bool nameStart = IsNameStartAt(b, pos_, end);
        if (starved_) return 0;
        // In lenient mode any other byte may begin an attribute name.
        if (nameStart || Lenient()) {
          tokenStart_ = pos_;
          state_ = kScanAttributeName;
          return 0;
        }
        char ch[2] = {static_cast<char>(c), 0};
        ErrorText.AssignCStr("Invalid character ");
        ErrorText.AppendCStr(ch);
        ErrorText.AppendCStr(" used as the Attribute Name");
        return kXMLErrorMarkup;
      }
      return 0;
    case kScanAttributeName:
      pos_ = SkipNameBytes(b, pos_, end);
      if (starved_) return 0;
      // Goes on where SkipNameBytes stopped. In lenient mode bytes that are no name bytes join the
      // name until white space, ">", "=" or "/" ends it.
      while (pos_ < end) {
        const uint8_t c = b[pos_];
        if (IsWhite(c) || c == '>' || c == '=' || c == '/') break;
        // The name's characters beyond ASCII were taken above; one left here is no name's.
        if ((c >= 0x80 || !IsNameByte(c)) && !Lenient()) {
          char ch[2] = {static_cast<char>(c), 0};
          ErrorText.AssignCStr("Invalid character ");
          ErrorText.AppendCStr(ch);
          ErrorText.AppendCStr(" used as the Attribute Name");
          return kXMLErrorMarkup;
        }
        ++pos_;
      }
      if (pos_ >= end) return 0;
      if (AssignName(attrName_, b + tokenStart_, pos_ - tokenStart_)) return SetError(200);
      // The name is held until it is known whether a value follows. In "<x a b='1'>" the "b" shows
      // that "a" has none.
      attrPending_ = true;
      switch (b[pos_]) {
        case '=':
          ++pos_;
          state_ = kScanAttributeValueStart;
          return 0;
        case '/':
          ++pos_;
          state_ = kScanAfterAttributeName;
          // Start and end of the value coincide, so the attribute is completed with an empty one.
          tokenStart_ = pos_;
          return CompleteAttribute(pos_);
        case '>':
          tokenStart_ = pos_;
          if ((r = CompleteAttribute(pos_))) return r;
          return TagEnd(pos_);
        default:
          ++pos_;
          state_ = kScanAfterAttributeName;
          return 0;
      }
    case kScanAfterAttributeName:
      pos_ = SkipWhite(b, pos_, end);
      if (pos_ >= end) return 0;
      // White space before the "=" is allowed, so "a = '1'" reads like "a='1'".
      if (b[pos_] == '=') {
        ++pos_;
        state_ = kScanAttributeValueStart;
        return 0;
      }
      tokenStart_ = pos_;
      // A name followed by "/" arrives here with CompleteAttribute already called, hence the test
      // of attrPending_.
      if (attrPending_ && (r = CompleteAttribute(pos_))) return r;
      if (b[pos_] == '>') return TagEnd(pos_);
      state_ = kScanInTag;  // the byte begins the next attribute
      return 0;
    case kScanAttributeValueStart: {
      pos_ = SkipWhite(b, pos_, end);
      if (pos_ >= end) return 0;
      const uint8_t c = b[pos_];
      // The buffer collects the parts of a value around its references and must not carry over
      // those of the previous attribute.
      valueBuffer_.SetLength(0);
      valueHasRefs_ = false;
      if (c == '"' || c == '\'') {
        tokenStart_ = ++pos_;
        state_ = c == '"' ? kScanDoubleQuotedValue : kScanSingleQuotedValue;
        return 0;
      }
      if (c == '>') {
        // "a=>" is an error in strict mode and an empty value otherwise.
        if (StrictXML) return SetError(kXMLErrorMarkup);
        tokenStart_ = pos_;
        if ((r = CompleteAttribute(pos_))) return r;
        return TagEnd(pos_);
      }
      tokenStart_ = pos_;
      state_ = kScanUnquotedValue;
      return 0;
    }
    case kScanUnquotedValue:
      while (pos_ < end) {
        const uint8_t c = b[pos_];
        if (c == '&') {
          // The literal part before the reference is saved first to keep the order: for "x&amp;y"
          // the "x" is stored here, and the "y" starts at the tokenStart_ that ReferenceStep sets.
          valueBuffer_.Append(b + tokenStart_, pos_ - tokenStart_);
          valueHasRefs_ = true;
          refStart_ = ++pos_;
          valueState_ = kScanUnquotedValue;
          state_ = kScanUnquotedValueEntity;
          return 0;
        }
        if (IsWhite(c)) {
          if ((r = CompleteAttribute(pos_))) return r;
          ++pos_;
          state_ = kScanInTag;
          return 0;
        }
        if (c == '>') {
          int32_t valueEnd = pos_;
          // A "/" right before the ">" belongs to the tag: "b=c/>" gives "c", while "b=c/d>" keeps
          // "c/d". An empty value is not shortened, so the end never falls before the start.
          if (valueEnd > tokenStart_ && b[valueEnd - 1] == '/') --valueEnd;
          if ((r = CompleteAttribute(valueEnd))) return r;
          return TagEnd(pos_);
        }
        ++pos_;
      }
      return 0;
    case kScanSingleQuotedValue:
    case kScanDoubleQuotedValue: {
      const uint8_t quote = state_ == kScanDoubleQuotedValue ? '"' : '\'';
      while (pos_ < end) {
        // The other kind of quote does not stop the search and stays in the value.
        pos_ = xmlscan::FindValueStop(b, pos_, end, quote);
        if (pos_ >= end) return 0;
        const uint8_t c = b[pos_];
        if (c == quote) {
          // pos_ is still on the closing quote, which is the exclusive end of the value.
          if ((r = CompleteAttribute(pos_))) return r;
          ++pos_;
          state_ = kScanInTag;
          return 0;
        }
        if (c == '&') {
          valueBuffer_.Append(b + tokenStart_, pos_ - tokenStart_);
          valueHasRefs_ = true;
          refStart_ = ++pos_;
          valueState_ = state_;
          state_ = state_ == kScanDoubleQuotedValue ? kScanDoubleQuotedValueEntity
                                                    : kScanSingleQuotedValueEntity;
          return 0;
        }
        ++pos_;
      }
      return 0;
    }
    case kScanTextEntity:
    case kScanUnquotedValueEntity:
    case kScanSingleQuotedValueEntity:
    case kScanDoubleQuotedValueEntity:
      return ReferenceStep(end);
    case kScanAfterTag: {
      pos_ = SkipWhite(b, pos_, end);
      if (pos_ >= end) return 0;
      const uint8_t c = b[pos_];
      // The white space stays in the run, as textStart_ has not moved, and goes out together with
      // the text that follows.
      if (c != '<' && PreserveWhitespace) {
        state_ = kScanText;
        return 0;
      }
      XMLFlushMode mode = kFlushWhitespace;
      // White space between a start tag and an end tag, as in "<a>  </a>", is the whole content of
      // the element and is flushed as text. Telling "</" from "<" takes one more byte, so a "<" at
      // the end of the piece waits.
      if (PreserveWhitespace && c == '<' && lastTagWasStart_) {
        if (pos_ + 1 >= end) {
          starved_ = true;
          return 0;
        }
        if (b[pos_ + 1] == '/') mode = kFlushText;
      }
      textEnd_ = pos_;
      if ((r = FlushText(mode))) return r;
      // pos_ is not moved, so kScanText reads this byte itself.
      state_ = kScanText;
      return 0;
    }
    case kScanEndTagName: {
      // True only before the first name byte is taken, so a name split between pieces does not
      // commit the text a second time.
      if (pos_ == tokenStart_) {
        const bool nameStart = IsNameStartAt(b, pos_, end);
        if (starved_) return 0;
        if (!nameStart) {
          state_ = kScanText;  // "</" is text
          return 0;
        }
        if ((r = CommitMarkup(true))) return r;
      }
      pos_ = SkipNameBytes(b, pos_, end);
      if (pos_ >= end || starved_) return 0;
      if (AssignName(endName_, b + tokenStart_, pos_ - tokenStart_)) return SetError(200);
      if (IsWhite(b[pos_])) {
        ++pos_;
        state_ = kScanAfterEndTagName;
        return 0;
      }
      // The argument tells EndTag whether the ">" is at pos_ or some other byte stands there.
      return EndTag(b[pos_] == '>');
    }
    case kScanAfterEndTagName:
      pos_ = SkipWhite(b, pos_, end);
      if (pos_ >= end) return 0;
      return EndTag(b[pos_] == '>');
    case kScanEndTagJunk:
      if (StrictXML) return SetError(kXMLErrorMarkup);
      while (pos_ < end && b[pos_] != '>') ++pos_;
      if (pos_ >= end) return 0;
      // In lenient mode everything up to and including the ">" is dropped, and text starts after
      // it.
      textStart_ = ++pos_;
      state_ = kScanText;
      return 0;
    case kScanMarkupDeclStart: {
      const uint8_t c = b[pos_];
      if (c == '-') {
        ++pos_;
        state_ = kScanCommentDash;
      } else if (c == '>') {
        // "<!>" is passed over without an event.
        ++pos_;
        state_ = kScanAfterTag;
        textStart_ = pos_;
      } else if (c == '[' && !HTMLComments) {
        ++pos_;
        state_ = kScanSectionKeyword;
      } else {
        // The byte is not consumed, because DeclarationStep must see it: it may be a quote or a
        // bracket.
        state_ = kScanDeclaration;
      }
      return 0;
    }
    case kScanCommentDash:
      if (b[pos_] == '-') {
        ++pos_;
        state_ = kScanCommentBody;
      } else {
        // A single "-" makes no comment. It still reaches Meta, whose text starts at tagStart_ +
        // 2.
        state_ = kScanDeclaration;
      }
      return 0;
    case kScanCommentBody: {
      const void* dash = std::memchr(b + pos_, '-', static_cast<size_t>(end - pos_));
      if (!dash) {
        pos_ = end;
        return 0;
      }
      pos_ = static_cast<int32_t>(static_cast<const uint8_t*>(dash) - b) + 1;
      // With HTMLComments a "--" inside the comment is allowed; otherwise it must be followed by
      // ">".
      state_ = HTMLComments ? kScanHTMLCommentBody : kScanCommentDash1;
      return 0;
    }
    case kScanCommentDash1:
      // A byte other than "-" is left for the body state, which searches on from it.
      state_ = b[pos_] == '-' ? kScanCommentDash2 : kScanCommentBody;
      if (state_ == kScanCommentDash2) ++pos_;
      return 0;
    case kScanCommentDash2:
      if (b[pos_] != '>') return SetError(kXMLErrorMarkup);
      // pos_ is on the ">". In "<!--x-->" with tagStart_ 0 it is 7, so the text is [4, 5), the
      // "x".
      return ProcessComment(tagStart_ + 4, pos_ - 2);
    case kScanHTMLCommentBody:
      while (pos_ < end) {
        // The lower bound keeps the dashes of "<!--" from serving as the closing ones: "<!-->"
        // does not end the comment.
        if (b[pos_] == '>' && pos_ - 2 >= tagStart_ + 4 && b[pos_ - 1] == '-' &&
            b[pos_ - 2] == '-') {
          return ProcessComment(tagStart_ + 4, pos_ - 2);
        }
        ++pos_;
      }
      return 0;
    case kScanProcessingInstruction:
      while (pos_ < end) {
        if (b[pos_] == '>') {
          // The bound keeps the "?" of "<?" from closing "<?>". A ">" without "?" is content in
          // strict mode, but ends the instruction otherwise.
          const bool question = pos_ - 1 >= tokenStart_ && b[pos_ - 1] == '?';
          if (question || !StrictXML) {
            return ProcessInstruction(tokenStart_, question ? pos_ - 1 : pos_);
          }
        }
        ++pos_;
      }
      return 0;
    case kScanSectionKeyword:
      while (pos_ < end && b[pos_] != '[') ++pos_;
      if (pos_ >= end) return 0;
      // keywordEnd_ is on the second "[", and the content starts one byte later.
      keywordEnd_ = pos_++;
      state_ = kScanSectionBody;
      return 0;
    case kScanSectionBody:
      while (pos_ < end) {
        // Both brackets must lie after the opening one. In "<![CDATA[x]]>" with tagStart_ 0 the
        // keyword is [3, 8) and the content [9, 10).
        if (b[pos_] == '>' && pos_ - 2 >= keywordEnd_ + 1 && b[pos_ - 1] == ']' &&
            b[pos_ - 2] == ']') {
          return ProcessSection(tagStart_ + 3, keywordEnd_, keywordEnd_ + 1, pos_ - 2);
        }
        ++pos_;
      }
      return 0;
    case kScanDeclaration:
    case kScanDeclApostrophe:
    case kScanDeclQuote:
    case kScanDeclBracket:
      // The four declaration states change into one another within this loop; kScanAfterTag means
      // the closing ">" was read.
      while (pos_ < end && state_ != kScanAfterTag) {
        if ((r = DeclarationStep(b[pos_]))) return r;
      }
      return 0;
  }
  return 0;
}

// A single step without the bounds and reset of Feed: pos_ must be below end, since several states
// read b[pos_] at once.
int XMLEngine::Scan(int32_t end) {
  return ScanStep(end);
}

int XMLEngine::Feed(int32_t end) {
  if (end > input_.Length()) end = input_.Length();
  // New bytes may be here, so a step that had to wait gets another try.
  starved_ = false;
  // The states rely on pos_ < end. Without the starved_ test a waiting step, which leaves pos_ in
  // place, would repeat forever.
  while (pos_ < end && !starved_) {
    if (int r = ScanStep(end)) return r;
  }
  return 0;
}

// Expects pos_ on the closing ">". It steps past it and sets the next state even when the event
// handler returns an error.
int XMLEngine::ProcessComment(int32_t start, int32_t end) {
  int r = 0;
  if (Events) r = Events->Comment(input_.CStr() + start, end > start ? end - start : 0);
  ++pos_;
  state_ = kScanAfterTag;
  textStart_ = pos_;
  return r ? SetError(r) : 0;
}

int XMLEngine::ProcessInstruction(int32_t start, int32_t end) {
  int r = 0;
  if (Events) r = Events->PI(input_.CStr() + start, end - start);
  if (r) return SetError(r);
  // An encoding declaration applies to the input that follows it, as long as no element has
  // started: later input may already be transcoded, and a document must read alike however it
  // is split into pieces.
  if (elementStarted_) {
    ++pos_;
    state_ = kScanAfterTag;
    textStart_ = pos_;
    return 0;
  }
  const char* text = input_.CStr() + start;
  const int32_t length = end - start;
  static const char kWord[] = " encoding";
  // The bound keeps the nine-byte comparison inside the instruction.
  for (int32_t i = 0; i + 9 <= length; ++i) {
    if (std::memcmp(text + i, kWord, 9) != 0) continue;
    ByteString rest;
    for (int32_t k = i + 9; k < length; ++k) {
      const char c = text[k];
      // White space is dropped, so ' encoding = "x"' leaves '="x"' to be examined.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') rest.AppendByte(static_cast<uint8_t>(c));
    }
    if (rest.Length() >= 2 && rest.CStr()[0] == '=' &&
        (rest.CStr()[1] == '"' || rest.CStr()[1] == '\'')) {
      const char quote = rest.CStr()[1];
      ByteString name;
      for (int32_t k = 2; k < rest.Length() && rest.CStr()[k] != quote; ++k) {
        // A backslash is dropped and the byte after it taken as it is, even if it is the quote.
        if (rest.CStr()[k] == '\\' && k + 1 < rest.Length()) ++k;
        name.AppendByte(static_cast<uint8_t>(rest.CStr()[k]));
      }
      UseEncoding(name.CStr(), name.Length());
    }
    // Only the first " encoding" counts, whether or not a usable name followed it.
    break;
  }
  ++pos_;
  state_ = kScanAfterTag;
  textStart_ = pos_;
  return 0;
}

int XMLEngine::ProcessSection(int32_t keywordStart, int32_t keywordEnd, int32_t contentStart,
                              int32_t contentEnd) {
  const char* base = input_.CStr();
  while (keywordStart < keywordEnd && base[keywordStart] == ' ') ++keywordStart;
  while (keywordEnd > keywordStart && base[keywordEnd - 1] == ' ') --keywordEnd;
  ByteString keyword(base + keywordStart, keywordEnd - keywordStart);
  int r = 0;
  // The comparison follows the trimming of spaces, so "<![ CDATA [" is a CDATA section too.
  const bool cdata = keyword.EqualsBytes("CDATA", 5);
  ByteString content;
  if (cdata) {
    // The character references the transcoder wrote are decoded; others stay as written.
    for (int32_t i = contentStart; i < contentEnd;) {
      if (base[i] == '&' && i + 1 < contentEnd && base[i + 1] == '#') {
        int32_t j = i + 2;
        while (j < contentEnd && j - i < 12 && base[j] != ';') ++j;
        // For "&#65;" j stops at i + 4 and the three bytes "#65" are decoded. If there is no ";"
        // in reach or decoding fails, the "&" is copied and the scan goes on with the next byte.
        if (j < contentEnd && base[j] == ';' && DecodeReference(base + i + 1, j - i - 1, content)) {
          i = j + 1;
          continue;
        }
      }
      content.AppendByte(static_cast<uint8_t>(base[i++]));
    }
  } else {
    content.Assign(base + contentStart, contentEnd - contentStart);
  }
  if (Events) r = Events->SpecialSection(keyword.CStr(), content.CStr(), content.Length());
  if (r) return SetError(r);
  if (cdata && BuildDOM && content.Length() > 0) {
    if (open_.Count() > 0) {
      if (AppendOpenText(content.CStr(), content.Length())) return SetError(200);
    } else if (!(PrefixFlags & kAllowTextOutsideRoot)) {
      return SetError(kXMLErrorTextOutsideRoot);
    }
  }
  ++pos_;
  // Unlike after a comment or a tag, white space that follows goes straight to the text state.
  state_ = kScanText;
  textStart_ = pos_;
  return 0;
}

}  // namespace tavrel
