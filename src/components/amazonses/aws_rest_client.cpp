#include "components/amazonses/aws_rest_client.h"

#include <cstring>

#include "components/amazonses/portable/aws_query_coding.h"
#include "components/amazonses/portable/sigv4_signer.h"
#include "core/config_setting.h"
#include "crypto/kdf_keyed_ops.h"
#include "net/http/portable/http_text.h"

namespace tavrel {

const char kAWSServiceDomain[] = "amazonaws.com";
const char kTextCustomBodyRefused[] =
    "This component only supports GETs. You cannot use this method to PUT custom requests "
    "containing RequestData.";
const char kTextTransferredRequestOff[] = "You must set TransferredRequest to On first.";
const char kTextMethodNotSupported[] = "The HTTP method is not supported.";

namespace {

const char kTextHashFailed[] = "Error when using hashing data with hash method 'sha-256'.";
const char kDefaultRegion[] = "us-east-1";

bool Is(const char* a, const char* b) {
  return std::strcmp(a ? a : "", b) == 0;
}

// The verbs the HTTP client sends as themselves.
bool IsSendableVerb(const char* verb) {
  for (const char* v : {"DELETE", "GET", "HEAD", "PATCH", "POST", "PUT"}) {
    if (Is(verb, v)) return true;
  }
  return false;
}

}  // namespace

AWSRestClient::AWSRestClient() = default;

AWSRestClient::~AWSRestClient() = default;

int AWSRestClient::FailWith(int code, const char* text) {
  SetLastErrorAndCode(code, text);
  return code;
}

int AWSRestClient::SetAccessKey(const char* text) {
  int r = AccessKey.AssignCStr(text ? text : "");
  return r ? r : AccessKey.TrimSpace();
}

int AWSRestClient::SetSecretKey(const char* text) {
  int r = SecretKey.AssignCStr(text ? text : "");
  return r ? r : SecretKey.TrimSpace();
}

int AWSRestClient::SetServiceName(const char* text) {
  int r = ServiceName.AssignCStr(text ? text : "");
  if (!r) r = ServiceName.ToLower();
  return r ? r : EndpointURL();
}

int AWSRestClient::SetRegion(const char* text) {
  if (int r = SetRegionField(text)) return r;
  return EndpointURL();
}

int AWSRestClient::SetRegionField(const char* text) {
  return Region.AssignCStr(text ? text : "");
}

int AWSRestClient::EndpointURL() {
  ByteString url("https://");
  int r = url.AppendString(ServiceName);
  if (!r) r = url.AppendByte('.');
  if (!r) r = url.AppendCStr(Region.IsEmpty() ? kDefaultRegion : Region.CStr());
  if (!r) r = url.AppendByte('.');
  if (!r) r = url.AppendCStr(kAWSServiceDomain);
  if (!r) r = url.AppendByte('/');
  return r ? r : Endpoint.AssignString(url);
}

int AWSRestClient::AddHeader(const char* name, const char* value) {
  if (int r = HeaderNames.AppendCStr(name ? name : "")) return r;
  if (int r = HeaderValues.AppendCStr(value ? value : "")) {
    HeaderNames.RemoveAt(HeaderNames.Count() - 1);
    return r;
  }
  return 0;
}

bool AWSRestClient::HasHeader(const char* name) const {
  return HeaderNames.Find(name ? name : "", 0) >= 0;
}

void AWSRestClient::ClearHeaders() {
  HeaderNames.Clear();
  HeaderValues.Clear();
}

int AWSRestClient::CheckHeaderList() {
  const int32_t n =
      HeaderNames.Count() < HeaderValues.Count() ? HeaderNames.Count() : HeaderValues.Count();
  for (int32_t i = 0; i < n; ++i) {
    if (!http::HasLineBreakOrNul(HeaderNames.Item(i), HeaderNames.ItemLength(i)) &&
        !http::HasLineBreakOrNul(HeaderValues.Item(i), HeaderValues.ItemLength(i)))
      continue;
    ByteString text("The request was not sent: the header ");
    // The name alone, cut at its first unsafe byte, so the text is one clean line.
    const char* name = HeaderNames.Item(i);
    int32_t length = 0;
    while (length < HeaderNames.ItemLength(i) && name[length] != '\r' && name[length] != '\n')
      ++length;
    text.Append(name, length);
    text.AppendCStr(" holds a CR, LF or NUL byte.");
    return FailWith(kResultBadRequestText, text.CStr());
  }
  return 0;
}

int AWSRestClient::AddRequestHeaders(ByteString& out) {
  if (int r = CheckHeaderList()) return r;
  for (int32_t i = 0; i < HeaderNames.Count(); ++i) {
    int r = out.Append(HeaderNames.Item(i), HeaderNames.ItemLength(i));
    if (!r) r = out.AppendCStr(": ");
    if (!r) r = out.Append(HeaderValues.Item(i), HeaderValues.ItemLength(i));
    if (!r) r = out.AppendCStr("\r\n");
    if (r) return r;
  }
  return 0;
}

int AWSRestClient::ISOTimestamp(ByteString& out) {
  return ISOTimestampAt(Clock(), out);
}

int AWSRestClient::AddTimestampParam(ByteString& form) {
  ByteString stamp;
  if (int r = ISOTimestamp(stamp)) return r;
  return AddFormParam(form, "Timestamp", stamp.CStr());
}

int AWSRestClient::PayloadHash(const ByteString& body, ByteString& out) {
  if (int r = SHA256Hex(body.CStr(), body.Length(), out)) return FailWith(r, kTextHashFailed);
  return 0;
}

int AWSRestClient::HMACSHA256(const ByteString& key, const ByteString& data, ByteString& out) {
  return ComputeSignatureHMAC(key, data, "SHA256", out, false);
}

int AWSRestClient::SignV4(const char* payloadHash, bool decodeSlashes) {
  ByteString date, amzDate;
  if (int r = MakeRequestDates(Clock(), date, amzDate)) return r;
  if (int r = AddHeader("Date", date.CStr())) return r;
  if (int r = AddHeader("x-amz-date", amzDate.CStr())) return r;
  ByteString versionHeader("x-amz-");
  int r = versionHeader.AppendString(ServiceName);
  if (!r) r = versionHeader.AppendCStr("-version");
  if (!r && !HasHeader(versionHeader.CStr()))
    r = AddHeader(versionHeader.CStr(), APIVersion.CStr());
  if (r) return r;
  if ((r = CheckHeaderList())) return r;

  StringList names, values;
  if ((r = names.Assign(HeaderNames)) || (r = values.Assign(HeaderValues))) return r;
  ByteString host;
  if ((r = SigningHostOfURL(SigningURL.IsEmpty() ? Endpoint.CStr() : SigningURL.CStr(), host)))
    return r;
  if ((r = names.AppendCStr("host")) || (r = values.Append(host.CStr(), host.Length()))) return r;

  SigV4Input in;
  in.method = Method.CStr();
  in.path = Path.CStr();
  in.decodeSlashes = decodeSlashes;
  in.queryNames = &QueryNames;
  in.queryValues = &QueryValues;
  in.headerNames = &names;
  in.headerValues = &values;
  in.payloadHash = payloadHash;
  in.amzDate = amzDate.CStr();
  in.accessKey = AccessKey.CStr();
  in.secretKey = SecretKey.CStr();
  in.region = Region.IsEmpty() ? kDefaultRegion : Region.CStr();
  in.service = ServiceName.CStr();
  SigV4Output out;
  if ((r = SignV4Core(in, out))) return r;
  if ((r = SortQueryLists(QueryNames, QueryValues))) return r;
  return AddHeader("Authorization", out.authorization.CStr());
}

int AWSRestClient::SignV4Post(const ByteString& body) {
  if (Region.IsEmpty()) {
    if (int r = SetRegionField(kDefaultRegion)) return r;
  }
  if (int r = Method.AssignCStr("POST")) return r;
  ClearHeaders();
  QueryNames.Clear();
  QueryValues.Clear();
  Path.Clear();
  ByteString hash;
  if (int r = PayloadHash(body, hash)) return r;
  if (int r = AddHeader("x-amz-content-sha256", hash.CStr())) return r;
  SigningURL.Clear();
  return SignV4(hash.CStr(), true);
}

bool AWSRestClient::IsNameOnlyParam(const char* name) const {
  const char* list = NameOnlyQueryParams.CStr();
  const size_t nameLength = std::strlen(name);
  while (*list) {
    const char* end = std::strchr(list, ',');
    const size_t length = end ? static_cast<size_t>(end - list) : std::strlen(list);
    if (length > 0 && length == nameLength && std::memcmp(list, name, length) == 0) return true;
    list += length + (end ? 1 : 0);
  }
  return false;
}

int AWSRestClient::SendUnsigned() {
  ByteString url(Endpoint);
  int r = url.AppendString(Path);
  for (int32_t i = 0; !r && i < QueryNames.Count(); ++i) {
    r = url.AppendByte(i ? '&' : '?');
    if (!r) r = AppendWireQueryText(url, QueryNames.Item(i), QueryNames.ItemLength(i));
    if (!r && !IsNameOnlyParam(QueryNames.Item(i))) {
      r = url.AppendByte('=');
      if (!r) r = AppendWireQueryText(url, QueryValues.Item(i), QueryValues.ItemLength(i));
    }
  }
  if (r) return r;
  return SendRequest(Method.CStr(), false, false, url.CStr());
}

int AWSRestClient::SendSignedV4Get(const char* url, const char** response) {
  QueryNames.Clear();
  QueryValues.Clear();
  ClearHeaders();
  int r = Method.AssignCStr("GET");
  Path.Clear();
  ByteString target(url ? url : "");
  const int32_t q = target.FindChar('?', 0);
  if (!r && q >= 0 && q + 1 < target.Length()) {
    r = ParseQueryText(target.CStr() + q + 1, QueryNames, QueryValues);
    if (!r) r = target.TruncateKeepCapacity(q);
  } else if (!r && q >= 0) {
    r = target.TruncateKeepCapacity(q);
  }
  const int32_t scheme = target.Find("://", 0);
  if (!r && scheme > 0) {
    const int32_t restStart = scheme + 3;
    const int32_t slash = target.FindChar('/', restStart + 1);
    if (slash >= 0 && slash + 1 < target.Length()) {
      r = Path.AssignCStr(target.CStr() + slash + 1);
      if (!r) r = target.TruncateKeepCapacity(slash + 1);
    }
  }
  if (!r) r = Endpoint.AssignString(target);
  ByteString versionHeader("x-amz-"), hash;
  if (!r) r = versionHeader.AppendString(ServiceName);
  if (!r) r = versionHeader.AppendCStr("-version");
  if (!r) r = AddHeader(versionHeader.CStr(), APIVersion.CStr());
  if (!r) r = PayloadHash(ByteString(), hash);
  if (!r) r = AddHeader("x-amz-content-sha256", hash.CStr());
  if (r) return r;
  // The caller's extra headers join the list, so they are signed and sent once.
  TextString extra;
  extra.TakeString(OtherHeaders);
  OtherHeaders.Clear();
  if ((r = ParseHeaderLines(extra.CStr(), HeaderNames, HeaderValues))) return r;
  SigningURL.Clear();
  if ((r = SignV4(hash.CStr(), true))) return r;
  if ((r = SendUnsigned())) return r;
  if (response) *response = TransferredData.CStr();
  return 0;
}

int AWSRestClient::SetStandardQueryParams() {
  QuerySignature.Clear();
  int r = QuerySignature.Add("AWSAccessKeyId", AccessKey.CStr());
  if (!r) r = QuerySignature.Add("Version", APIVersion.CStr());
  if (!r) r = QuerySignature.Add("SignatureVersion", "2");
  if (!r) r = QuerySignature.Add("SignatureMethod", "HmacSHA1");
  if (!r) r = QuerySignature.AddTimestamp(Clock());
  if (!r) r = QuerySignature.SetSigningKey(SecretKey.CStr());
  return r;
}

int AWSRestClient::SendSignedV2Get(const char* url, const char** response) {
  if (int r = SetStandardQueryParams()) return r;
  ByteString target(url ? url : "");
  const int32_t q = target.FindChar('?', 0);
  StringList names, values;
  int r = 0;
  if (q >= 0) {
    r = ParseQueryText(target.CStr() + q + 1, names, values);
    if (!r) r = target.TruncateKeepCapacity(q);
  }
  for (int32_t i = 0; !r && i < names.Count(); ++i) {
    if (names.ItemLength(i) && values.ItemLength(i))
      r = QuerySignature.AddCounted(names.Item(i), names.ItemLength(i), values.Item(i),
                                    values.ItemLength(i));
  }
  if (!r) r = Endpoint.AssignString(target);
  if (!r) r = SendRequest("GET", true, true, nullptr);
  if (r) return r;
  if (response) *response = TransferredData.CStr();
  return 0;
}

int AWSRestClient::ResetHTTPState() {
  PostData.Clear();
  Response.ResetDocuments();
  return 0;
}

int AWSRestClient::SendRequest(const char* verb, bool resetFirst, bool signV2, const char* url) {
  Response.kind = AWSResponse::kXML;
  if (resetFirst) {
    if (int r = ResetHTTPState()) return r;
  }
  Response.ResetDocuments();
  ByteString target(url && *url ? url : Endpoint.CStr());
  if (signV2) {
    int r = target.AppendByte('?');
    if (!r) r = QuerySignature.AppendSignedQuery(Endpoint.CStr(), target, verb);
    if (r) return r;
  }
  int r = 0;
  if (Is(verb, "GET")) {
    r = Get(target.CStr());
  } else if (Is(verb, "POST")) {
    r = Post(target.CStr());
  } else if (Is(verb, "PUT") || Is(verb, "MOVE")) {
    r = Put(target.CStr());
  } else if (Is(verb, "DELETE") && !PostData.IsEmpty()) {
    // The client's DELETE carries no body; the signed body goes out with the DELETE verb.
    r = SetURL(target.CStr(), false);
    if (!r) r = CustomVerb.AssignCStr("DELETE");
    if (!r) r = DoAction(kPost);
    CustomVerb.Clear();
  } else if (Is(verb, "DELETE")) {
    r = Delete(target.CStr());
  } else if (Is(verb, "HEAD")) {
    r = Head(target.CStr());
  } else if (Is(verb, "PATCH")) {
    r = SetURL(target.CStr(), false);
    if (!r) r = DoAction(kPatch);
  } else {
    return FailWith(kResultAWSRequest, kTextMethodNotSupported);
  }
  ByteString errorText;
  if (r) {
    if (TransferredData.IsEmpty()) return r;
    ByteString serviceError;
    if (Response.ServiceErrorText(ResponseContentType.CStr(), TransferredData.CStr(),
                                  TransferredData.Length(), ErrorCodeXPath.CStr(),
                                  ErrorMessageXPath.CStr(), serviceError))
      return r;
    if (serviceError.IsEmpty()) return r;
    return FailWith(kResultAWSRequest, serviceError.CStr());
  }
  if (int p = Response.ParseBody(ResponseContentType.CStr(), TransferredData.CStr(),
                                 TransferredData.Length(), errorText))
    return FailWith(p, errorText.CStr());
  return 0;
}

int AWSRestClient::SignAndSend(const char* url, const ByteString* body, const char* otherHeaders,
                               const char** response) {
  if (otherHeaders) {
    if (int r = OtherHeaders.AssignCStr(otherHeaders)) return r;
  }
  int r = 0;
  if (body && !body->IsEmpty()) {
    if (!SignCustomRequest) return FailWith(kResultAWSRequest, kTextCustomBodyRefused);
    // The verb that is signed is the verb that is sent.
    const char* verb = HTTPMethod.IsEmpty() ? "POST" : HTTPMethod.CStr();
    if (!IsSendableVerb(verb)) verb = "PUT";
    if (Region.IsEmpty() && (r = SetRegion(kDefaultRegion))) return r;
    ByteString target(url ? url : "");
    QueryNames.Clear();
    QueryValues.Clear();
    const int32_t q = target.FindChar('?', 0);
    if (q >= 0) {
      if ((r = ParseQueryText(target.CStr() + q + 1, QueryNames, QueryValues))) return r;
    }
    if ((r = SetURL(target.CStr(), false))) return r;
    if ((r = Path.AssignString(Target.path))) return r;
    if (Path.FindChar('?', 0) >= 0) Path.TruncateKeepCapacity(Path.FindChar('?', 0));
    if ((r = PostData.AssignString(*body))) return r;
    if ((r = Method.AssignCStr(verb))) return r;
    ClearHeaders();
    ByteString hash;
    if ((r = PayloadHash(*body, hash))) return r;
    if ((r = AddHeader("x-amz-content-sha256", hash.CStr()))) return r;
    if ((r = SigningURL.AssignString(target))) return r;
    r = SignV4(hash.CStr(), true);
    SigningURL.Clear();
    if (r) return r;
    if ((r = SendRequest(verb, false, false, target.CStr()))) return r;
  } else if ((url && std::strstr(url, "Signature=")) || !SignCustomRequest) {
    const char* verb = HTTPMethod.CStr();
    if (!IsSendableVerb(verb) || Is(verb, "PATCH")) verb = "GET";
    ClearHeaders();
    if ((r = SendRequest(verb, false, false, url))) return r;
  } else if (Is(SignatureVersion.CStr(), "4")) {
    if ((r = SendSignedV4Get(url, nullptr))) return r;
  } else {
    if ((r = SendSignedV2Get(url, nullptr))) return r;
  }
  if (response) *response = TransferredData.CStr();
  return 0;
}

int AWSRestClient::GetResponseText(const char* path, ByteString& out) {
  ByteString errorText;
  if (int r = Response.GetResponseText(path, out, errorText)) return FailWith(r, errorText.CStr());
  return 0;
}

int AWSRestClient::GetResponseTextIndexed(const char* prefix, int32_t index, const char* suffix,
                                          ByteString& out) {
  ByteString errorText;
  if (int r = Response.GetResponseTextIndexed(prefix, index, suffix, out, errorText))
    return FailWith(r, errorText.CStr());
  return 0;
}

int AWSRestClient::Reset() {
  if (int r = HTTPClient::Reset()) return r;
  Response.ResetDocuments();
  SignCustomRequest = true;
  return 0;
}

int AWSRestClient::Config(ConfigSetting& s, const char** answer) {
  const bool query = s.IsQuery != 0;
  const char* value = s.Value.CStr();
  if (s.NameIs("TransferredData"))
    return query ? AnswerConfigText(TransferredData.CStr(), answer) : 0;
  if (s.NameIs("TransferredHeaders"))
    return query ? AnswerConfigText(TransferredHeaders.CStr(), answer) : 0;
  if (s.NameIs("SignCustomRequest")) {
    if (query) return AnswerConfigBool(SignCustomRequest, answer);
    SignCustomRequest = s.ValueIsTrue();
    return 0;
  }
  struct TextKey {
    const char* name;
    TextString AWSRestClient::*field;
  };
  static const TextKey kTextKeys[] = {{"APIVersion", &AWSRestClient::APIVersion},
                                      {"HTTPMethod", &AWSRestClient::HTTPMethod},
                                      {"URL", &AWSRestClient::Endpoint},
                                      {"SignatureVersion", &AWSRestClient::SignatureVersion},
                                      {"NameOnlyQueryParams", &AWSRestClient::NameOnlyQueryParams}};
  for (const TextKey& key : kTextKeys) {
    if (!s.NameIs(key.name)) continue;
    if (query) return AnswerConfigText((this->*key.field).CStr(), answer);
    return (this->*key.field).AssignCStr(value);
  }
  if (s.NameIs("FullRequest")) {
    if (!query) return 0;
    if (!TransferredRequestOn) return FailWith(kResultAWSRequest, kTextTransferredRequestOff);
    if (int r = FullRequest.AssignString(TransferredRequest)) return r;
    return AnswerConfigText(FullRequest.CStr(), answer);
  }
  if (s.NameIs("FullResponse")) {
    if (!query) return 0;
    int r = FullResponse.AssignString(StatusLine);
    if (!r) r = FullResponse.AppendCStr("\r\n");
    if (!r) r = FullResponse.AppendString(TransferredHeaders);
    if (!r) r = FullResponse.AppendCStr("\r\n");
    if (!r) r = FullResponse.AppendString(TransferredData);
    return r ? r : AnswerConfigText(FullResponse.CStr(), answer);
  }
  if (s.NameIs("Region")) return query ? AnswerConfigText(Region.CStr(), answer) : SetRegion(value);
  if (s.NameIs("CodePage")) {
    if (!query) {
      const char* ignored = nullptr;
      Response.JSON().Config(s, &ignored);
    }
    return HTTPClient::Config(s, answer);
  }
  if (s.NameIs("XPath")) {
    if (query) return AnswerConfigText(Response.JSON().CursorPath(), answer);
    if (int r = Response.JSON().SetXPath(value))
      return FailWith(r, Response.JSON().LastErrorText.CStr());
    return 0;
  }
  if (s.NameIs("XText")) {
    if (!query) return 0;
    return AnswerConfigText(Response.JSON().GetXText(), answer);
  }
  return HTTPClient::Config(s, answer);
}

}  // namespace tavrel
