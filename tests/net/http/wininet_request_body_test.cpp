// The WinINet path's request bodies from an upload file or a body stream, and response bodies
// into LocalFile or an output stream, with Wine's WinINet against the loopback HTTP peer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/data_stream.h"
#include "support/test_paths.h"
#include "wininet_test_client.h"

namespace tavrel {
namespace {

using test::Canned;
using test::Cat;
using test::PeerURL;
using test::WinINetClient;

// Bytes that no two offsets of a small window share, so a lost or repeated block shows.
std::string Pattern(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 0x12345678u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string FileText(const std::string& path) {
  std::string content;
  EXPECT_TRUE(test::ReadFile(path, content)) << path;
  return content;
}

// The body the echo peer read, and the length the request announced.
std::string EchoedBody(const std::string& echo) {
  return echo.substr(echo.find("\r\n\r\n") + 4);
}
std::string AnnouncedLength(const std::string& echo) {
  const size_t at = echo.find("\r\nContent-Length: ");
  if (at == std::string::npos) return "";
  return echo.substr(at + 18, echo.find("\r\n", at + 18) - at - 18);
}

class FailingStream : public MemoryDataStream {
 public:
  int32_t Read(void*, int32_t) override { return -1; }
  int32_t Write(const void*, int32_t) override { return -1; }
};

TEST(WinINetRequestBody, AnUploadFileOrAStreamFollowsTheInMemoryBody) {
  const std::string dir = test::MakeTempDir("wininet-upload");
  const std::string file = Pattern(300000);  // many of WinINet's and the peer's blocks
  WriteFile(dir + "/upload.bin", file);
  struct Case {
    const char* name;
    const char* memory;
    bool stream;
  } cases[] = {{"file alone", "", false},
               {"memory then file", "head:", false},
               {"stream alone", "", true},
               {"memory then stream", "head:", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WinINetClient c;
    c.PostData.AssignCStr(k.memory);
    MemoryDataStream stream(file.data(), static_cast<int32_t>(file.size()));
    if (k.stream)
      c.BodyStream = &stream;
    else
      c.PostDataFile.AssignCStr((dir + "/upload.bin").c_str());
    ASSERT_EQ(0, c.Post(PeerURL("/echo/upload").c_str())) << c.Text();
    const std::string echo = c.Data();
    EXPECT_EQ(0u, echo.find("POST /echo/upload HTTP/1.1\r\n")) << echo.substr(0, 200);
    const std::string expected = Cat(std::string(k.memory), file);
    EXPECT_EQ(std::to_string(expected.size()), AnnouncedLength(echo));
    EXPECT_TRUE(EchoedBody(echo) == expected) << EchoedBody(echo).size();
  }
}

TEST(WinINetRequestBody, AnUnreadableUploadGives302AndTheClientStaysUsable) {
  const std::string dir = test::MakeTempDir("wininet-upload-missing");
  WinINetClient c;
  c.PostData.AssignCStr("x=1");
  c.PostDataFile.AssignCStr((dir + "/missing.bin").c_str());
  EXPECT_EQ(302, c.Post(PeerURL("/echo/missing").c_str()));
  EXPECT_EQ("Can't open attached file for reading.", c.Text());
  FailingStream broken;
  c.PostDataFile.Clear();
  c.BodyStream = &broken;
  EXPECT_EQ(302, c.Post(PeerURL("/echo/broken").c_str()));
  EXPECT_EQ("Error reading the body stream.", c.Text());
  c.BodyStream = nullptr;
  ASSERT_EQ(0, c.Post(PeerURL("/echo/after").c_str())) << c.Text();
  EXPECT_EQ("x=1", EchoedBody(c.Data()));
}

TEST(WinINetRequestBody, TheResponseGoesIntoLocalFileOrTheOutputStream) {
  const std::string dir = test::MakeTempDir("wininet-download");
  const std::string upload = Pattern(120000);
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "file");
    WinINetClient c;
    MemoryDataStream out;
    const std::string path = Cat(dir, std::string(stream ? "/unused.bin" : "/download.bin"));
    if (stream)
      c.OutputStream = &out;
    else
      c.LocalFile.AssignCStr(path.c_str());
    c.PostData.Assign(upload.data(), static_cast<int32_t>(upload.size()));
    ASSERT_EQ(0, c.Post(PeerURL("/echo/download").c_str())) << c.Text();
    const std::string body = c.Data();
    ASSERT_EQ(upload, EchoedBody(body).substr(0, upload.size()));
    EXPECT_EQ(body, c.transferred);  // the Transfer events carried every block
    const std::string written =
        stream ? std::string(out.Content().Data(), out.Content().Length()) : FileText(path);
    EXPECT_TRUE(written == body) << written.size() << " of " << body.size();
    EXPECT_EQ(static_cast<int64_t>(body.size()), c.lastReceived);
    EXPECT_EQ(100, c.lastPercent);
  }
}

TEST(WinINetRequestBody, ALocalFileThatCannotBeOpenedGives302) {
  const std::string dir = test::MakeTempDir("wininet-download-exists");
  WriteFile(dir + "/taken.bin", "keep me");
  const std::string url = Canned("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfresh");
  WinINetClient c;
  c.LocalFile.AssignCStr((dir + "/taken.bin").c_str());  // an existing file is not replaced
  EXPECT_EQ(302, c.Get(url.c_str()));
  EXPECT_EQ("Can't open local file for writing.", c.Text());
  EXPECT_EQ("keep me", FileText(dir + "/taken.bin"));
  c.LocalFile.AssignCStr((dir + "/no/such/dir/file.bin").c_str());
  EXPECT_EQ(302, c.Get(url.c_str()));
  EXPECT_EQ("Can't open local file for writing.", c.Text());
  // AppendToFile adds to the existing file.
  c.LocalFile.AssignCStr((dir + "/taken.bin").c_str());
  c.AppendToFile = 1;
  ASSERT_EQ(0, c.Get(url.c_str())) << c.Text();
  EXPECT_EQ("keep mefresh", FileText(dir + "/taken.bin"));
}

TEST(WinINetRequestBody, AFailedWriteEndsTheRequest) {
  WinINetClient c;
  FailingStream broken;
  c.OutputStream = &broken;
  EXPECT_EQ(302, c.Get(Canned("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfresh").c_str()));
  EXPECT_EQ("Error writing to LocalFile", c.Text());
  EXPECT_FALSE(c.Saw("EndTransfer 1"));
  c.OutputStream = nullptr;
  ASSERT_EQ(0, c.Get(PeerURL("/echo/again").c_str())) << c.Text();
}

}  // namespace
}  // namespace tavrel
