// A 200 MB message decodes from its file, and its 150 MB base64 part decodes to a file, in
// constant memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/codec/base64.h"
#include "docs/mime/mime_codec.h"
#include "docs/mime/mime_test_support.h"

#if !defined(_WIN32)
#include <sys/resource.h>

namespace tavrel {
namespace {

int64_t PeakRSSBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

// Writes the message: a text part, a base64 part of `binaryBytes` bytes and a small part.
void WriteLargeMessage(const std::string& path, int64_t binaryBytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  const std::string head =
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
      "--big\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
      "--big\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
      "base64\r\n\r\n";
  std::fwrite(head.data(), 1, head.size(), f);
  // 57 * 1000 input bytes give 1000 lines of 76 characters.
  std::string block(57 * 1000, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  ByteString line;
  for (int64_t done = 0; done < binaryBytes; done += static_cast<int64_t>(block.size())) {
    line.Clear();
    for (size_t at = 0; at < block.size(); at += 57) {
      Base64Encode(line, block.data() + at, 57, false, 0, false);
      line.AppendCStr("\r\n");
    }
    std::fwrite(line.Data(), 1, static_cast<size_t>(line.Length()), f);
  }
  const std::string tail = "--big\r\nContent-Type: text/plain\r\n\r\nbye\r\n--big--\r\n";
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fclose(f);
}

TEST(MIMELarge, DecodingAndDecodedFilesStayInConstantMemory) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  const std::string path = dir + "/large.eml";
  const int64_t binaryBytes = 57LL * 1000 * 2632;  // 150 MB
  WriteLargeMessage(path, binaryBytes);
  const int64_t before = PeakRSSBytes();
  {
    MIMECodec codec;
    codec.TempFilePath.AssignCStr(dir.c_str());
    codec.Message.AssignCStr(path.c_str());
    ASSERT_EQ(0, codec.DoAction(1)) << codec.LastErrorText.CStr();
    ASSERT_EQ(3, codec.PartCount());
    const char* decoded = codec.GetPartDecodedFile(1);
    ASSERT_NE(nullptr, decoded);
    ASSERT_STRNE("", decoded) << codec.LastErrorText.CStr();
    EXPECT_EQ(binaryBytes, static_cast<int64_t>(std::filesystem::file_size(decoded)));
    EXPECT_EQ(binaryBytes, codec.Part(1)->Size);
  }
  const int64_t rise = PeakRSSBytes() - before;
  EXPECT_LT(rise, 16LL << 20) << rise;
  std::filesystem::remove(path);
  // The decoded file went with its part.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
}  // namespace tavrel
#endif
