#include "components/amazonses/portable/query_signature_v2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/amazonses/portable/aws_query_coding.h"
#include "core/codec/date_time.h"
#include "support/hex_text.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

const char kSecret[] = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

int64_t Minute() {
  int64_t v = 0;
  ComposeUnixMs(2024, 10, 5, 13, 47, 29, 0, &v);
  return v;
}

// The standard set and the caller's query, as a custom GET builds them.
void Standard(QuerySignatureParams& p, const char* query) {
  p.Clear();
  p.Add("AWSAccessKeyId", "AKIAIOSFODNN7EXAMPLE");
  p.Add("Version", "2010-12-01");
  p.Add("SignatureVersion", "2");
  p.Add("SignatureMethod", "HmacSHA1");
  p.AddTimestamp(Minute());
  p.SetSigningKey(kSecret);
  StringList names, values;
  ParseQueryText(query, names, values);
  for (int32_t i = 0; i < names.Count(); ++i) {
    if (names.ItemLength(i) && values.ItemLength(i)) p.Add(names.Item(i), values.Item(i));
  }
}

std::vector<std::string> Names(const QuerySignatureParams& p) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < p.Names().Count(); ++i) out.push_back(p.Names().Item(i));
  return out;
}

TEST(QuerySignatureV2, ParametersSortInByteOrderAndEmptyValuesDrop) {
  QuerySignatureParams p;
  Standard(p, "b=2&a=1&c=");
  ByteString canonical;
  ASSERT_EQ(p.CanonicalString(canonical), 0);
  EXPECT_EQ(Names(p),
            (std::vector<std::string>{"AWSAccessKeyId", "SignatureMethod", "SignatureVersion",
                                      "Timestamp", "Version", "a", "b"}));
  EXPECT_STREQ(canonical.CStr(),
               "AWSAccessKeyId=AKIAIOSFODNN7EXAMPLE&SignatureMethod=HmacSHA1&SignatureVersion=2&"
               "Timestamp=2024-10-05T13%3A47%3A00.000Z&Version=2010-12-01&a=1&b=2");
}

TEST(QuerySignatureV2, EndpointWithoutPathSignsTheRootPath) {
  ByteString canonical("a=1"), toSign;
  ASSERT_EQ(QuerySignatureParams::StringToSign("https://email.us-east-1.amazonaws.com", canonical,
                                               "GET", toSign),
            0);
  EXPECT_STREQ(toSign.CStr(), "GET\nemail.us-east-1.amazonaws.com\n/\na=1");
  ASSERT_EQ(
      QuerySignatureParams::StringToSign("http://127.0.0.1:8080/x/y", canonical, "GET", toSign), 0);
  EXPECT_STREQ(toSign.CStr(), "GET\n127.0.0.1:8080\n/x/y\na=1");
}

TEST(QuerySignatureV2, SignedQueryIsWhatIsSentWithTheSignatureEncoded) {
  QuerySignatureParams p;
  Standard(p, "k=a b&e=%41");
  ByteString url("https://h.example/?");
  ASSERT_EQ(p.AppendSignedQuery("https://h.example/", url, "GET"), 0);
  const std::string sent = url.CStr();
  EXPECT_NE(sent.find("&e=%2541&"), std::string::npos) << sent;
  EXPECT_NE(sent.find("&k=a%20b&"), std::string::npos) << sent;
  EXPECT_EQ(sent.find('+'), std::string::npos);
  const std::string signature = sent.substr(sent.find("&Signature=") + 11);
  EXPECT_EQ(signature.find_first_of("+/="), std::string::npos) << signature;
  EXPECT_EQ(signature.size() % 3, 0u);  // 28 base64 characters with three escapes at most
}

// botocore's SigV2Auth gives the canonical query and the string to sign (it signs them with
// HmacSHA256); the oracle recomputes HMAC-SHA1 over them with Python's hmac.
TEST(QuerySignatureV2, CanonicalFormsAndSignatureMatchBotocore) {
  struct Row {
    const char* endpoint;
    const char* query;
  } rows[] = {
      {"https://email.us-east-1.amazonaws.com/", "b=2&a=1&c="},
      {"https://email.us-east-1.amazonaws.com", "Action=GetSendQuota"},
      {"http://127.0.0.1:8080/path/x", "k=a b&e=%41&u=\xC3\xA9&t=~*"},
  };
  test::PeerDir dir("sigv2-oracle");
  std::vector<std::string> canonicals, toSigns, signatures;
  {
    std::ofstream file(dir.Host("rows.txt"), std::ios::binary);
    for (const Row& row : rows) {
      QuerySignatureParams p;
      Standard(p, row.query);
      ByteString canonical, toSign, signature;
      ASSERT_EQ(p.CanonicalString(canonical), 0);
      ASSERT_EQ(QuerySignatureParams::StringToSign(row.endpoint, canonical, "GET", toSign), 0);
      ASSERT_EQ(p.Sign(row.endpoint, canonical, signature, "GET"), 0);
      canonicals.push_back(canonical.CStr());
      toSigns.push_back(toSign.CStr());
      signatures.push_back(signature.CStr());
      std::string params;
      for (int32_t i = 0; i < p.Names().Count(); ++i)
        params += std::string(p.Names().Item(i)) + '\0' + p.Values().Item(i) + '\0';
      file << "v2\t" << test::HexText("GET") << "\t" << test::HexText(row.endpoint) << "\t"
           << test::HexText(params) << "\t" << test::HexText(kSecret) << "\n";
    }
  }
  const std::vector<std::string> lines =
      test::PeerLines(dir, std::string(TAVREL_PATH_PYTHON) + " " + std::string(TAVREL_SOURCE_DIR) +
                               "/tests/peers/sigv4_oracle.py " + dir.Unix("rows.txt"));
  ASSERT_EQ(lines.size(), std::size(rows)) << "the oracle needs the python3 with botocore 1.43";
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string canonical, toSign, signature;
    fields >> canonical >> toSign >> signature;
    EXPECT_EQ(test::HexText(canonicals[i]), canonical) << canonicals[i];
    EXPECT_EQ(test::HexText(toSigns[i]), toSign) << toSigns[i];
    EXPECT_EQ(signatures[i], signature);
  }
}

}  // namespace
}  // namespace tavrel
