// SubmitForm with the multipart/form-data encoding, the body read back by Python's email parser
// as a server would; SetPostDataEncoding and SubmitForm each keep their own numbering.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "http_test_peer.h"
#include "net/http/http_client.h"
#include "support/hex_text.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::PeerURL;
using test::RecordingHTTPClient;

// Parses the request the peer echoed (head and body) as a multipart/form-data message; one
// line per part: its name, its content type, its value's length and its value in hex.
std::string ParseWithPython(const std::string& request) {
  const std::string dir = test::PeerTempDir("form-parse");
  std::ofstream(dir + "/request.bin", std::ios::binary) << request;
  std::ofstream(dir + "/parse.py") << R"(import email.parser, email.policy, sys
raw = open(sys.argv[1], "rb").read()
head, _, body = raw.partition(b"\r\n\r\n")
ctype = [l.split(b":", 1)[1].strip() for l in head.split(b"\r\n") if l.lower().startswith(b"content-type:")][0]
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(b"Content-Type: " + ctype + b"\r\n\r\n" + body)
with open(sys.argv[2], "w") as out:
    assert message.is_multipart() and message.get_content_type() == "multipart/form-data"
    for part in message.iter_parts():
        assert part.get_content_disposition() == "form-data"
        value = part.get_payload(decode=True)
        out.write("%s|%s|%d|%s\n" % (part.get_param("name", header="content-disposition"),
                                     part.get_content_type(), len(value), value.hex()))
)";
  const std::string out = dir + "/parts.txt";
  EXPECT_EQ(0,
            test::RunPeerCommand("/usr/bin/python3 " + test::PeerPath(dir + "/parse.py") + " " +
                                 test::PeerPath(dir + "/request.bin") + " " + test::PeerPath(out)));
  std::string parts;
  test::ReadFile(out, parts);
  return parts;
}

TEST(HTTPClientForm, MultipartFormDataIsReadBackByAServerParser) {
  RecordingHTTPClient c;
  c.SetURL(PeerURL("/echo/multipart").c_str(), false);
  const std::string binary("bytes\0with\r\nbreaks\xff", 20);
  c.AddFormVar("name", "John Doe", 8);
  c.AddFormVar("file", binary.data(), static_cast<int32_t>(binary.size()));
  c.FormContentTypes.SetCount(1);
  c.FormContentTypes.AppendCStr("application/octet-stream");
  c.AddFormVar("say \"hi\"", "", 0);
  c.FormEncoding = HTTPClient::kFormMultipart;
  ASSERT_EQ(0, c.SubmitForm(1)) << c.Text();
  const std::string echoed = c.Data();
  EXPECT_EQ(echoed.rfind("POST /echo/multipart HTTP/1.1\r\n", 0), 0u) << echoed;
  EXPECT_NE(echoed.find("\r\nContent-Type: multipart/form-data; boundary=\""), std::string::npos);
  EXPECT_EQ(ParseWithPython(echoed), "name|text/plain|8|" + test::HexText("John Doe") + "\n" +
                                         "file|application/octet-stream|20|" +
                                         test::HexText(binary) + "\n" +
                                         "say %22hi%22|text/plain|0|\n");
}

TEST(HTTPClientForm, EachEntryPointKeepsItsNumbering) {
  RecordingHTTPClient c;
  c.SetURL(PeerURL("/echo/numbering").c_str(), false);
  c.AddFormVar("a", "1", 1);
  // SetPostDataEncoding: 1 is multipart, and SubmitForm then sends multipart.
  c.SetPostDataEncoding(1);
  EXPECT_EQ(c.PostDataEncoding, 1);
  EXPECT_EQ(c.FormEncoding, HTTPClient::kFormMultipart);
  ASSERT_EQ(0, c.SubmitForm(1)) << c.Text();
  EXPECT_EQ(c.Data().rfind("POST /echo/numbering HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(c.Data().find("Content-Disposition: form-data; name=\"a\""), std::string::npos);
  // A content type that would add a header line is refused before a byte is sent.
  c.FormContentTypes.SetCount(0);
  c.FormContentTypes.AppendCStr("text/plain\r\nX-Injected: 1");
  EXPECT_EQ(202, c.SubmitForm(1));
  c.FormContentTypes.SetCount(0);
  c.FormContentTypes.AppendCStr("");
  // SubmitForm's own 1 is a GET with the query.
  c.FormEncoding = HTTPClient::kFormGet;
  ASSERT_EQ(0, c.SubmitForm(1)) << c.Text();
  EXPECT_EQ(c.Data().rfind("GET /echo/numbering?a=1 HTTP/1.1\r\n", 0), 0u);
  // SetPostDataEncoding 0 is urlencoded, posted.
  c.SetURL(PeerURL("/echo/numbering").c_str(), false);
  c.SetPostDataEncoding(0);
  ASSERT_EQ(0, c.SubmitForm(1)) << c.Text();
  EXPECT_NE(c.Data().find("Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                          "3\r\n\r\na=1"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel
