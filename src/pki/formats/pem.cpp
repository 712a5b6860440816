/*
 * Writes DER as PEM text and reads PEM text back into labels, header texts and decoded bodies.
 * ReadBlocks moves one LineCursor through a BEGIN line, optional headers, base64 lines and an END
 * line, and adds a block to the three lists once its END line has matched, so one index names the
 * same block in all three. It stops at the first malformed block and keeps the blocks before it.
 * ParseHeaders splits a header text afterwards, and FormatCertificatesPEM runs the reader and
 * armours the certificates again.
 */
#include "pki/formats/pem.h"

#include <cstring>

#include "core/codec/base64.h"

namespace tavrel {

namespace {

// An empty line passes, as the loop has nothing to test. Up to two trailing '=' are dropped first,
// so "QUI=" passes and "QU=I" does not. A dash is outside the alphabet, which is how ReadBlocks
// notices the END line.
bool IsBase64Line(const ByteString& line) {
  int32_t n = line.Length();
  int32_t end = n;
  if (end > 0 && line.CharAt(end - 1) == '=') --end;
  if (end > 0 && line.CharAt(end - 1) == '=') --end;
  for (int32_t i = 0; i < end; ++i) {
    if (!IsBase64Char(line.CharAt(i))) return false;
  }
  return true;
}

// The lines of a text: a line ends at LF, CR or CR LF; each is trimmed of blanks.
class LineCursor {
 public:
  LineCursor(const char* text, int32_t length) : text_(text), length_(length) {}
  bool AtEnd() const { return pos_ >= length_; }
  void SkipWhitespace() {
    while (pos_ < length_ && IsBase64Space(text_[pos_])) ++pos_;
  }
  // Moves past the line it returns; at the end of the text it returns false and leaves line as it
  // was.
  bool Next(ByteString& line) {
    int32_t end = 0;
    int32_t next = Scan(end);
    if (next < 0) return false;
    Trimmed(pos_, end, line);
    pos_ = next;
    return true;
  }
  // Leaves pos_ alone, so ReadBlocks can judge the line after BEGIN and still read it again in its
  // loop.
  bool Peek(ByteString& line) {
    int32_t end = 0;
    int32_t next = Scan(end);
    if (next < 0) return false;
    Trimmed(pos_, end, line);
    return true;
  }

 private:
  // Sets end to the end of the current line and returns the start of the next one, or -1 when no
  // text is left.
  int32_t Scan(int32_t& end) const {
    if (pos_ >= length_) return -1;
    int32_t p = pos_;
    while (p < length_ && text_[p] != '\n' && text_[p] != '\r') ++p;
    end = p;
    if (p < length_ && text_[p] == '\r') ++p;
    // An LF is taken when it ends the line itself or follows the CR just taken. For "ab\r\ncd" end
    // is 2 and the result 4; in "a\n\nb" the second LF stays and gives an empty line, which ends
    // PEM headers.
    if (p < length_ && text_[p] == '\n' && (p == end || text_[p - 1] == '\r')) ++p;
    return p;
  }
  void Trimmed(int32_t begin, int32_t end, ByteString& line) const {
    while (begin < end && text_[begin] == ' ') ++begin;
    while (end > begin && text_[end - 1] == ' ') --end;
    line.Assign(text_ + begin, end - begin);
  }

