#include "components/amazonses/portable/sigv4_signer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "components/amazonses/portable/aws_query_coding.h"
#include "support/hex_text.h"
#include "support/peer_lines.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const char kSuiteKey[] = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
const char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct Request {
  std::string method;
  std::string path;
  Pairs query;
  Pairs headers;
  std::string payloadHash = kEmptyHash;
  std::string amzDate = "20150830T123600Z";
  std::string accessKey = "AKIDEXAMPLE";
  std::string secretKey = kSuiteKey;
  std::string region = "us-east-1";
  std::string service = "service";
  std::string token;
};

void Fill(const Pairs& pairs, StringList& names, StringList& values) {
  for (const auto& [n, v] : pairs) {
    ASSERT_EQ(names.Append(n.data(), static_cast<int32_t>(n.size())), 0);
    ASSERT_EQ(values.Append(v.data(), static_cast<int32_t>(v.size())), 0);
  }
}

SigV4Output Sign(const Request& r) {
  StringList qn, qv, hn, hv;
  Fill(r.query, qn, qv);
  Fill(r.headers, hn, hv);
  SigV4Input in;
  in.method = r.method.c_str();
  in.path = r.path.c_str();
  in.queryNames = &qn;
  in.queryValues = &qv;
  in.headerNames = &hn;
  in.headerValues = &hv;
  in.payloadHash = r.payloadHash.c_str();
  in.amzDate = r.amzDate.c_str();
  in.accessKey = r.accessKey.c_str();
  in.secretKey = r.secretKey.c_str();
  in.region = r.region.c_str();
  in.service = r.service.c_str();
  SigV4Output out;
  EXPECT_EQ(SignV4Core(in, out), 0);
  return out;
}

std::string Str(const ByteString& b) {
  return std::string(b.CStr(), b.Length());
}

std::string Value(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return "";
  at = json.find(':', at) + 1;
  while (json[at] == ' ') ++at;
  if (json[at] != '"') return json.substr(at, json.find_first_of(",\n}", at) - at);
  return json.substr(at + 1, json.find('"', at + 1) - at - 1);
}

// A request of the AWS test suite: the request line, "Name:value" lines, a blank line, the body.
Request SuiteRequest(const std::string& name) {
  const std::string dir = "aws-sigv4/v4/" + name + "/";
  const std::string text = test::ReadWholeFile(test::VectorPath(dir + "request.txt"));
  const std::string context = test::ReadWholeFile(test::VectorPath(dir + "context.json"));
  Request r;
  size_t lineEnd = text.find('\n');
  const std::string line = text.substr(0, lineEnd);
  r.method = line.substr(0, line.find(' '));
  std::string target = line.substr(r.method.size() + 1, line.rfind(' ') - r.method.size() - 1);
  if (size_t q = target.find('?'); q != std::string::npos) {
    StringList n, v;
    ParseQueryText(target.substr(q + 1).c_str(), n, v);
    for (int32_t i = 0; i < n.Count(); ++i) r.query.emplace_back(n.Item(i), v.Item(i));
    target.resize(q);
  }
  r.path = target;
  size_t pos = lineEnd + 1;
  while (pos < text.size()) {
    lineEnd = text.find('\n', pos);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string header = text.substr(pos, lineEnd - pos);
    pos = lineEnd + 1;
    if (header.empty()) break;
    const size_t colon = header.find(':');
    r.headers.emplace_back(header.substr(0, colon), header.substr(colon + 1));
  }
  const std::string body = pos < text.size() ? text.substr(pos) : "";
  r.headers.emplace_back("X-Amz-Date", r.amzDate);
  if (!Value(context, "token").empty() && Value(context, "omit_session_token") != "true")
    r.headers.emplace_back("X-Amz-Security-Token", Value(context, "token"));
  ByteString hash;
  EXPECT_EQ(SHA256Hex(body.data(), static_cast<int32_t>(body.size()), hash), 0);
  r.payloadHash = Str(hash);
  if (Value(context, "sign_body") == "true")
    r.headers.emplace_back("X-Amz-Content-SHA256", Str(hash));
  r.service = Value(context, "service");
  r.region = Value(context, "region");
  return r;
}

