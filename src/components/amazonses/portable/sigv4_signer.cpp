#include "components/amazonses/portable/sigv4_signer.h"

#include "components/amazonses/portable/aws_query_coding.h"
#include "components/amazonses/portable/pair_views.h"
#include "crypto/crypto_provider.h"

namespace tavrel {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value with its outer blanks removed and every inner run of blanks written as one space:
// the form both ends of a signature agree on, whatever spacing a header was given.
int AppendCanonicalValue(ByteString& out, const char* value, int32_t length) {
  int32_t begin = 0, end = length;
  while (begin < end && IsBlank(value[begin])) ++begin;
  while (end > begin && IsBlank(value[end - 1])) --end;
  bool inBlank = false;
  for (int32_t i = begin; i < end; ++i) {
    if (IsBlank(value[i])) {
      inBlank = true;
      continue;
    }
    if (inBlank) {
      if (int r = out.AppendByte(' ')) return r;
      inBlank = false;
    }
    // The bytes between blanks go in runs, so a long value costs one append per word.
    int32_t runEnd = i;
    while (runEnd < end && !IsBlank(value[runEnd])) ++runEnd;
    if (int r = out.Append(value + i, runEnd - i)) return r;
    i = runEnd - 1;
  }
  return 0;
}

int HMACSHA256Raw(const ByteString& key, const char* data, ByteString& out) {
  ByteString text(data);
  return ComputeHMAC(kHMACSHA256ProviderId, key.CStr(), key.Length(), text.CStr(), text.Length(),
                     out);
}

}  // namespace

int SHA256Hex(const void* data, int32_t length, ByteString& out) {
  ByteString digest;
  if (int r = ComputeHash(kSHA256ProviderId, data, length, digest)) return r;
  out.Clear();
  return out.AppendHexBytes(digest.CStr(), digest.Length());
}

int CanonicalURI(const char* path, bool decodeSlashes, ByteString& out) {
  out.Clear();
  if (!path || path[0] != '/') {
    if (int r = out.AppendByte('/')) return r;
  }
  if (int r = out.AppendCStr(path ? path : "")) return r;
  return decodeSlashes ? out.ReplaceAllCStr("%2F", "/") : 0;
}

int CanonicalQuery(const StringList& names, const StringList& values, ByteString& out) {
  out.Clear();
  PairViews pairs;
  if (int r = pairs.Load(names, values)) return r;
  // The sort runs on the sent form: an encoded byte sorts where the receiver sees it.
  StringList wireNames, wireValues;
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    ByteString name, value;
    const PairView& p = pairs.At(i);
    int r = AppendWireQueryText(name, p.name, p.nameLength);
    if (!r) r = AppendWireQueryText(value, p.value, p.valueLength);
    if (!r) r = wireNames.Append(name.CStr(), name.Length());
    if (!r) r = wireValues.Append(value.CStr(), value.Length());
    if (r) return r;
  }
  if (int r = pairs.Load(wireNames, wireValues)) return r;
  pairs.SortByNameThenValue();
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    const PairView& p = pairs.At(i);
    int r = i ? out.AppendByte('&') : 0;
    if (!r) r = out.Append(p.name, p.nameLength);
    if (!r) r = out.AppendByte('=');
    if (!r) r = out.Append(p.value, p.valueLength);
    if (r) return r;
  }
  return 0;
}

int CanonicalHeaders(const StringList& names, const StringList& values, ByteString& block,
                     ByteString& signedNames) {
  block.Clear();
  signedNames.Clear();
  StringList lowerNames;
  for (int32_t i = 0; i < names.Count(); ++i) {
    ByteString name(names.Item(i), names.ItemLength(i));
    int r = name.ToLower();
    if (!r) r = lowerNames.Append(name.CStr(), name.Length());
    if (r) return r;
  }
  PairViews pairs;
  if (int r = pairs.Load(lowerNames, values)) return r;
  // Equal names keep their list order: their values are joined with "," in that order.
  pairs.SortByNameKeepingOrder();
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    const PairView& p = pairs.At(i);
    const bool sameAsBefore =
        i > 0 &&
        CompareBytes(pairs.At(i - 1).name, pairs.At(i - 1).nameLength, p.name, p.nameLength) == 0;
    int r = 0;
    if (sameAsBefore) {
      r = block.DropLast();  // the LF of the name's line so far
      if (!r) r = block.AppendByte(',');
    } else {
      if (i && !r) r = signedNames.AppendByte(';');
      if (!r) r = signedNames.Append(p.name, p.nameLength);
      if (!r) r = block.Append(p.name, p.nameLength);
      if (!r) r = block.AppendByte(':');
    }
    if (!r) r = AppendCanonicalValue(block, p.value, p.valueLength);
    if (!r) r = block.AppendByte('\n');
    if (r) return r;
  }
  return 0;
}

int SigV4SigningKey(const char* secretKey, const char* dateStamp, const char* region,
                    const char* service, ByteString& key) {
  WipingString k("AWS4");
  WipingString next;
  if (int r = k.AppendCStr(secretKey ? secretKey : "")) return r;
  for (const char* step : {dateStamp, region, service, "aws4_request"}) {
    if (int r = HMACSHA256Raw(k, step ? step : "", next)) return r;
    if (int r = k.AssignString(next)) return r;
  }
  return key.AssignString(k);
}