  // Borrowed: the text must outlive the cursor.
  const char* text_;
  int32_t length_;
  int32_t pos_ = 0;
};

int32_t LeadingDashes(const ByteString& line) {
  int32_t n = 0;
  while (n < line.Length() && line.CharAt(n) == '-') ++n;
  return n;
}

// The text between dash runs of `dashes` at both ends, trimmed of blanks; false without them.
bool InsideDashes(const ByteString& line, int32_t dashes, ByteString& inner) {
  // Keeps the two runs from overlapping and the length passed to Assign from going negative.
  if (line.Length() < 2 * dashes) return false;
  for (int32_t i = 0; i < dashes; ++i) {
    if (line.CharAt(i) != '-' || line.CharAt(line.Length() - 1 - i) != '-') return false;
  }
  inner.Assign(line.CStr() + dashes, line.Length() - 2 * dashes);
  inner.TrimChar('-');
  inner.TrimChar(' ');
  return true;
}

bool IsArmourLine(const ByteString& line) {
  return line.Length() >= 8 && line.StartsWith("----") && line.EndsWith("----");
}

int SetError(ByteString& errorText, const char* prefix, const ByteString& line) {
  int result = errorText.AssignCStr(prefix);
  return result ? result : errorText.AppendString(line);
}

}  // namespace

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool IsBase64Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Padding counts towards the multiple of four: "QUJD RA==" has 8 characters and passes, "QUJDRA="
// has 7 and fails. A negative length means zero-terminated text.
bool LooksLikeBase64(const char* text, int32_t length) {
  if (!text) return false;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  int32_t i = 0;
  while (i < length && IsBase64Space(text[i])) ++i;
  if (i == length) return false;
  int32_t count = 0;
  for (; i < length; ++i) {
    char c = text[i];
    if (IsBase64Char(c)) {
      ++count;
    } else if (!IsBase64Space(c)) {
      if (c != '=') return false;
      ++count;
      ++i;
      if (i < length && text[i] == '=') {
        ++count;
        ++i;
      }
      // After the padding only whitespace may follow.
      for (; i < length; ++i) {
        if (!IsBase64Space(text[i])) return false;
      }
      break;
    }
  }
  return count > 0 && count % 4 == 0;
}

// Each step runs only while result is 0. Since out is cleared first, data must not point into it.
int PEMWriter::Write(ByteString& out, const char* label, const void* data, int32_t length) {
  out.Clear();
  if (!label) label = "";
  int result = out.AppendCStr("-----BEGIN ");
  if (!result) result = out.AppendCStr(label);
  if (!result) result = out.AppendCStr("-----\r\n");
  if (!result) result = Base64Encode(out, data, length, true, 64, false);
  if (!result) result = out.AppendCStr("\r\n-----END ");
  if (!result) result = out.AppendCStr(label);
  if (!result) result = out.AppendCStr("-----\r\n");
  if (result) out.Clear();
  return result;
}

int PEMEncode(const void* data, int32_t length, const char* label, ByteString& out) {
  // The block is complete before out is touched, so data may be the bytes of out itself.
  ByteString block;
  int result = PEMWriter::Write(block, label, data, length);
  return result ? result : out.AssignString(block);
}

int PEMReader::ReadBlocks(const char* text, int32_t length, StringList& labels, StringList& headers,
                          StringList& bodies, ByteString& errorText) {
  errorText.Clear();
  if (!text) return -1;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  LineCursor lines(text, length);
  int32_t found = 0;
  ByteString line, label, headerText, body, inner;
  while (true) {
    lines.SkipWhitespace();
    if (!lines.Next(line)) break;
    // Text between blocks is passed over without an error.
    if (!IsArmourLine(line)) continue;
    int32_t dashes = LeadingDashes(line);
    if ((dashes != 4 && dashes != 5) || !InsideDashes(line, dashes, inner) ||
        !inner.StartsWith("BEGIN ")) {
      SetError(errorText, "Invalid begin: ", line);
      break;
    }
    label.Assign(inner.CStr() + 6, inner.Length() - 6);
    label.TrimChar(' ');
    headerText.Clear();
    body.Clear();
    if (!lines.Peek(line)) break;
    bool inHeaders = false;
    // The first line after BEGIN decides: a header needs a colon, which is not a base64 character.
    if (!IsBase64Line(line)) {
      if (line.FindChar(':', 0) < 0) {
        SetError(errorText, "Invalid PEM line: ", line);
        break;
      }
      inHeaders = true;
    }
    bool complete = false, failed = false;
    while (lines.Next(line)) {
      if (inHeaders) {
        if (line.IsEmpty()) {
          inHeaders = false;
          continue;
        }
        // Headers also end without an empty line, at the first base64 line, unless the header line
        // before it ends in a backslash and so continues. That base64 line then falls through and
        // becomes the first body line.
        if (headerText.EndsWith("\\") || !IsBase64Line(line)) {
          // CR LF is the separator that ParseHeaders expects.
          if (!headerText.IsEmpty()) headerText.AppendCStr("\r\n");
          headerText.AppendString(line);
          continue;
        }
        inHeaders = false;
      }
      if (IsBase64Line(line)) {
        body.AppendString(line);
        continue;
      }
      // The end line.
      ByteString decoded;
      // Decoded in a copy, so that the error message can still quote the base64 text.
      decoded.AssignString(body);
      if (Base64Decode(decoded, false, true, true) != 0) {
        SetError(errorText, "Failed to Base64 decode body: ", body);
        failed = true;
        break;
      }
      ByteString endInner;
      if (LeadingDashes(line) < dashes || !InsideDashes(line, dashes, endInner) ||
          !endInner.StartsWith("END ") || std::strcmp(endInner.CStr() + 4, label.CStr()) != 0) {
        SetError(errorText, "Invalid end: ", line);
        failed = true;
        break;
      }
      int result = labels.Append(label.CStr(), label.Length());
      if (!result) result = headers.Append(headerText.CStr(), headerText.Length());
      if (!result) result = bodies.Append(decoded.CStr(), decoded.Length());
      if (result) return found ? 0 : -1;
      ++found;
      complete = true;
      break;
    }
    // A text that ends before the END line leaves complete false, and its partial block is
    // dropped.
    if (failed || !complete) break;
  }
  // Success may come with errorText set, when a later block was malformed.
  return found ? 0 : -1;
}

int PEMReader::ParseHeaders(const char* headerText, StringList& pairs) {
  if (!headerText) return 0;
  const char* p = headerText;
  while (*p) {
    const char* colon = std::strchr(p, ':');
    if (!colon || colon == headerText) break;
    ByteString name(p, static_cast<int32_t>(colon - p)), value;
    const char* v = colon + 1;
    while (*v == ' ') ++v;
    while (*v && *v != '\r') {
      // A backslash before CR LF continues the value on the next line; the three characters are
      // dropped.
      if (v[0] == '\\' && v[1] == '\r' && v[2] == '\n') {
        v += 3;
        continue;
      }
      value.AppendByte(static_cast<uint8_t>(*v++));
    }
    name.TrimChar(' ');
    value.TrimChar(' ');
    int result = pairs.Append(name.CStr(), name.Length());
    if (!result) result = pairs.Append(value.CStr(), value.Length());
    if (result) return result;
    if (!*v) break;
    // v stands on the CR. Normally CR and LF are both skipped; if the CR is the last character,
    // only one step is taken, so p lands on the terminating zero and not behind it.
    p = v[1] ? v + 2 : v + 1;
  }
  return 0;
}

int FormatCertificatesPEM(const char* text, StringList& out) {
  StringList labels, headers, bodies;
  ByteString error;
  // A text without a readable block is no error: nothing is appended and 0 is returned.
  if (PEMReader::ReadBlocks(text, -1, labels, headers, bodies, error) != 0) return 0;
  for (int32_t i = 0; i < labels.Count(); ++i) {
    if (std::strcmp(labels.Item(i), "CERTIFICATE") != 0) continue;
    ByteString armour("-----BEGIN CERTIFICATE-----\n");
    int result = Base64Encode(armour, bodies.Item(i), bodies.ItemLength(i), true, 64, false);
    if (!result) result = armour.AppendCStr("\n-----END CERTIFICATE-----\n");
    if (!result) result = out.Append(armour.CStr(), armour.Length());
    if (result) return result;
  }
  return 0;
}

}  // namespace tavrel
