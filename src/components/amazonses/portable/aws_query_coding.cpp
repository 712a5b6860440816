/*
 * Builds and splits the texts of AWS query requests. The encoders share one routine and differ
 * only in a 96-entry keep table, computed at compile time; the form writers add encoded pairs to a
 * growing form text. The two parsers go the other way, cutting a caller's text into a pair of
 * parallel lists in which entry i of one belongs to entry i of the other. No state is kept between
 * calls, and failures come back as nonzero codes.
 */
#include "components/amazonses/portable/aws_query_coding.h"

#include "core/codec/date_time.h"
#include "core/codec/url_coding.h"
#include "core/text/format_string.h"

namespace tavrel {
namespace {

constexpr bool IsAWSUnreserved(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Printable ASCII but the blank: what a request line carries unchanged.
constexpr bool IsWireSafe(int c) {
  return c > 32 && c < 127;
}

// Entry c - 32 tells whether byte c stays as it is, so "A" (65) is entry 33. The table covers 32
// to 127 only; bytes outside that range have no entry.
struct CodingTable {
  uint8_t entries[96];
  constexpr explicit CodingTable(bool (*keep)(int)) : entries() {
    for (int c = 32; c < 128; ++c) entries[c - 32] = keep(c) ? 1 : 0;
  }
};
constexpr CodingTable kAWSUnreserved(IsAWSUnreserved);
constexpr CodingTable kWireSafe(IsWireSafe);

// Measures first, then writes. Both steps must get the same table, or the computed length would
// not match the bytes written. Null or empty input appends nothing and succeeds.
int AppendEncoded(ByteString& out, const char* data, int32_t length, const uint8_t* table) {
  if (!data || length <= 0) return 0;
  return AppendComputed(out, URLEncodedLength(data, length, table), data, length,
                        [&](char* to, const uint8_t* from) {
                          URLEncodeInto(to, reinterpret_cast<const char*>(from), length, table);
                        });
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The bytes [begin, end) without the blanks at either end.
void TrimRange(const char* text, int32_t& begin, int32_t& end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
}

// Keeps the two lists the same length: if the value cannot be appended, the name just added is
// taken back before the error is returned.
int AppendPair(StringList& names, StringList& values, const char* name, int32_t nameLength,
               const char* value, int32_t valueLength) {
  if (int r = names.Append(name, nameLength)) return r;
  if (int r = values.Append(value, valueLength)) {
    names.RemoveAt(names.Count() - 1);
    return r;
  }
  return 0;
}

int32_t CLength(const char* text) {
  int32_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

}  // namespace

const uint8_t* AWSUnreservedTable() {
  return kAWSUnreserved.entries;
}

int AppendAWSEncoded(ByteString& out, const char* data, int32_t length) {
  return AppendEncoded(out, data, length, kAWSUnreserved.entries);
}

// With this table "a b&c=%20" becomes "a%20b&c=%20": the separators and the existing escape stay,
// and only the blank is coded.
int AppendWireQueryText(ByteString& out, const char* data, int32_t length) {
  return AppendEncoded(out, data, length, kWireSafe.entries);
}

// The name goes in unencoded, so it must already be fit for a form. With "A=1" in the form, name
// "Source" and value "a@b" give "A=1&Source=a%40b". A null value counts as empty.
int AddFormParam(ByteString& form, const char* name, const char* value) {
  const int32_t valueLength = CLength(value);
  if (valueLength == 0) return 0;
  const int32_t before = form.Length();
  int r = form.IsEmpty() ? 0 : form.AppendByte('&');
  if (!r) r = form.AppendCStr(name);
  if (!r) r = form.AppendByte('=');
  if (!r) r = AppendAWSEncoded(form, value, valueLength);
  // A failure halfway cuts the form back to its old length, so no half-written parameter is left
  // behind.
  if (r) form.TruncateKeepCapacity(before);
  return r;
}

// Zero is written as "0", which is not empty, so unlike an empty text it does add a parameter.
int AddFormParamInt(ByteString& form, const char* name, int64_t value) {
  ByteString text;
  if (int r = text.AppendInt64(value)) return r;
  return AddFormParam(form, name, text.CStr());
}

int ISOTimestampAt(int64_t unixMs, ByteString& out) {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (int r = SplitUnixMs(unixMs, &year, &month, &day, &hour, &minute, &second, &ms, nullptr))
    return r;
  return FormatString(out, "%i-%02i-%02iT%02i:%02i:%02i.%03iZ", year, month, day, hour, minute, 0,
                      0);
}

// "a=1&b&=x&c=d=e" gives a with "1", b with an empty value and c with "d=e", since only the first
// "=" splits; "=x" is dropped. Null text adds nothing. On an error the pairs already appended stay
// in the lists.
int ParseQueryText(const char* text, StringList& names, StringList& values) {
  const int32_t length = CLength(text);
  int32_t start = 0;
  while (start <= length) {
    int32_t end = start;
    while (end < length && text[end] != '&') ++end;
    int32_t eq = start;
    while (eq < end && text[eq] != '=') ++eq;
    if (eq > start) {
      const int32_t valueStart = eq < end ? eq + 1 : end;
      if (int r = AppendPair(names, values, text + start, eq - start, text + valueStart,
                             end - valueStart))
        return r;
    }
    start = end + 1;
  }
  return 0;
}

// Only the pair CR LF ends a line; a lone CR or LF remains part of the text around it. "Host:
// a:80" gives "Host" and "a:80", because the first colon splits.
int ParseHeaderLines(const char* text, StringList& names, StringList& values) {
  const int32_t length = CLength(text);
  int32_t start = 0;
  while (start < length) {
    int32_t end = start;
    while (end < length && !(text[end] == '\r' && end + 1 < length && text[end + 1] == '\n')) ++end;
    if (end > start) {
      int32_t colon = start;
      while (colon < end && text[colon] != ':') ++colon;
      int32_t nameBegin = start, nameEnd = colon < end ? colon : end;
      // Without a colon the value range starts at the line's start as well, which makes the whole
      // line both name and value.
      int32_t valueBegin = colon < end ? colon + 1 : start, valueEnd = end;
      TrimRange(text, nameBegin, nameEnd);
      TrimRange(text, valueBegin, valueEnd);
      if (int r = AppendPair(names, values, text + nameBegin, nameEnd - nameBegin,
                             text + valueBegin, valueEnd - valueBegin))
        return r;
    }
    // Skips the CR LF. After the last line this lands beyond length, which ends the loop.
    start = end + 2;
  }
  return 0;
}

}  // namespace tavrel
