/*
 * Builds the HTML copy and the plain text side by side while the engine reads the source once.
 * ImportHTML clears the state and starts the engine, whose events come back to this object and
 * append to one or both texts. StartElement passes each attribute to WriteAttribute, which hands
 * names of local files to WriteEmbedded for a table entry and a "cid:" reference. Elements leave
 * state for what follows them: base_, inPre_, inStyle_ and openExcluded_. The event methods return
 * 0 even when an append fails; the first failure stays in result_, stops further output and
 * becomes the result of ImportHTML.
 */
#include "docs/smtp/portable/html_import.h"

#include <cstring>

#include "core/codec/iso2022jp.h"
#include "core/codec/url_coding.h"
#include "core/file_paths.h"
#include "docs/mime/mime_types.h"
#include "platform/text.h"

namespace tavrel {

// Each text is completed with the name or URI and goes to FireImportError with code -1.
const char kTextDataToCIDFailed[] = "Failed to convert IMG data to CID: ";
const char kTextTooManyEmbedded[] = "Too many embedded files: ";
const char kTextLocalFileRefused[] = "Local file not embedded: ";

namespace {

// Entities the import keeps as single bytes while the engine reads, so they can be written back
// as entities in the HTML and as characters in the plain text.
constexpr const char* kEntityNames[] = {"lt", "gt", "amp", "nbsp", "quot"};
// The three arrays share one order: index i belongs to marker byte i + 1, so byte 3 is "amp" in
// each. A change of order or number also touches IsMarker, the loop in EvalEntity and the test for
// byte 4 in Characters.
constexpr const char* kEntityTexts[] = {"&lt;", "&gt;", "&amp;", "&nbsp;", "&quot;"};
constexpr char kEntityChars[] = {'<', '>', '&', ' ', '"'};

bool IsMarker(char c) {
  return c >= 1 && c <= 5;
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool Is(const char* a, const char* b) {
  return plat::lstrcmpiA(a, b) == 0;
}

int AppendAsHTML(ByteString& out, const char* text, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    const int r = IsMarker(text[i]) ? out.AppendCStr(kEntityTexts[text[i] - 1])
                                    : out.AppendByte(static_cast<uint8_t>(text[i]));
    if (r) return r;
  }
  return 0;
}

// Gives the name the HTML means: a source value "a&amp;b.gif", held with a marker byte, becomes
// "a&b.gif". AppendAsHTML is the counterpart that writes the entity back.
int AsName(const ByteString& value, ByteString& out) {
  if (int r = out.AssignString(value)) return r;
  for (int32_t i = 0; i < out.Length(); ++i) {
    if (IsMarker(out.Data()[i])) out.Data()[i] = kEntityChars[out.Data()[i] - 1];
  }
  return 0;
}

// "mailto:", "about:", "javascript:": two or more letters before a colon name no file. A single
// letter is a drive.
bool HasScheme(const char* name) {
  int32_t letters = 0;
  while ((name[letters] >= 'a' && name[letters] <= 'z') ||
         (name[letters] >= 'A' && name[letters] <= 'Z'))
    ++letters;
  return letters >= 2 && name[letters] == ':';
}

// Compares the part before the first dot, without trailing spaces and in upper case: "nul .txt"
// counts as NUL and "com1.log" as COM1, while "COM10" is too long to match.
bool IsDeviceName(const char* part, size_t length) {
  size_t n = 0;
  while (n < length && part[n] != '.') ++n;
  while (n > 0 && (part[n - 1] == ' ')) --n;
  char name[8] = {};
  if (n < 3 || n > 4) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = part[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name[i] = c;
  }
  if (n == 3)
    return !std::strcmp(name, "CON") || !std::strcmp(name, "PRN") || !std::strcmp(name, "AUX") ||
           !std::strcmp(name, "NUL");
  return (!std::strncmp(name, "COM", 3) || !std::strncmp(name, "LPT", 3)) && name[3] >= '1' &&
         name[3] <= '9';
}

}  // namespace

bool IsRefusedLocalName(const char* name, int32_t length) {
  // A length that differs from strlen means a NUL byte inside, where C string functions would see
  // a shorter name than the caller does.
  if (static_cast<int32_t>(std::strlen(name)) != length) return true;
  const bool slash0 = length > 1 && (name[0] == '\\' || name[0] == '/');
  const bool slash1 = length > 1 && (name[1] == '\\' || name[1] == '/');
  if (slash0 && slash1) return true;
  size_t start = 0;
  // Runs one step past the last character so that the final part is tested too. A colon separates
  // only at index 1, after a drive letter: "C:nul" has the parts "C" and "nul".
  for (int32_t i = 0; i <= length; ++i) {
    if (i == length || name[i] == '\\' || name[i] == '/' || (name[i] == ':' && i == 1)) {
      if (IsDeviceName(name + start, static_cast<size_t>(i) - start)) return true;
      start = static_cast<size_t>(i) + 1;
    }
  }
  return false;
}

HTMLImport::HTMLImport() {
  ResetImport();
}

// Also empties the exclude list and resets the options, so a host sets those after this call.
void HTMLImport::ResetImport() {
  ImportEngine.StrictXML = false;
  ImportEngine.BuildDOM = false;
  ImportEngine.ValidateLessThanSign = false;
  ImportEngine.HTMLComments = true;
  ImportEngine.Events = this;
  ParseHTML = 1;
  RemoveStyleContent = 0;
  ConvertImgData2CID = 0;
  excludeTags_.Clear();
  HTMLText.Clear();
}

// The names are gathered in a local list and moved at the end, so a failure leaves the old list in
// force. Null or an empty text clears it.
int HTMLImport::SetExcludeTags(const char* list) {
  StringList names;
  const char* p = list ? list : "";
  while (*p) {
    const char* end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    const char* a = p;
    const char* b = end;
    while (a < b && IsBlank(*a)) ++a;
    while (b > a && IsBlank(b[-1])) --b;
    if (b > a) {
      if (int r = names.Append(a, static_cast<int32_t>(b - a))) return r;
    }
    p = *end ? end + 1 : end;
  }
  excludeTags_ = std::move(names);
  return 0;
}

int HTMLImport::GetExcludeTags(ByteString& out) const {
  out.Clear();
  for (int32_t i = 0; i < excludeTags_.Count(); ++i) {
    if (i && out.AppendByte(',')) return kResultOutOfMemory;
    if (int r = out.AppendCStr(excludeTags_.Item(i))) return r;
  }
  return 0;
}

int HTMLImport::ImportHTML(const char* source, int32_t charsetMode) {
  PlainText.Clear();
  HTMLText.Clear();
  ClearForImport();
  inPre_ = inStyle_ = 0;
  base_.Clear();
  openExcluded_.Clear();
  result_ = 0;
  // With parsing off the source is copied unchanged, and the plain text and both tables stay
  // empty.
  if (!ParseHTML) return HTMLText.AssignCStr(source ? source : "");
  if (!source || !*source) return 0;
  ImportEngine.Reset();
  ImportEngine.Events = this;
  ImportEngine.CharsetMode = charsetMode;
  int parsed = ImportEngine.ParseText(source);
  if (!parsed) parsed = ImportEngine.CheckEndState(false);
  // A parse error is only reported, and the texts built up to it are kept. A lack of memory does
  // fail the import, unless an event method has already left its own error in result_.
  if (parsed && parsed != kResultOutOfMemory)
    FireImportError(parsed, ImportEngine.ErrorText.CStr());
  if (!result_ && parsed == kResultOutOfMemory) result_ = parsed;
  if (!result_ && charsetMode == 1) {
    ByteString converted;
    result_ = ISO2022JPEncode(converted, PlainText.CStr());
    if (!result_) result_ = PlainText.AssignString(converted);
  }
  // An encoding the HTML declared holds for this import only.
  ImportEngine.UseEncoding("ASCII");
  return result_;
}

// The markers start at 1, not 0, so that none of them ends a C string. Other entities leave value
// untouched.
int HTMLImport::EvalEntity(const char* entity, ByteString& value) {
  for (int i = 0; i < 5; ++i) {
    if (Is(entity, kEntityNames[i])) {
      const char marker = static_cast<char>(i + 1);
      return value.Assign(&marker, 1);
    }
  }
  return 0;
}

// HTMLText gets each blank as it stands, PlainText one space for a run of them: "a \n b" becomes
// "a b". The start value of blank comes from the end of PlainText, so a run split over two calls,
// or the blanks after a line break from StartElement, add nothing more.
int HTMLImport::Characters(const char* text, int32_t length) {
  // Drops only the text of an excluded or style element; StartElement and EndElement still write
  // the tags.
  if ((RemoveStyleContent && inStyle_) || !openExcluded_.IsEmpty()) return 0;
  bool blank = !PlainText.IsEmpty() && (PlainText.CharAt(PlainText.Length() - 1) == ' ' ||
                                        PlainText.CharAt(PlainText.Length() - 1) == '\n');
  for (int32_t i = 0; i < length && !result_; ++i) {
    const char c = text[i];
    if (IsMarker(c)) {
      result_ = HTMLText.AppendCStr(kEntityTexts[c - 1]);
      if (!result_) result_ = PlainText.AppendByte(static_cast<uint8_t>(kEntityChars[c - 1]));
      // Marker 4 is the non-breaking space. It is written even after a blank, but an ordinary
      // blank after it is dropped.
      blank = c == 4;
    } else if (IsBlank(c)) {
      result_ = HTMLText.AppendByte(static_cast<uint8_t>(c));
      if (!result_ && (inPre_ || !blank))
        result_ = PlainText.AppendByte(inPre_ ? static_cast<uint8_t>(c) : ' ');
      blank = true;
    } else {
      result_ = HTMLText.AppendByte(static_cast<uint8_t>(c));
      if (!result_) result_ = PlainText.AppendByte(static_cast<uint8_t>(c));
      blank = false;
    }
  }
  return 0;
}

int HTMLImport::IgnorableWhitespace(const char* text, int32_t length) {
  // Inside PRE the blanks are the text's own, in both outputs.
  if (!result_ && inPre_) {
    result_ = PlainText.Append(text, length);
  } else if (!result_ && !PlainText.IsEmpty() && !PlainText.EndsWith(" ") &&
             !PlainText.EndsWith("\n")) {
    result_ = PlainText.AppendByte(' ');
  }
  if (!result_) result_ = HTMLText.Append(text, length);
  return 0;
}

int HTMLImport::Comment(const char* text, int32_t length) {
  if (!result_) result_ = HTMLText.AppendCStr("<!--");
  if (!result_) result_ = HTMLText.Append(text, length);
  if (!result_) result_ = HTMLText.AppendCStr("-->");
  return 0;
}

int HTMLImport::Meta(const char* text, int32_t length) {
  if (!result_) result_ = HTMLText.AppendCStr("<!");
  if (!result_) result_ = HTMLText.Append(text, length);
  if (!result_) result_ = HTMLText.AppendByte('>');
  return 0;
}

int HTMLImport::PI(const char* text, int32_t length) {
  if (!result_) result_ = HTMLText.AppendCStr("<?");
  if (!result_) result_ = HTMLText.Append(text, length);
  if (!result_) result_ = HTMLText.AppendByte('>');
  return 0;
}

int HTMLImport::SpecialSection(const char* keyword, const char* content, int32_t length) {
  if (!result_) result_ = HTMLText.AppendCStr("<![ ");
  if (!result_) result_ = HTMLText.AppendCStr(keyword);
  if (!result_) result_ = HTMLText.AppendCStr(" [");
  if (!result_) result_ = HTMLText.Append(content, length);
  if (!result_) result_ = HTMLText.AppendCStr("]]>");
  return 0;
}

int HTMLImport::Error(int code, const char* text) {
  FireImportError(code, text);
  return 0;
}

// The state is cleared before the return for an empty tag, or "<style/>" would leave inStyle_ set
// for the text after it. Such a tag needs no end tag, as StartElement closed it with "/>".
int HTMLImport::EndElement(const char*, const char* localName, const char* qualifiedName,
                           bool emptyTag) {
  if (Is(localName, "PRE")) inPre_ = 0;
  if (Is(localName, "Style")) inStyle_ = 0;
  if (!openExcluded_.IsEmpty() && Is(localName, openExcluded_.CStr())) openExcluded_.Clear();
  if (emptyTag) return 0;
  if (!result_) result_ = HTMLText.AppendCStr("</");
  if (!result_) result_ = HTMLText.AppendCStr(qualifiedName);
  if (!result_) result_ = HTMLText.AppendByte('>');
  return 0;
}

bool HTMLImport::IsRemote(const ByteString& value) const {
  if (value.Find("://", 0) >= 0) return true;
  return !base_.IsEmpty() && value.Find("data:", 0) < 0 && base_.Find("://", 0) >= 0;
}

// The value keeps its marker bytes so that it can be written back as it came when the file is not
// embedded; name holds the plain characters for the file system.
int HTMLImport::WriteEmbedded(const ByteString& value, bool image, ByteString& out) {
  out.Clear();
  ByteString name;
  if (int r = AsName(value, name)) return r;
  if (HasScheme(name.CStr())) return AppendAsHTML(out, value.Data(), value.Length());
  ByteString file;
  if (int r = JoinPath(base_.CStr(), name.CStr(), file)) return r;
  // Only the check below uses the decoded copy, so "aux%2Egif" is refused as "aux.gif". The table
  // gets the joined name undecoded.
  ByteString decoded(file);
  const int64_t n = URLDecodeInto(decoded.Data(), decoded.CStr(), decoded.Length(), true);
  if (n >= 0 && n <= decoded.Length()) decoded.SetLength(static_cast<int32_t>(n));
  if (IsRefusedLocalName(decoded.Data(), decoded.Length())) {
    ByteString text(kTextLocalFileRefused);
    text.AppendString(name);
    FireImportError(-1, text.CStr());
    return AppendAsHTML(out, value.Data(), value.Length());
  }
  ByteString id;
  const int32_t before = ImageCount();
  int r = image ? EmbedImage(file.CStr(), id) : LinkFile(file.CStr(), id);
  // The same code means a full table or a lack of memory. A full table is reported and the
  // reference stays as written; a lack of memory ends the import.
  if (r == kXMLErrorOutOfMemory &&
      (image ? ImageCount() : LinkedFileCount()) >= kXMLTableCapacity) {
    ByteString text(kTextTooManyEmbedded);
    text.AppendString(name);
    FireImportError(-1, text.CStr());
    return AppendAsHTML(out, value.Data(), value.Length());
  }
  if (r) return r;
  // The count grows only for a new file, whose index is then the old count. A file seen before
  // keeps its type.
  if (image && ImageCount() > before) {
    const int32_t dot = file.ReverseFindChar('.', file.Length() - 1);
    const char* type = dot >= 0 ? ContentTypeForExtension(file.CStr() + dot + 1) : nullptr;
    r = SetImageType(before, type && *type ? type : "application/binary");
    if (r) return r;
  }
  r = out.AssignCStr("cid:");
  if (!r) r = out.AppendString(id);
  return r;
}

int HTMLImport::WriteAttribute(Kind kind, const ByteString& name, const ByteString& raw) {
  ByteString value;
  int r = 0;
  if (raw.Length() >= 8 && plat::lstrcmpiA(ByteString(raw.Data(), 8).CStr(), "file:///") == 0)
    r = value.Assign(raw.Data() + 8, raw.Length() - 8);
  else
    r = value.AssignString(raw);
  if (!r) r = HTMLText.AppendByte(' ');
  if (!r) r = HTMLText.AppendString(name);
  if (r || value.IsEmpty()) return r;
  ByteString written;
  const bool remote = IsRemote(value);
  const char* attribute = name.CStr();
  if (kind == Kind::kImage && Is(attribute, "SRC") && !remote) {
    if (value.StartsWith("data:")) {
      if (ConvertImgData2CID) {
        ByteString uri;
        ByteString id;
        r = AsName(value, uri);
        if (!r && ImageDataToCID(uri.CStr(), id) == 1) {
          r = written.AssignCStr("cid:");
          if (!r) r = written.AppendString(id);
        } else if (!r) {
          ByteString text(kTextDataToCIDFailed);
          text.AppendString(uri);
          FireImportError(-1, text.CStr());
        }
      } else {
        r = AppendAsHTML(written, value.Data(), value.Length());
      }
    } else if (value.StartsWith("cid:")) {
      r = AppendAsHTML(written, value.Data(), value.Length());
    } else {
      r = WriteEmbedded(value, true, written);
    }
  } else if (kind == Kind::kLink && Is(attribute, "HREF") && !remote && !value.StartsWith("/")) {
    r = WriteEmbedded(value, false, written);
  } else if (kind == Kind::kBackground && Is(attribute, "BACKGROUND") && !remote) {
    // The ending picks the table: "bg.gif" goes to the images, a name without an image ending to
    // the linked files.
    ByteString fileName;
    r = AsName(value, fileName);
    if (!r) r = WriteEmbedded(value, IsImageFileName(fileName.CStr()), written);
  } else {
    // The base is kept for the elements after this one, while the tag itself is written with its
    // value unchanged.
    if (kind == Kind::kBase && Is(attribute, "HREF")) r = AsName(value, base_);
    if (!r) r = AppendAsHTML(written, value.Data(), value.Length());
  }
  if (r) return r;
  // A value with both quotes goes in double quotes, its own written as an entity.
  const bool hasDouble = written.FindChar('"', 0) >= 0;
  // A value with only double quotes inside goes in single quotes, so it needs no change; one with
  // neither or only single quotes goes in double quotes.
  const bool hasSingle = written.FindChar('\'', 0) >= 0;
  const char quote = hasDouble && !hasSingle ? '\'' : '"';
  r = HTMLText.AppendByte('=');
  if (!r) r = HTMLText.AppendByte(static_cast<uint8_t>(quote));
  for (int32_t i = 0; !r && i < written.Length(); ++i) {
    r = quote == '"' && written.CharAt(i) == '"' ? HTMLText.AppendCStr("&quot;")
                                                 : HTMLText.AppendByte(written.Bytes()[i]);
  }
  if (!r) r = HTMLText.AppendByte(static_cast<uint8_t>(quote));
  return r;
}

int HTMLImport::StartElement(const char*, const char* localName, const char* qualifiedName,
                             bool emptyTag) {
  if (result_) return 0;
  result_ = HTMLText.AppendByte('<');
  if (!result_) result_ = HTMLText.AppendCStr(qualifiedName);
  Kind kind = Kind::kOther;
  if (Is(localName, "IMG")) kind = Kind::kImage;
  if (Is(localName, "LINK")) kind = Kind::kLink;
  if (Is(localName, "BASE")) kind = Kind::kBase;
  if (Is(localName, "BODY") || Is(localName, "TABLE") || Is(localName, "TD") || Is(localName, "TH"))
    kind = Kind::kBackground;
  if (Is(localName, "PRE")) inPre_ = 1;
  if (Is(localName, "Style")) inStyle_ = 1;
  // While one excluded element is open, another inside it is not recorded, so the text comes back
  // at the end tag of the outer one.
  if (excludeTags_.Count() && openExcluded_.IsEmpty()) {
    for (int32_t i = 0; i < excludeTags_.Count(); ++i) {
      if (Is(localName, excludeTags_.Item(i)) && !result_)
        result_ = openExcluded_.AssignCStr(localName);
    }
  }
  const XMLAttributeTable& attributes = ImportEngine.Attributes();
  for (int32_t i = 0; i < attributes.Count() && !result_; ++i) {
    const ByteString* name = attributes.NameAt(i);
    const ByteString* value = attributes.ValueAt(i);
    ByteString empty;
    result_ = WriteAttribute(kind, name ? *name : empty, value ? *value : empty);
  }
  if (!result_) result_ = HTMLText.AppendCStr(emptyTag ? "/>" : ">");
  // Breaks come from start tags alone: a paragraph gives an empty line, the elements below a new
  // line. The digit test takes H1 but not HR.
  const char* breaks = "";
  if (Is(localName, "P")) breaks = "\r\n\r\n";
  for (const char* one : {"BR", "LI", "DT", "DD", "UL", "OL", "TR", "DIV"})
    if (Is(localName, one)) breaks = "\r\n";
  if ((localName[0] == 'H' || localName[0] == 'h') && localName[1] >= '1' && localName[1] <= '9' &&
      !localName[2])
    breaks = "\r\n";
  if (!result_) result_ = PlainText.AppendCStr(breaks);
  // Sets cells and items apart: a row with the cells "a" and "b" gives a line break and then "  a
  // b".
  for (const char* spaced : {"TD", "TH", "LI", "DT", "DD"})
    if (!result_ && Is(localName, spaced)) result_ = PlainText.AppendCStr("  ");
  return 0;
}

}  // namespace tavrel
