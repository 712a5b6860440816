// The certificate properties as texts, and the alternative-name and time texts behind them.
#include <cstring>

#include "core/codec/date_time.h"
#include "core/codec/hex.h"
#include "crypto/crypto_provider.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/asn1/asn1_time.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/ip_text.h"
#include "pki/x509/oid_names.h"
#include "pki/x509/x509_decode.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// Reads `width` digits at text[at]; false when any is not a digit.
bool Digits(const char* text, int32_t at, int32_t width, int32_t& value) {
  // Digits does no bounds check of its own, so the caller must have made sure that at + width lies
  // within the text. On failure value may hold the digits read so far.
  value = 0;
  for (int32_t i = 0; i < width; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The any flag, not the emptiness of out, decides whether a separator goes first, so an entry with
// empty text still counts and the next one is separated from it. A null prefix adds nothing.
int AppendEntry(ByteString& out, bool& any, const char* separator, const char* prefix,
                const ByteString& entry) {
  int result = 0;
  if (any) result = out.AppendCStr(separator);
  if (!result && prefix) result = out.AppendCStr(prefix);
  if (!result) result = out.AppendString(entry);
  any = true;
  return result;
}

// The text of one GeneralName, its prefix, and whether it yields an entry at all.
int GeneralNameEntry(const Asn1Element& name, ByteString& entry, const char*& prefix, bool& has) {
  // With has false and a result of 0 the caller skips the name and goes on; a nonzero result ends
  // the whole list. That is how an otherName of another shape, or an unhandled choice, drops out
  // without spoiling its neighbours.
  has = false;
  prefix = nullptr;
  ByteString content;
  int result = name.GetContent(content);
  if (result) return result;
  // The low four bits give the choice number whether or not the constructed bit is set: 0x86 gives
  // 6 (uri) and 0xA4 gives 4 (dirname).
  switch (name.Tag() & 0x0F) {
    case 0: {
      // otherName: type-id, [0] value; the entry is the value's content.
      Asn1Element other(name.CStr(), name.Length());
      // The order matters: ChildCount is meaningful after Parse, and GetChild(1) is dereferenced
      // only once two children are known to exist.
      if (other.Parse() != 0 || other.ChildCount() != 2 || other.GetChild(1)->Tag() != 0xA0)
        return 0;
      DERBuffer value;
      if ((result = other.GetChild(1)->GetContent(value)) != 0) return result;
      if (value.GetElement(0, entry) != 0) return 0;
      has = true;
      return EscapeNulBytes(entry);
    }
    case 1:
      prefix = "email:";
      break;
    case 2:
      prefix = "dns:";
      break;
    case 6:
      prefix = "uri:";
      break;
    case 8:
      prefix = "rid:";
      break;
    case 4:
      prefix = "dirname:";
      has = true;
      return NameToText(content.CStr(), content.Length(), entry);
    case 7:
      prefix = "ip:";
      has = true;
      return FormatIPAddress(content.Bytes(), content.Length(), entry);
    default:
      return 0;
  }
  if ((name.Tag() & 0x0F) == 8) {
    // registeredID: the OID in dotted form.
    DERBuffer oid;
    // The name carries its own context tag in place of the OID tag, so the content is wrapped
    // again under kTagOid before GetOidAt can read it. If either step fails, the raw content
    // becomes the entry below.
    if (oid.WriteString(content.CStr(), content.Length(), kTagOid) == 0 &&
        oid.GetOidAt(0, entry) == 0) {
      has = true;
      return 0;
    }
  }
  has = true;
  result = entry.AssignString(content);
  return result ? result : EscapeNulBytes(entry);
}

}  // namespace

// Takes YYYYMMDDHH, then optional minutes, seconds, fraction and zone. The year is read as four
// digits, so a two-digit one must be widened beforehand: "240101120000" would be taken as year
// 2401, month 01, day 12. out is assigned only after parsing and formatting have both succeeded.
int FormatASN1TimeText(const char* timeText, const char* pattern, ByteString& out, bool convert,
                       bool* hadZone) {
  if (!timeText) return kAsn1Malformed;
  int32_t length = static_cast<int32_t>(std::strlen(timeText));
  int32_t year, month, day, hour, minute = 0, second = 0, millisecond = 0;
  if (length < 10 || !Digits(timeText, 0, 4, year) || !Digits(timeText, 4, 2, month) ||
      !Digits(timeText, 6, 2, day) || !Digits(timeText, 8, 2, hour))
    return kAsn1Malformed;
  int32_t at = 10;
  // Seconds are looked for only after minutes. If just one digit follows the hour, at stays on
  // that digit, no later branch consumes it, and the at != length test rejects the text, so a
  // half-read minute never gets through.
  if (length >= 12 && Digits(timeText, 10, 2, minute)) {
    at = 12;
    if (length >= 14 && Digits(timeText, 12, 2, second)) at = 14;
  }
  if (timeText[at] == '.') {
    ++at;
    int32_t digits = 0;
    while (timeText[at] >= '0' && timeText[at] <= '9') {
      // Digits past the third are consumed but dropped, so a longer fraction is cut, not rounded:
      // ".12345" gives 123.
      if (digits < 3) millisecond = millisecond * 10 + (timeText[at] - '0');
      ++digits;
      ++at;
    }
    // Scales a short fraction up to milliseconds: ".5" leaves 5 after one digit, and two rounds
    // make it 500.
    for (int32_t d = digits; d < 3; ++d) millisecond *= 10;
  }
  bool zone = false;
  int32_t offsetMinutes = 0;
  if (timeText[at] == 'Z') {
    zone = true;
    ++at;
  } else if (timeText[at] == '+' || timeText[at] == '-') {
    int32_t hh, mm;
    // Exactly five characters must remain, sign plus hhmm. The length test comes first so that
    // Digits stays inside the text.
    if (length - at != 5 || !Digits(timeText, at + 1, 2, hh) || !Digits(timeText, at + 3, 2, mm))
      return kAsn1Malformed;
    offsetMinutes = (hh * 60 + mm) * (timeText[at] == '+' ? 1 : -1);
    zone = true;
    at += 5;
  }
  if (at != length) return kAsn1Malformed;
  // Digits never yields a negative value, so only month and day need a lower bound. Second 60 is
  // let through for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return kAsn1Malformed;
  if (hadZone) *hadZone = zone;
  // The offset is subtracted to reach UTC: 10:00+0130 has offsetMinutes 90, and adding -90 gives
  // 08:30. This must come before the local conversion, which expects UTC fields.
  if (offsetMinutes) {
    if (AddMinutesToDate(&year, &month, &day, &hour, &minute, -offsetMinutes) != 0)
      return kAsn1Malformed;
  }
  // A text without a zone does not say what it is relative to, so its fields are formatted as they
  // stand even when convert is set.
  if (convert && zone) {
    // Always succeeds (its result is 1); a time the calendar cannot hold stays in UTC.
    int32_t weekday = 0;
    UtcDateFieldsToLocal(&year, &month, &day, &hour, &minute, &second, &millisecond, &weekday);
  }
  ByteString text;
  int result =
      FormatDateFieldsMs(text, pattern, year, month, day, hour, minute, second, millisecond);
  return result ? result : out.AssignString(text);
}

// With prefixes the entries join as "dns:a,dns:b", without them as "a, b". On an error out may
// already hold the earlier entries, so a caller that wants all or nothing must clear it.
int GeneralNamesToText(const void* der, int32_t length, bool withPrefixes, ByteString& out) {
  out.Clear();
  Asn1Element names(der, length);
  int result = names.Parse();
  if (result) return result;
  bool any = false;
  for (Asn1Element* name = names.FirstChild(); name; name = name->NextSibling()) {
    ByteString entry;
    const char* prefix = nullptr;
    bool has = false;
    if ((result = GeneralNameEntry(*name, entry, prefix, has)) != 0) return result;
    if (!has) continue;
    result =
        AppendEntry(out, any, withPrefixes ? "," : ", ", withPrefixes ? prefix : nullptr, entry);
    if (result) return result;
  }
  return 0;
}

// A missing extension is not an error: the result is 0 and value is empty, which is why callers
// test both. The first match wins. The stored value is a whole element, and GetElement strips that
// outer layer, leaving the bytes the callers parse as the extension's own structure.
int FindExtensionValue(const ExtensionList& extensions, const char* oid, ByteString& value) {
  value.Clear();
  for (int32_t i = 0; i < extensions.Count(); ++i) {
    X509Extension* extension = extensions.GetAt(i);
    if (extension && oid && plat::lstrcmpiA(extension->oid.CStr(), oid) == 0) {
      DERBuffer element(extension->value.CStr(), extension->value.Length());
      return element.GetElement(0, value);
    }
  }
  return 0;
}

// The returned pointer leads into resultText, which the other text getters here overwrite too.
// Copy the text before calling another getter on the same certificate.
const char* X509Certificate::GetExtensionValue(const char* oid) {
  FindExtensionValue(tbs.extensions, oid, resultText);
  return resultText.CStr();
}

// The appended Z marks the stored time as UTC, which lets it be converted to local time. The
// stored text must therefore carry no zone itself: a second one fails the parse and the result is
// empty, as it is for an empty date.
const char* X509Certificate::GetEffectiveDate(const char* pattern) {
  ByteString text(tbs.notBefore.CStr());
  text.AppendByte('Z');
  if (FormatASN1TimeText(text.CStr(), pattern, resultText, true) != 0) resultText.Clear();
  return resultText.CStr();
}

const char* X509Certificate::GetExpirationDate(const char* pattern) {
  ByteString text(tbs.notAfter.CStr());
  text.AppendByte('Z');
  if (FormatASN1TimeText(text.CStr(), pattern, resultText, true) != 0) resultText.Clear();
  return resultText.CStr();
}

// Works on a local value instead of resultText, so it can be const and leaves texts returned
// earlier intact. Zero means no extension, an unreadable one or no flags set; the caller cannot
// tell these apart.
uint32_t X509Certificate::GetKeyUsageFlags() const {
  ByteString value;
  if (FindExtensionValue(tbs.extensions, "2.5.29.15", value) != 0 || value.IsEmpty()) return 0;
  return DecodeKeyUsageValue(value.CStr(), value.Length());
}

const char* X509Certificate::GetKeyUsageText() {
  // Only the low eight flag bits reach the text; callers that need higher ones must use
  // GetKeyUsageFlags.
  KeyUsageToText(GetKeyUsageFlags() & 0xFF, resultText);
  return resultText.CStr();
}

const char* X509Certificate::GetSubjectAltNames(bool withPrefixes) {
  ByteString value;
  resultText.Clear();
  if (FindExtensionValue(tbs.extensions, "2.5.29.17", value) == 0 && !value.IsEmpty()) {
    // A failure halfway leaves the names read so far in resultText, so it is cleared to avoid
    // returning a partial list as if it were complete.
    if (GeneralNamesToText(value.CStr(), value.Length(), withPrefixes, resultText) != 0)
      resultText.Clear();
  }
  return resultText.CStr();
}

const char* X509Certificate::GetExtendedKeyUsage() {
  ByteString value;
  resultText.Clear();
  if (FindExtensionValue(tbs.extensions, "2.5.29.37", value) != 0 || value.IsEmpty())
    return resultText.CStr();
  Asn1Element list(value.CStr(), value.Length());
  if (list.Parse() != 0) return resultText.CStr();
  for (Asn1Element* oid = list.FirstChild(); oid; oid = oid->NextSibling()) {
    ByteString text;
    // An entry that is not a readable OID is skipped, and the rest are still listed in dotted
    // form.
    if (oid->GetOidAt(0, text) != 0) continue;
    if (!resultText.IsEmpty()) resultText.AppendCStr(", ");
    resultText.AppendString(text);
  }
  return resultText.CStr();
}

const char* X509Certificate::GetCRLDistributionPoints() {
  ByteString value;
  resultText.Clear();
  if (FindExtensionValue(tbs.extensions, "2.5.29.31", value) != 0 || value.IsEmpty())
    return resultText.CStr();
  Asn1Element points(value.CStr(), value.Length());
  if (points.Parse() != 0) return resultText.CStr();
  // Several points may repeat one location; seen keeps the first occurrence, so the order of the
  // certificate is preserved.
  StringList seen;
  for (Asn1Element* point = points.FirstChild(); point; point = point->NextSibling()) {
    if (point->Parse() != 0) continue;
    for (Asn1Element* part = point->FirstChild(); part; part = part->NextSibling()) {
      // Two nested [0] tags are unwrapped: the outer one is the point's distributionPoint field,
      // the inner one its fullName choice. Reasons, a CRL issuer or a relative name have other
      // tags and are passed over.
      if (part->Tag() != 0xA0 || part->Parse() != 0) continue;
      Asn1Element* fullName = part->GetChild(0);
      if (!fullName || fullName->Tag() != 0xA0 || fullName->Parse() != 0) continue;
      for (Asn1Element* name = fullName->FirstChild(); name; name = name->NextSibling()) {
        ByteString content;
        if (name->GetContent(content) != 0 || seen.Find(content.CStr()) >= 0) continue;
        seen.Append(content.CStr(), content.Length());
        if (!resultText.IsEmpty()) resultText.AppendCStr(", ");
        resultText.AppendString(content);
      }
    }
  }
  return resultText.CStr();
}

const char* X509Certificate::AccessLocation(const char* method) {
  ByteString value;
  resultText.Clear();
  if (FindExtensionValue(tbs.extensions, "1.3.6.1.5.5.7.1.1", value) != 0 || value.IsEmpty())
    return resultText.CStr();
  Asn1Element list(value.CStr(), value.Length());
  if (list.Parse() != 0) return resultText.CStr();
  for (Asn1Element* description = list.FirstChild(); description;
       description = description->NextSibling()) {
    if (description->Parse() != 0 || description->ChildCount() < 2) continue;
    ByteString oid, location;
    if (description->GetChild(0)->GetOidAt(0, oid) != 0 || std::strcmp(oid.CStr(), method) != 0)
      continue;
    if (description->GetChild(1)->GetContent(location) != 0) continue;
    if (location.StartsWith("http://") || location.StartsWith("https://")) {
      resultText.AssignString(location);
      break;
    }
  }
  return resultText.CStr();
}

const char* X509Certificate::GetOCSPResponderURL() {
  return AccessLocation("1.3.6.1.5.5.7.48.1");
}
const char* X509Certificate::GetCAIssuersURL() {
  return AccessLocation("1.3.6.1.5.5.7.48.2");
}

const char* X509Certificate::GetSerialHex() {
  DERBuffer serial(tbs.serialElement.CStr(), tbs.serialElement.Length());
  ByteString content;
  resultText.Clear();
  // The hex covers the INTEGER's content bytes without tag and length, including a leading sign
  // byte: 02 02 00 81 gives "0081".
  if (serial.GetElement(0, content) == 0)
    HexEncodeCase(content.CStr(), content.Length(), false, resultText);
  return resultText.CStr();
}

const char* X509Certificate::GetThumbprint(const char* hashName) {
  resultText.Clear();
  static const char* const kNames[] = {"MD5", "SHA1", "SHA256"};
  const char* known = nullptr;
  for (const char* name : kNames) {
    // Names match without regard to case but must otherwise be spelled as listed: "sha256" works,
    // "SHA-256" gives an empty text. known points at the table's spelling, so that is what the
    // hash lookup receives.
    if (hashName && plat::lstrcmpiA(hashName, name) == 0) known = name;
  }
  ByteString digest;
  // The digest is taken over the stored encoding of the whole certificate, signature included, and
  // is not rebuilt from the fields.
  if (known && ComputeHashByName(known, encoding.CStr(), encoding.Length(), digest) == 0)
    HexEncodeCase(digest.CStr(), digest.Length(), false, resultText);
  return resultText.CStr();
}

}  // namespace tavrel
