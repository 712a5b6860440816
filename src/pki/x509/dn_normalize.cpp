/*
 * Turns a distinguished-name text into sorted NAME=value pairs so that differently written names
 * can be compared as strings. NormalizedDNPairs works on a copy whose "+" separators are commas,
 * reads it token by token, canonicalises each name, then sorts the pairs. NormalizeDNText joins
 * the pairs, so "O=b+cn=a" becomes "CN=a,O=b". When reading fails it hands back the input text
 * instead.
 */
#include "pki/x509/dn_normalize.h"

#include <cstring>

#include "pki/x509/oid_names.h"
#include "platform/text.h"
#include "pubkey/keys/dn_token.h"

namespace tavrel {

namespace {

// The copy that the tokenizer reads: unquoted, unescaped "+" separators become ",".
int SeparatorsAsCommas(const char* text, ByteString& copy) {
  // The replacement keeps the length, so CN=a+O=b becomes CN=a,O=b while CN="a+b" stays as it is.
  int result = copy.AssignCStr(text);
  if (result) return result;
  bool quoted = false;
  for (int32_t i = 0; i < copy.Length(); ++i) {
    char c = copy.CharAt(i);
    if (c == '\\') {
      // The escaped character is skipped unread, so an escaped quote does not toggle the quoted
      // state and an escaped "+" stays a plus.
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '+' && !quoted) {
      copy.SetCharAt(i, ',');
    }
  }
  return 0;
}

int CanonicalName(ByteString& name) {
  int result = 0;
  if (name.Length() > 4 && plat::lstrcmpiA(ByteString(name.CStr(), 4).CStr(), "OID.") == 0 &&
      IsDottedOid(name.CStr() + 4)) {
    result = name.DeleteLeft(4);
  }
  if (!result && IsDottedOid(name.CStr())) {
    ByteString shortName;
    result = AttributeNameFromOid(name.CStr(), shortName);
    if (!result) result = name.AssignString(shortName);
  }
  // Upper-casing comes before the rename table because strcmp is case-sensitive: "email" becomes
  // "EMAIL", then "E". Names found from an OID pass through the same steps, so both spellings end
  // alike.
  if (!result) result = name.ToUpper();
  if (result) return result;
  static constexpr const char* kRenames[][2] = {
      {"S", "ST"}, {"EMAIL", "E"}, {"EMAILADDRESS", "E"}, {"TITLE", "T"}};
  for (const auto& rename : kRenames) {
    if (std::strcmp(name.CStr(), rename[0]) == 0) return name.AssignCStr(rename[1]);
  }
  return 0;
}

// Pair a occupies items 2a and 2a+1. The order is strict: equal pairs are not greater, so
// duplicates are kept and not swapped.
bool Greater(const StringList& pairs, int32_t a, int32_t b) {
  int byName = plat::lstrcmpA(pairs.Item(2 * a), pairs.Item(2 * b));
  if (byName != 0) return byName > 0;
  return plat::lstrcmpA(pairs.Item(2 * a + 1), pairs.Item(2 * b + 1)) > 0;
}

int SwapPairs(StringList& pairs, int32_t a, int32_t b) {
  // Pair a is copied first because the SetItem calls for its slots overwrite it before it is
  // written to pair b.
  ByteString name(pairs.Item(2 * a), pairs.ItemLength(2 * a));
  ByteString value(pairs.Item(2 * a + 1), pairs.ItemLength(2 * a + 1));
  int result = pairs.SetItem(2 * a, pairs.Item(2 * b), pairs.ItemLength(2 * b));
  if (!result)
    result = pairs.SetItem(2 * a + 1, pairs.Item(2 * b + 1), pairs.ItemLength(2 * b + 1));
  if (!result) result = pairs.SetItem(2 * b, name.CStr(), name.Length());
  if (!result) result = pairs.SetItem(2 * b + 1, value.CStr(), value.Length());
  return result;
}

}  // namespace

// False with result 0 means the text has the wrong shape; false with a nonzero result carries a
// failure code. In both cases pairs may hold what was read so far, unsorted, so use it only after
// true.
bool NormalizedDNPairs(const char* text, StringList& pairs, int& result) {
  pairs.Clear();
  result = 0;
  ByteString copy;
  if ((result = SeparatorsAsCommas(text ? text : "", copy)) != 0) return false;
  // position walks through copy's own buffer, so copy must not change while tokens are read.
  const char* position = copy.CStr();
  ByteString name, token, value;
  while (*position) {
    if ((result = NextDNToken(position, name)) != 0) return false;
    if ((result = CanonicalName(name)) != 0) return false;
    if ((result = NextDNToken(position, token)) != 0) return false;
    if (std::strcmp(token.CStr(), "=") != 0) return false;
    if ((result = NextDNToken(position, value)) != 0) return false;
    // In "CN=,O=x" the token after "=" is already the separating comma. It stands for an empty
    // value, and since the separator is thereby consumed, the loop goes straight to the next name.
    bool emptyValue = value.IsEmpty() || std::strcmp(value.CStr(), ",") == 0;
    if (emptyValue) value.Clear();
    if ((result = pairs.Append(name.CStr(), name.Length())) != 0) return false;
    if ((result = pairs.Append(value.CStr(), value.Length())) != 0) return false;
    if (emptyValue) continue;
    if ((result = NextDNToken(position, token)) != 0) return false;
    if (token.IsEmpty() && !*position) break;
    if (std::strcmp(token.CStr(), ",") != 0) return false;
  }
  int32_t count = pairs.Count() / 2;
  // Each pass moves the smallest remaining pair down to index end by swapping neighbours, so name
  // and value travel together.
  for (int32_t end = 0; end < count; ++end) {
    for (int32_t i = count - 1; i > end; --i) {
      if (Greater(pairs, i - 1, i) && (result = SwapPairs(pairs, i - 1, i)) != 0) return false;
    }
  }
  return true;
}

int NormalizeDNText(const char* text, ByteString& out) {
  out.Clear();
  StringList pairs;
  int result = 0;
  if (!NormalizedDNPairs(text, pairs, result)) {
    int copied = out.AssignCStr(text ? text : "");
    return result ? result : copied;
  }
  for (int32_t i = 0; i < pairs.Count() && !result; i += 2) {
    if (i) result = out.AppendByte(',');
    if (!result) result = out.Append(pairs.Item(i), pairs.ItemLength(i));
    if (!result) result = out.AppendByte('=');
    if (!result) result = out.Append(pairs.Item(i + 1), pairs.ItemLength(i + 1));
  }
  // A failure halfway through joining replaces the partial text with the input, and the code is
  // still returned.
  if (result) out.AssignCStr(text ? text : "");
  return result;
}

}  // namespace tavrel