// The suite's cases whose canonical URI is the path as it stands: the cases that test dot
// segments and the re-encoding of the path belong to other services' rules, and a header value
// over two lines is refused before signing.
class SigV4Suite : public testing::TestWithParam<const char*> {};

TEST_P(SigV4Suite, CanonicalRequestStringToSignAndSignatureMatch) {
  const std::string dir = std::string("aws-sigv4/v4/") + GetParam() + "/";
  const SigV4Output out = Sign(SuiteRequest(GetParam()));
  EXPECT_EQ(Str(out.canonicalRequest),
            test::ReadWholeFile(test::VectorPath(dir + "header-canonical-request.txt")));
  EXPECT_EQ(Str(out.stringToSign),
            test::ReadWholeFile(test::VectorPath(dir + "header-string-to-sign.txt")));
  EXPECT_EQ(Str(out.signature),
            test::ReadWholeFile(test::VectorPath(dir + "header-signature.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, SigV4Suite,
    testing::Values("get-vanilla", "get-vanilla-query", "get-vanilla-empty-query-key",
                    "get-vanilla-query-order-key-case", "get-vanilla-query-order-encoded",
                    "get-vanilla-query-unreserved", "get-vanilla-utf8-query",
                    "get-vanilla-with-session-token", "get-header-key-duplicate",
                    "get-header-value-order", "get-header-value-trim", "get-unreserved",
                    "post-header-key-case", "post-header-key-sort", "post-header-value-case",
                    "post-vanilla", "post-vanilla-empty-query-value", "post-vanilla-query",
                    "post-x-www-form-urlencoded", "post-x-www-form-urlencoded-parameters",
                    "post-sts-header-after", "post-sts-header-before"),
    [](const testing::TestParamInfo<const char*>& info) {
      std::string name = info.param;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// The worked example of AWS's documentation (IAM ListUsers), with its published texts.
TEST(SigV4Example, IAMListUsersGivesThePublishedSignatureAndKey) {
  Request r;
  r.method = "GET";
  r.path = "/";
  r.query = {{"Version", "2010-05-08"}, {"Action", "ListUsers"}};
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
               {"Host", "iam.amazonaws.com"},
               {"X-Amz-Date", "20150830T123600Z"}};
  r.service = "iam";
  const SigV4Output out = Sign(r);
  EXPECT_EQ(Str(out.canonicalRequest),
            "GET\n/\nAction=ListUsers&Version=2010-05-08\n"
            "content-type:application/x-www-form-urlencoded; charset=utf-8\n"
            "host:iam.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
            "content-type;host;x-amz-date\n" +
                std::string(kEmptyHash));
  EXPECT_EQ(Str(out.stringToSign),
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/iam/aws4_request\n"
            "f536975d06c0309214f805bb90ccff089219ecd68b2577efef23edd43b7e1a59");
  EXPECT_EQ(Str(out.signature), "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
  ByteString key;
  ASSERT_EQ(SigV4SigningKey(kSuiteKey, "20150830", "us-east-1", "iam", key), 0);
  EXPECT_EQ(test::HexText(Str(key)),
            "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9");
  EXPECT_EQ(Str(out.authorization),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/iam/aws4_request,"
            "SignedHeaders=content-type;host;x-amz-date,"
            "Signature=5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

TEST(SigV4Parts, CanonicalURIKeepsThePathButDecodesUpperCaseSlashes) {
  struct Case {
    const char* path;
    bool decode;
    const char* uri;
  } cases[] = {{"", true, "/"},
               {"a%2Fb", true, "/a/b"},
               {"%2f", true, "/%2f"},
               {"/x/y", true, "/x/y"},
               {"a%2Fb", false, "/a%2Fb"}};
  for (const Case& c : cases) {
    ByteString uri;
    ASSERT_EQ(CanonicalURI(c.path, c.decode, uri), 0);
    EXPECT_STREQ(uri.CStr(), c.uri) << c.path;
  }
}

TEST(SigV4Parts, SignedHostIsTheHostHeaderTheClientSends) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://email.us-east-1.amazonaws.com/", "email.us-east-1.amazonaws.com"},
      {"https://h.example:443/x", "h.example"},
      {"http://h.example:80", "h.example"},
      {"http://127.0.0.1:8443/a?b=c", "127.0.0.1:8443"},
      {"https://h.example:80/", "h.example:80"},
      {"http://user:pw@h.example:81?x", "h.example:81"},
      {"HTTPS://H.example:443", "H.example"},
  };
  for (const Case& c : cases) {
    ByteString host;
    ASSERT_EQ(SigningHostOfURL(c.url, host), 0);
    EXPECT_STREQ(host.CStr(), c.host) << c.url;
  }
}

TEST(SigV4Parts, QueryListsSortByNameThenValue) {
  StringList names, values;
  Fill({{"b", "2"}, {"a", "z"}, {"a", "y"}, {"B", "1"}, {"a", ""}}, names, values);
  ASSERT_EQ(SortQueryLists(names, values), 0);
  ByteString query;
  ASSERT_EQ(CanonicalQuery(names, values, query), 0);
  EXPECT_STREQ(query.CStr(), "B=1&a=&a=y&a=z&b=2");
  EXPECT_STREQ(names.Item(0), "B");
  EXPECT_STREQ(values.Item(3), "z");
}

// The table of requests signed here and by botocore's SigV4Auth (tests/peers/sigv4_oracle.py).
std::string Hex(const std::string& s) {
  return test::HexText(s);
}

std::string URLOf(const Request& r, const std::string& host) {
  std::string url = "https://" + host + (r.path.empty() || r.path[0] != '/' ? "/" : "") + r.path;
  for (size_t i = 0; i < r.query.size(); ++i) {
    ByteString name, value;
    AppendWireQueryText(name, r.query[i].first.data(),
                        static_cast<int32_t>(r.query[i].first.size()));
    AppendWireQueryText(value, r.query[i].second.data(),
                        static_cast<int32_t>(r.query[i].second.size()));
    url += i ? '&' : '?';
    url += Str(name);
    url += '=';
    url += Str(value);
  }
  return url;
}

std::string OracleRow(const Request& r) {
  std::string host, headers;
  for (const auto& [n, v] : r.headers) {
    if (n == "host") host = v;
    headers += n + '\0' + v + '\0';
  }
  return "v4\t" + Hex(r.method) + "\t" + Hex(URLOf(r, host)) + "\t" + Hex(headers) + "\t" +
         Hex(r.payloadHash) + "\t" + Hex(r.amzDate) + "\t" + Hex(r.accessKey) + "\t" +
         Hex(r.secretKey) + "\t" + Hex(r.region) + "\t" + Hex(r.service) + "\t" + Hex(r.token);
}

Request SESPost(const std::string& body, const std::string& service) {
  Request r;
  r.method = "POST";
  r.service = service;
  r.region = "us-west-2";
  r.amzDate = "20241005T134700Z";
  r.accessKey = "AKIAIOSFODNN7EXAMPLE";
  r.secretKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
  ByteString hash;
  SHA256Hex(body.data(), static_cast<int32_t>(body.size()), hash);
  r.payloadHash = Str(hash);
  r.headers = {{"x-amz-content-sha256", r.payloadHash},
               {"Date", "Sat, 05 Oct 2024 13:47:29 GMT"},
               {"x-amz-date", r.amzDate},
               {"x-amz-" + service + "-version", service == "ses" ? "2019-09-27" : "2010-12-01"},
               {"host", "email.us-west-2.amazonaws.com"}};
  return r;
}

std::vector<Request> OracleTable() {
  std::vector<Request> rows;
  const char* bodies[] = {
      "AWSAccessKeyId=AKIAIOSFODNN7EXAMPLE&Action=SendRawEmail&RawMessage.Data=RnJvbTogYQ%3D%3D"
      "&Timestamp=2024-10-05T13%3A47%3A00.000Z",
      "AWSAccessKeyId=A&Action=DeleteIdentity&Identity=a%40b.example&Timestamp=T&Version=V",
      "AWSAccessKeyId=A&Action=ListIdentities&IdentityType=EmailAddress&MaxItems=100&Timestamp=T",
      "AWSAccessKeyId=A&Action=VerifyEmailIdentity&EmailAddress=a%40b.example&Timestamp=T",
      "AWSAccessKeyId=A&Action=VerifyDomainIdentity&Domain=b.example&Timestamp=T",
      "AWSAccessKeyId=A&Action=SetIdentityNotificationTopic&Identity=b.example&SnsTopic=arn"
      "&NotificationType=Bounce&Timestamp=T",
      "AWSAccessKeyId=A&Action=SetIdentityFeedbackForwardingEnabled&ForwardingEnabled=true"
      "&Identity=b.example&Timestamp=T",
      "AWSAccessKeyId=A&Action=GetIdentityVerificationAttributes&Identities.member.1=a"
      "&Identities.member.2=b&Timestamp=T",
      "AWSAccessKeyId=A&Action=GetSendQuota&Timestamp=T",
      "AWSAccessKeyId=A&Action=GetSendStatistics&Timestamp=T",
  };
  for (const char* service : {"email", "ses"}) {
    for (const char* body : bodies) rows.push_back(SESPost(body, service));
  }
  // The example of a SES action: scope 20241005/us-east-1/email/aws4_request, five headers.
  Request example = SESPost("", "email");
  example.region = "us-east-1";
  example.headers.back().second = "email.us-east-1.amazonaws.com";
  rows.push_back(example);
  // Custom requests with a body under their own verbs, empty and of one megabyte.
  for (const char* verb : {"PUT", "PATCH", "DELETE"}) {
    Request r = SESPost(verb == std::string("PATCH") ? std::string(1 << 20, 'x') : "", "email");
    r.method = verb;
    r.path = "v2/email/outbound-emails";
    rows.push_back(r);
  }
  Request get = SESPost("", "email");
  get.method = "GET";
  get.path = "bucket/key.txt";
  get.query = {{"empty", ""}, {"acl", ""},   {"dup", "b"},
               {"dup", "a"},  {"sp", "a b"}, {"utf", "\xC3\xA9\xE2\x82\xAC"},
               {"enc", "%41"}};
  get.headers.push_back({"X-Amz-Meta-Note", "caf\xC3\xA9"});
  get.headers.push_back({"My-Header", "  a   b  c "});
  get.headers.push_back({"X-Amz-Meta", "Mixed"});
  get.headers.push_back({"X-Amz-Security-Token", "FQoGZXIvYXdzEXAMPLETOKEN=="});
  get.token = "FQoGZXIvYXdzEXAMPLETOKEN==";
  rows.push_back(get);
  return rows;
}

TEST(SigV4Oracle, EveryRowEqualsBotocoreByteForByte) {
  const std::vector<Request> rows = OracleTable();
  test::PeerDir dir("sigv4-oracle");
  {
    std::ofstream file(dir.Host("rows.txt"), std::ios::binary);
    for (const Request& r : rows) file << OracleRow(r) << "\n";
  }
  const std::vector<std::string> lines =
      test::PeerLines(dir, std::string(TAVREL_PATH_PYTHON) + " " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/peers/sigv4_oracle.py " + dir.Unix("rows.txt"));
  ASSERT_EQ(lines.size(), rows.size()) << "the oracle needs the python3 with botocore 1.43";
  for (size_t i = 0; i < rows.size(); ++i) {
    const SigV4Output out = Sign(rows[i]);
    std::istringstream fields(lines[i]);
    std::string canonical, toSign, signature;
    fields >> canonical >> toSign >> signature;
    EXPECT_EQ(Hex(Str(out.canonicalRequest)), canonical) << "row " << i << "\n"
                                                         << Str(out.canonicalRequest);
    EXPECT_EQ(Hex(Str(out.stringToSign)), toSign) << "row " << i;
    EXPECT_EQ(Str(out.signature), signature) << "row " << i;
  }
  // The row of the documented example.
  const SigV4Output example = Sign(rows[20]);
  EXPECT_STREQ(example.credentialScope.CStr(), "20241005/us-east-1/email/aws4_request");
  EXPECT_STREQ(example.signedHeaders.CStr(),
               "date;host;x-amz-content-sha256;x-amz-date;x-amz-email-version");
}

}  // namespace
}  // namespace tavrel
