#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/gmail/portable/gmail_compose.h"
#include "core/codec/base64.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class GmailComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer.ResetToDefaults();
    writer.CodePage = 65001;
    dir = test::PeerTempDir(test::CurrentTestName());
  }
  // The body, and what Python's email reads from it, one fact a line.
  std::vector<std::string> Compose(const GmailComposition& m, bool draft, std::string* bodyOut) {
    ByteString body;
    EXPECT_EQ(0, GmailBuildRawMessage(engine, codec, writer, words, m, draft, body));
    const std::string text(body.CStr(), body.Length());
    if (bodyOut) *bodyOut = text;
    WriteFile(dir + "/body.json", text);
    const std::string command = "/usr/bin/python3 " +
                                test::PeerPath(std::string(TAVREL_SOURCE_DIR) +
                                               "/tests/components/gmail/portable/"
                                               "read_raw_message.py") +
                                " " + test::PeerPath(dir + "/body.json") + " " +
                                test::PeerPath(dir + "/facts.txt");
    EXPECT_EQ(0, test::RunPeerCommand(command)) << text;
    std::vector<std::string> lines;
    std::istringstream facts(ReadFile(dir + "/facts.txt"));
    for (std::string line; std::getline(facts, line);) lines.push_back(line);
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  EngineBase engine;
  MIMECodec codec;
  JSONParser writer;
  ByteString words;
  std::string dir;
};

TEST_F(GmailComposeTest, PythonReadsTheComposedMessageWhole) {
  std::string bytes;
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  WriteFile(dir + "/data.bin", bytes);
  WriteFile(dir + "/notes.txt", "Hello w\xC3\xB6rld\r\nsecond line\r\n");
  GmailComposition m;
  m.subject =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln";
  m.from = "\"M\xC3\xBCller, Anna\" <anna@example.com>";
  m.to = "bob@example.com, \xC3\x89ve <eve@example.com>";
  m.cc = "Carol <carol@example.com>";
  m.replyTo = "replies@example.com";
  m.otherHeaders = "X-Tag: one, X-Bad: a:b, Bad Name: x, X-Other: two";
  m.body =
      "<p>Gr\xC3\xBC\xC3\x9F"
      "e</p>";
  m.bodyContentType = "HTML";
  const std::string files = dir + "/data.bin; " + dir + "/notes.txt";
  m.attachments = files.c_str();
  const std::vector<std::string> facts = Compose(m, false, nullptr);
  EXPECT_EQ(0, Count(facts, "defect")) << ::testing::PrintToString(facts);
  EXPECT_TRUE(Has(facts,
                  "header Subject: Gr\xC3\xBC\xC3\x9F"
                  "e aus K\xC3\xB6ln"));
  EXPECT_TRUE(Has(facts, "address From: M\xC3\xBCller, Anna <anna@example.com>"));
  EXPECT_TRUE(Has(facts, "address To:  <bob@example.com>"));
  EXPECT_TRUE(Has(facts, "address To: \xC3\x89ve <eve@example.com>"));
  EXPECT_TRUE(Has(facts, "address Cc: Carol <carol@example.com>"));
  EXPECT_TRUE(Has(facts, "address Reply-To:  <replies@example.com>"));
  EXPECT_TRUE(Has(facts, "header X-Tag: one"));
  EXPECT_TRUE(Has(facts, "header X-Other: two"));
  EXPECT_EQ(0, Count(facts, "header X-Bad"));
  EXPECT_EQ(0, Count(facts, "header Bad"));
  EXPECT_TRUE(Has(facts,
                  "text '<p>Gr\xC3\xBC\xC3\x9F"
                  "e</p>'") ||
              Has(facts,
                  "text '<p>Gr\xC3\xBC\xC3\x9F"
                  "e</p>\\n'"))
      << ::testing::PrintToString(facts);
  EXPECT_EQ(1, Count(facts, "part text/html utf-8 None None"));
  EXPECT_TRUE(Has(facts,
                  "part application/octet-stream None data.bin <data.bin> "
                  "e96760a87768717bcebcfd25ddc7d46b4dbc95a4b0014def080c08539f7d90d0"))
      << ::testing::PrintToString(facts);
  EXPECT_EQ(1, Count(facts, "part text/plain"));
  EXPECT_EQ(3, Count(facts, "part "));
}

TEST_F(GmailComposeTest, AValueWithLineBreaksAddsNoHeader) {
  GmailComposition m;
  m.subject = "Hi\r\nBcc: victim@example.com";
  m.to = "a@example.com\nX-Injected: 1";
  m.otherHeaders = "X-Note: fine\r\nX-Evil: 1";
  m.body = "plain";
  const std::vector<std::string> facts = Compose(m, false, nullptr);
  EXPECT_EQ(0, Count(facts, "header Bcc"));
  EXPECT_EQ(0, Count(facts, "header X-Injected"));
  EXPECT_EQ(0, Count(facts, "header X-Evil"));
  EXPECT_EQ(1, Count(facts, "header Subject: Hi"));
  EXPECT_EQ(1, Count(facts, "part text/plain"));
}

TEST_F(GmailComposeTest, AnASCIIMessageStaysAsWritten) {
  GmailComposition m;
  m.subject = "Plain subject";
  m.to = "a@example.com";
  m.body = "line one\r\nline two";
  std::string body;
  const std::vector<std::string> facts = Compose(m, false, &body);
  EXPECT_EQ(0, Count(facts, "defect"));
  EXPECT_TRUE(Has(facts, "header Subject: Plain subject"));
  EXPECT_EQ(1, Count(facts, "part text/plain None"));  // no charset for an ASCII body
  EXPECT_EQ(0u, body.find("{\"raw\":\""));
}

TEST_F(GmailComposeTest, AWholeMessageIsSentByteForByte) {
  const std::string whole = "From: a@example.com\r\nSubject: whole\r\n\r\nbody \xFF\r\n";
  GmailComposition m;
  m.mimeMessage = whole.c_str();
  m.subject = "ignored";
  m.attachments = "/no/such/file";
  for (bool draft : {false, true}) {
    std::string body;
    Compose(m, draft, &body);
    const std::string prefix = draft ? "{ \"message\": {\"raw\":\"" : "{\"raw\":\"";
    ASSERT_EQ(0u, body.find(prefix)) << body;
    const std::size_t end = body.find('"', prefix.size());
    ByteString raw(body.substr(prefix.size(), end - prefix.size()).c_str());
    ASSERT_EQ(0, Base64Decode(raw, true, false, false));
    EXPECT_EQ(whole, std::string(raw.CStr(), raw.Length()));
    EXPECT_EQ(draft ? "\"} }" : "\"}", body.substr(end));
  }
}

TEST_F(GmailComposeTest, AMissingAttachmentFails) {
  GmailComposition m;
  m.body = "x";
  const std::string missing = dir + "/missing.bin";
  m.attachments = missing.c_str();
  ByteString body;
  EXPECT_EQ(283, GmailBuildRawMessage(engine, codec, writer, words, m, false, body));
  EXPECT_EQ(0, body.Length());
  EXPECT_NE(nullptr, std::strstr(engine.LastErrorText.CStr(), "File not found: "));
}

}  // namespace
}  // namespace tavrel