int SignV4Core(const SigV4Input& in, SigV4Output& out) {
  const StringList empty;
  const StringList& queryNames = in.queryNames ? *in.queryNames : empty;
  const StringList& queryValues = in.queryValues ? *in.queryValues : empty;
  const StringList& headerNames = in.headerNames ? *in.headerNames : empty;
  const StringList& headerValues = in.headerValues ? *in.headerValues : empty;

  ByteString uri, query, headers, requestHash;
  if (int r = CanonicalURI(in.path, in.decodeSlashes, uri)) return r;
  if (int r = CanonicalQuery(queryNames, queryValues, query)) return r;
  if (int r = CanonicalHeaders(headerNames, headerValues, headers, out.signedHeaders)) return r;

  ByteString& cr = out.canonicalRequest;
  cr.Clear();
  int r = cr.AppendCStr(in.method);
  for (const ByteString* part : {&uri, &query}) {
    if (!r) r = cr.AppendByte('\n');
    if (!r) r = cr.AppendString(*part);
  }
  if (!r) r = cr.AppendByte('\n');
  if (!r) r = cr.AppendString(headers);
  if (!r) r = cr.AppendByte('\n');
  if (!r) r = cr.AppendString(out.signedHeaders);
  if (!r) r = cr.AppendByte('\n');
  if (!r) r = cr.AppendCStr(in.payloadHash);
  if (r) return r;

  ByteString dateStamp(in.amzDate, 8);
  if (ByteString(in.amzDate).Length() < 8) dateStamp.AssignCStr(in.amzDate);
  ByteString& scope = out.credentialScope;
  scope.Clear();
  r = scope.AppendString(dateStamp);
  for (const char* part : {in.region, in.service, "aws4_request"}) {
    if (!r) r = scope.AppendByte('/');
    if (!r) r = scope.AppendCStr(part);
  }
  if (!r) r = SHA256Hex(cr.CStr(), cr.Length(), requestHash);
  if (r) return r;

  ByteString& sts = out.stringToSign;
  sts.Clear();
  r = sts.AppendCStr("AWS4-HMAC-SHA256\n");
  if (!r) r = sts.AppendCStr(in.amzDate);
  if (!r) r = sts.AppendByte('\n');
  if (!r) r = sts.AppendString(scope);
  if (!r) r = sts.AppendByte('\n');
  if (!r) r = sts.AppendString(requestHash);
  if (r) return r;

  WipingString key;
  ByteString mac;
  if ((r = SigV4SigningKey(in.secretKey, dateStamp.CStr(), in.region, in.service, key))) return r;
  if ((r = ComputeHMAC(kHMACSHA256ProviderId, key.CStr(), key.Length(), sts.CStr(), sts.Length(),
                       mac)))
    return r;
  out.signature.Clear();
  if ((r = out.signature.AppendHexBytes(mac.CStr(), mac.Length()))) return r;

  ByteString& auth = out.authorization;
  auth.Clear();
  r = auth.AppendCStr("AWS4-HMAC-SHA256 Credential=");
  if (!r) r = auth.AppendCStr(in.accessKey);
  if (!r) r = auth.AppendByte('/');
  if (!r) r = auth.AppendString(scope);
  if (!r) r = auth.AppendCStr(",SignedHeaders=");
  if (!r) r = auth.AppendString(out.signedHeaders);
  if (!r) r = auth.AppendCStr(",Signature=");
  if (!r) r = auth.AppendString(out.signature);
  return r;
}

int SigningHostOfURL(const char* url, ByteString& host) {
  ByteString text(url ? url : "");
  host.Clear();
  const int32_t scheme = text.Find("://", 0);
  const bool https = scheme == 5 && text.FindNoCase("https", 0) == 0;
  const bool http = scheme == 4 && text.FindNoCase("http", 0) == 0;
  int32_t start = scheme > 0 ? scheme + 3 : 0;
  int32_t end = start;
  while (end < text.Length() && text.CharAt(end) != '/' && text.CharAt(end) != '?' &&
         text.CharAt(end) != '#')
    ++end;
  for (int32_t i = end - 1; i >= start; --i) {
    if (text.CharAt(i) == '@') {
      start = i + 1;
      break;
    }
  }
  if (int r = host.Append(text.CStr() + start, end - start)) return r;
  if ((https && host.EndsWith(":443")) || (http && host.EndsWith(":80")))
    return host.TruncateKeepCapacity(host.Length() - (https ? 4 : 3));
  return 0;
}

int SortQueryLists(StringList& names, StringList& values) {
  PairViews pairs;
  if (int r = pairs.Load(names, values)) return r;
  pairs.SortByNameThenValue();
  StringList sortedNames, sortedValues;
  for (int32_t i = 0; i < pairs.Count(); ++i) {
    const PairView& p = pairs.At(i);
    int r = sortedNames.Append(p.name, p.nameLength);
    if (!r) r = sortedValues.Append(p.value, p.valueLength);
    if (r) return r;
  }
  names = static_cast<StringList&&>(sortedNames);
  values = static_cast<StringList&&>(sortedValues);
  return 0;
}

}  // namespace tavrel
