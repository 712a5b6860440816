// AWSRestClient: the HTTP client of AWS query and REST requests. It keeps the credentials, the
// service, region and endpoint, the request's header and query lists, signs with Signature
// Version 4 (every SES action, custom requests with a body, custom GETs with SignatureVersion
// "4") or the version 2 query signature (other custom GETs), sends with the verb, and reads the
// answer as XML or JSON, the service's error answer included.
//
// Result codes: those of the HTTP client; 601 for the service's error (its "Code:Message") and
// for refused custom requests; 202 for a header holding CR, LF or NUL; 200 out of memory.
#pragma once

#include <cstdint>

#include "components/amazonses/portable/aws_request_dates.h"
#include "components/amazonses/portable/aws_response.h"
#include "components/amazonses/portable/query_signature_v2.h"
#include "core/text/byte_string.h"
#include "core/text/string_list.h"
#include "net/http/http_client.h"

namespace tavrel {

constexpr int kResultAWSRequest = 601;
extern const char kAWSServiceDomain[];  // "amazonaws.com"
extern const char kTextCustomBodyRefused[];
extern const char kTextTransferredRequestOff[];
extern const char kTextMethodNotSupported[];

class AWSRestClient : public HTTPClient {
 public:
  AWSRestClient();
  ~AWSRestClient() override;

  int Config(ConfigSetting& setting, const char** answer) override;
  // The header list, one "Name: value" line each, in list order (the HTTP client's hook).
  int AddRequestHeaders(ByteString& out) override;
  // HTTPClient::Reset, then both documents, SignCustomRequest on, the response kind XML.
  int Reset() override;
  // The component's SendCustomRequest: body may be null or empty; otherHeaders null keeps the
  // HTTP client's OtherHeaders. response points at the received body on success.
  virtual int SignAndSend(const char* url, const ByteString* body, const char* otherHeaders,
                          const char** response);
  // URL = "https://" ServiceName "." Region "." domain "/"; an empty Region is "us-east-1",
  // the region signing uses then.
  virtual int EndpointURL();

  int SetAccessKey(const char* text);
  int SetSecretKey(const char* text);
  int SetServiceName(const char* text);
  int SetRegion(const char* text);
  int SetRegionField(const char* text);

  int AddHeader(const char* name, const char* value);
  bool HasHeader(const char* name) const;
  void ClearHeaders();
  int AddTimestampParam(ByteString& form);
  int ISOTimestamp(ByteString& out);

  int SendRequest(const char* verb, bool resetFirst, bool signV2, const char* url);
  int SignV4(const char* payloadHash, bool decodeSlashes);
  int SignV4Post(const ByteString& body);
  int SendSignedV4Get(const char* url, const char** response);
  int SendSignedV2Get(const char* url, const char** response);
  int SendUnsigned();
  int SetStandardQueryParams();
  int PayloadHash(const ByteString& body, ByteString& out);
  int HMACSHA256(const ByteString& key, const ByteString& data, ByteString& out);
  int GetResponseText(const char* path, ByteString& out);
  int GetResponseTextIndexed(const char* prefix, int32_t index, const char* suffix,
                             ByteString& out);
  // The request state a custom GET starts from: no body, both documents empty. The caller's
  // HTTP settings (TLS, proxy, timeouts, content type) stay.
  int ResetHTTPState();

  // ---- members, in the order of their meaning
  AWSResponse Response;  // the XML parser, the JSON document and the response kind
  TextString AccessKey;
  WipingString SecretKey;
  TextString APIVersion;
  TextString Endpoint;  // requests go here unless a call names another URL
  TextString ErrorCodeXPath;
  TextString ErrorMessageXPath;
  bool SignCustomRequest = true;
  TextString HTTPMethod;
  TextString SignatureVersion;
  TextString NameOnlyQueryParams;
  QuerySignatureParams QuerySignature;
  TextString FullRequest, FullResponse;
  TextString ServiceName;
  TextString Region;
  TextString Path;
  TextString Method;
  StringList HeaderNames, HeaderValues;
  StringList QueryNames, QueryValues;
  // The clock the signers read; tests set a fixed one.
  UTCClockFunction Clock = SystemUTCClock;
  // The URL whose host is signed: the request's own target.
  TextString SigningURL;

 private:
  int FailWith(int code, const char* text);
  // A header name or value with CR, LF or NUL: 202 with the name of the header.
  int CheckHeaderList();
  bool IsNameOnlyParam(const char* name) const;
};

}  // namespace tavrel
