#include "components/amazonses/portable/query_signature_v2.h"

#include "components/amazonses/portable/aws_query_coding.h"
#include "components/amazonses/portable/sigv4_signer.h"
#include "crypto/kdf_keyed_ops.h"

#include <initializer_list>

namespace tavrel {

void QuerySignatureParams::Clear() {
  names_.Clear();
  values_.Clear();
  key_.Clear();
  spare_ = 0;
}

int QuerySignatureParams::AddCounted(const char* name, int32_t nameLength, const char* value,
                                     int32_t valueLength) {
  if (int r = names_.Append(name, nameLength)) return r;
  if (int r = values_.Append(value, valueLength)) {
    names_.RemoveAt(names_.Count() - 1);
    return r;
  }
  return 0;
}

int QuerySignatureParams::Add(const char* name, const char* value) {
  ByteString n(name ? name : ""), v(value ? value : "");
  return AddCounted(n.CStr(), n.Length(), v.CStr(), v.Length());
}

int QuerySignatureParams::AddTimestamp(int64_t unixMs) {
  ByteString stamp;
  if (int r = ISOTimestampAt(unixMs, stamp)) return r;
  return Add("Timestamp", stamp.CStr());
}

int QuerySignatureParams::SetSigningKey(const char* key) {
  return key_.AssignCStr(key ? key : "");
}

int QuerySignatureParams::CanonicalString(ByteString& out) {
  if (int r = SortQueryLists(names_, values_)) return r;
  return QueryString(out);
}

int QuerySignatureParams::QueryString(ByteString& out) const {
  out.Clear();
  for (int32_t i = 0; i < names_.Count(); ++i) {
    int r = i ? out.AppendByte('&') : 0;
    if (!r) r = AppendAWSEncoded(out, names_.Item(i), names_.ItemLength(i));
    if (!r) r = out.AppendByte('=');
    if (!r) r = AppendAWSEncoded(out, values_.Item(i), values_.ItemLength(i));
    if (r) return r;
  }
  return 0;
}

int QuerySignatureParams::StringToSign(const char* endpointURL, const ByteString& canonical,
                                       const char* verb, ByteString& out) {
  ByteString rest(endpointURL ? endpointURL : "");
  const int32_t scheme = rest.Find("://", 0);
  if (scheme >= 0) {
    if (int r = rest.DeleteLeft(scheme + 3)) return r;
  }
  ByteString host(rest), path("/");
  const int32_t slash = rest.FindChar('/', 0);
  if (slash >= 0) {
    if (int r = host.Assign(rest.CStr(), slash)) return r;
    if (int r = path.Assign(rest.CStr() + slash, rest.Length() - slash)) return r;
  }
  out.Clear();
  int r = out.AppendCStr(verb ? verb : "");
  for (const ByteString* part :
       std::initializer_list<const ByteString*>{&host, &path, &canonical}) {
    if (!r) r = out.AppendByte('\n');
    if (!r) r = out.AppendString(*part);
  }
  return r;
}

int QuerySignatureParams::Sign(const char* endpointURL, const ByteString& canonical,
                               ByteString& signature, const char* verb) {
  ByteString toSign;
  if (int r = StringToSign(endpointURL, canonical, verb, toSign)) return r;
  return ComputeSignatureHMAC(key_, toSign, "SHA1", signature, true);
}

int QuerySignatureParams::AppendSignedQuery(const char* endpointURL, ByteString& requestURL,
                                            const char* verb) {
  ByteString canonical, signature;
  if (int r = CanonicalString(canonical)) return r;
  if (int r = Sign(endpointURL, canonical, signature, verb)) return r;
  int r = requestURL.AppendString(canonical);
  if (!r) r = requestURL.AppendCStr("&Signature=");
  if (!r) r = AppendAWSEncoded(requestURL, signature.CStr(), signature.Length());
  return r;
}

}  // namespace tavrel
