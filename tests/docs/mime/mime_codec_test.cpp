/*
 * Drives a MIMECodec through composing and decoding messages, in memory, in files and through
 * streams. SetPartCount comes first, the part setters then fill in content, type and names, and
 * DoAction does the work. Decoding reads the text in Message with action 0, the file it names with
 * 1 and InputStream with 6; encoding writes to Message with 4, to the file it names with 3 and to
 * OutputStream with 7. Failures come back as a code, with LastErrorCode and LastErrorText beside
 * it. Several tests hand the composed message to Python's email and compare its description of the
 * parts.
 */
#include "docs/mime/mime_codec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "docs/mime/mime_test_support.h"

namespace tavrel {
namespace {

// Templated on the buffer size, so that fields with different inline capacities can be compared
// through one helper.
template <int N>
std::string Str(const InlineBuffer<N>& b) {
  return std::string(b.Data(), static_cast<size_t>(b.Length()));
}

// A key without "=" asks for the setting, while "key=value" changes it. A null answer is turned
// into an empty text, as building a std::string from null is undefined.
std::string Query(MIMECodec& codec, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(0, codec.ConfigText(key, &answer));
  return answer ? answer : "";
}

TEST(MIMECodec, ClassifiesDecodedStrings) {
  struct Case {
    std::string bytes;
    // The numbers stand for transfer encodings, as the composed headers further down show: 0 is
    // 7bit, 1 quoted-printable, 2 base64, 3 8bit, 4 binary and 5 uuencode.
    int32_t encoding;
    const char* type;
  };
  // Tab, CR and LF count as plain text. DEL still leaves the part text but asks for
  // quoted-printable, while a NUL, another control byte or a byte above 0x7F makes it binary data.
  const Case cases[] = {
      {"plain text\r\n\tline", 0, "text/plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       2, "application/octet-stream"},
      {"del\x7F", 1, "text/plain"},
      {std::string("nul\0", 4), 2, "application/octet-stream"},
      {"bell\x07", 2, "application/octet-stream"},
  };
  for (const Case& c : cases) {
    MIMECodec codec;
    ASSERT_EQ(0, codec.SetPartCount(1));
    ASSERT_EQ(0,
              codec.SetPartDecodedString(0, c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
    EXPECT_EQ(c.encoding, codec.GetPartEncoding(0)) << c.bytes;
    EXPECT_STREQ(c.type, codec.GetPartContentType(0));
    EXPECT_EQ(static_cast<int64_t>(c.bytes.size()), codec.Part(0)->Size);
  }
  // The caller's choice stands.
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(1));
  ASSERT_EQ(0, codec.SetPartContentType(0, "text/html"));
  // By the rules above this byte would mean base64 and application/octet-stream. As a content type
  // was already set, neither the type nor the encoding is touched.
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "\xFF", 1));
  EXPECT_EQ(0, codec.GetPartEncoding(0));
  EXPECT_STREQ("text/html", codec.GetPartContentType(0));
}

TEST(MIMECodec, BadPartIndexFailsEveryPartOperation) {
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(2));
  // One index below the range and one equal to the count, the first invalid value above it.
  for (int32_t index : {-1, 2}) {
    EXPECT_EQ(280, codec.SetPartContentType(index, "x"));
    EXPECT_STREQ("Invalid PartIdx", codec.LastErrorText.CStr());
    EXPECT_EQ(280, codec.SetPartEncoding(index, 1));
    EXPECT_EQ(280, codec.SetPartDecodedString(index, "a", 1));
    EXPECT_EQ(280, codec.SetPartFile(index, "x"));
    EXPECT_EQ(280, codec.SetPartInputStream(index, nullptr));
    EXPECT_EQ(280, codec.SetAttachmentDefaults(index, "a.txt"));
    // This getter returns a pointer and has no room for a code, so the failure shows as null and
    // the reason is in LastErrorCode.
    EXPECT_EQ(nullptr, codec.GetPartContentType(index));
    EXPECT_EQ(280, codec.LastErrorCode);
    EXPECT_EQ(nullptr, codec.GetPartDecodedFile(index));
    const char* data = nullptr;
    int32_t length = 0;
    EXPECT_EQ(280, codec.GetPartDecodedData(index, &data, &length));
    ByteString raw;
    EXPECT_EQ(280, codec.GetPartRawData(index, raw));
  }
}

TEST(MIMECodec, ConfigFlagsAndTexts) {
  MIMECodec codec;
  EXPECT_EQ("False", Query(codec, "IncludeHeaders"));
  const char* answer = nullptr;
  // Both "yes" here and "TRUE" below switch a flag on, and the answer reads "True" in either case.
  ASSERT_EQ(0, codec.ConfigText("IncludeHeaders=yes", &answer));
  EXPECT_EQ("True", Query(codec, "IncludeHeaders"));
  ASSERT_EQ(0, codec.ConfigText("Charset=UTF-8", &answer));
  EXPECT_EQ("UTF-8", Query(codec, "Charset"));
  for (const char* key : {"SpaceAroundBoundary", "RequireVersionHeader", "IgnoreInvalidQPEncoding",
                          "SanitizeFilename", "DecodeMessageHeaders", "AllowMissingBoundary"}) {
    EXPECT_EQ("False", Query(codec, key)) << key;
    ASSERT_EQ(0, codec.ConfigText((std::string(key) + "=TRUE").c_str(), &answer));
    EXPECT_EQ("True", Query(codec, key)) << key;
  }
  // Action 5 leaves the settings; action 9 does nothing.
  codec.Message.AssignCStr("m");
  EXPECT_EQ(0, codec.DoAction(9));
  EXPECT_STREQ("m", codec.Message.CStr());
  ASSERT_EQ(0, codec.SetPartCount(3));
  EXPECT_EQ(0, codec.DoAction(5));
  EXPECT_EQ(0, codec.PartCount());
  EXPECT_TRUE(codec.Message.IsEmpty());
  EXPECT_EQ("UTF-8", Query(codec, "Charset"));
  EXPECT_EQ("True", Query(codec, "IncludeHeaders"));
}

TEST(MIMECodec, OnlyActionZeroWaitsForARunningAction) {
  MIMECodec codec;
  codec.Message.AssignCStr("Subject: x\r\n\r\nbody");
  codec.RunningAction = 3;
  EXPECT_EQ(284, codec.DoAction(0));
  EXPECT_EQ(0, codec.PartCount());
  // Set again so that the second half does not depend on what the refused call left in the field.
  codec.RunningAction = 3;
  EXPECT_EQ(0, codec.DoAction(2));
  EXPECT_EQ(1, codec.PartCount());
  // An action that ran leaves the field at 0, even though it was 3 beforehand; otherwise the next
  // action 0 would be refused with 284.
  EXPECT_EQ(0, codec.RunningAction);
}

TEST(MIMECodec, CallerPointersIntoThePartsOwnData) {
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(1));
  const std::string text(300, 'x');
  ASSERT_EQ(0, codec.SetPartDecodedString(0, text.data(), 300));
  MIMEPart& part = *codec.Part(0);
  // The source lies inside the buffer that the call is about to replace: bytes 100 to 249 of 300.
  // They must be read before the buffer is cleared or reallocated.
  ASSERT_EQ(0, codec.SetPartDecodedString(0, part.DecodedData.Data() + 100, 150));
  EXPECT_EQ(std::string(150, 'x'), Str(part.DecodedData));
  ASSERT_EQ(0, codec.SetPartContentType(0, "text/plain; x"));
  // Skips "text/", so the new type is a tail of the old one in the same storage.
  ASSERT_EQ(0, codec.SetPartContentType(0, codec.GetPartContentType(0) + 5));
  EXPECT_STREQ("plain; x", codec.GetPartContentType(0));
  // Here the header text being parsed is the very text that gets rebuilt.
  ASSERT_EQ(0, codec.SetPartHeaders(0, part.Headers.CStr()));
  EXPECT_EQ(0u, Str(part.Headers).find("Content-Type: plain; x\r\n"));
}

TEST(MIMECodec, AttachmentDefaultsFollowTheExtension) {
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(1));
  // The extension is matched without regard to case, and the file name keeps the spelling it was
  // given.
  ASSERT_EQ(0, codec.SetAttachmentDefaults(0, "report.PDF"));
  EXPECT_EQ(2, codec.GetPartEncoding(0));
  EXPECT_STREQ("application/pdf", codec.GetPartContentType(0));
  EXPECT_STREQ("report.PDF", codec.GetPartFilename(0));
  EXPECT_STREQ("attachment", codec.Part(0)->ContentDisposition.CStr());
  // The same part is reused, so the type from the earlier call must be replaced and not kept as a
  // choice of the caller. A name with no extension falls back to the general binary type.
  ASSERT_EQ(0, codec.SetAttachmentDefaults(0, "README"));
  EXPECT_STREQ("application/octet-stream", codec.GetPartContentType(0));
  ASSERT_EQ(0, codec.SetAttachmentDefaults(0, "notes.txt"));
  EXPECT_EQ(1, codec.GetPartEncoding(0));
  // The file name appears three times: as name in the type and as both name and filename in the
  // disposition.
  EXPECT_EQ(
      "Content-Type: text/plain; name=\"notes.txt\"\r\n"
      "Content-Disposition: attachment; name=\"notes.txt\"; filename=\"notes.txt\"\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n",
      Str(codec.Part(0)->Headers));
}

TEST(MIMECodec, SetPartFileTakesTheFileOrLeavesThePart) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  const std::string path = dir + "/photo.jpg";
  test::WriteBytes(path, "JPEGDATA");
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(1));
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "text", 4));
  const std::string missing = dir + "/missing.bin";
  // The path is checked before anything is changed: the part still has the type that its text gave
  // it.
  EXPECT_EQ(283, codec.SetPartFile(0, missing.c_str()));
  EXPECT_EQ("File not found: " + missing, Str(codec.LastErrorText));
  EXPECT_STREQ("text/plain", codec.GetPartContentType(0));
  ASSERT_EQ(0, codec.SetPartFile(0, path.c_str()));
  // A part has one source at a time, so taking the file drops the bytes held in memory. The name
  // is the last component of the path, and Size is the eight bytes of the file.
  EXPECT_TRUE(codec.Part(0)->DecodedData.IsEmpty());
  EXPECT_STREQ("image/jpeg", codec.GetPartContentType(0));
  EXPECT_STREQ("photo.jpg", codec.GetPartFilename(0));
  EXPECT_EQ(8, codec.Part(0)->Size);
  // Bytes the part already holds (none) change nothing: the file stays.
  ASSERT_EQ(0, codec.SetPartDecodedString(0, nullptr, 0));
  EXPECT_STREQ(path.c_str(), codec.Part(0)->File.CStr());
  // New bytes turn it back into a memory part.
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "abc", 3));
  EXPECT_TRUE(codec.Part(0)->File.IsEmpty());
  EXPECT_STREQ("text/plain", codec.GetPartContentType(0));
  ASSERT_EQ(0, codec.SetPartFile(0, ""));
  EXPECT_EQ(0, codec.Part(0)->Size);
  EXPECT_TRUE(codec.Part(0)->ContentType.IsEmpty());
}

// Only regular files become parts: the opened file decides, so a FIFO without a writer, a device
// that never ends or a folder fails at once with 283, and the part stays as it was.
TEST(MIMECodec, SetPartFileRefusesWhatIsNotARegularFile) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  // The folder itself is the first path, and the one path tested on Windows.
  std::vector<std::string> paths = {dir};
#ifndef _WIN32
  // The image extension makes sure that the kind of file decides, not its name.
  const std::string fifo = dir + "/pipe.png";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  paths.push_back(fifo);
  paths.push_back("/dev/zero");
  paths.push_back("/dev/null");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    MIMECodec codec;
    ASSERT_EQ(0, codec.SetPartCount(1));
    ASSERT_EQ(0, codec.SetPartDecodedString(0, "text", 4));
    // Opening a FIFO for reading can block until a writer comes, so the call runs on its own
    // thread and a hang shows as a wait that is not ready. The lambda holds references to codec
    // and path. They stay valid because result is destroyed first, and the destructor of a future
    // from std::async waits for the task.
    auto result =
        std::async(std::launch::async, [&] { return codec.SetPartFile(0, path.c_str()); });
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(283, result.get());
    EXPECT_EQ("Not a regular file: " + path, Str(codec.LastErrorText));
    EXPECT_TRUE(codec.Part(0)->File.IsEmpty());
    EXPECT_EQ("text", Str(codec.Part(0)->DecodedData));
  }
}

// A part too large for a message in memory fails the in-memory build with 200 before it is read;
// nothing of it stays, and the next build works.
TEST(MIMECodec, PartsTooLargeForMemoryFailTheTextBuildAtOnce) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  const std::string sparse = dir + "/large.bin";
  test::WriteBytes(sparse, "");
  // 3 GiB is above the limit of 0x7FFFFFFF bytes, just under 2 GiB. The ull suffix matters, as 3
  // << 30 does not fit in a 32-bit int. Resizing sets the length without writing the contents.
  std::filesystem::resize_file(sparse, 3ull << 30);
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(2));
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "text", 4));
  ASSERT_EQ(0, codec.SetPartFile(1, sparse.c_str()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(200, codec.DoAction(kMIMEEncodeText));
  // Reading and encoding 3 GiB would take far longer on many machines, so the bound tells an early
  // size check from a late failure.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ("The size of the encoded string is larger than the maximum value (0x7FFFFFFF).",
            Str(codec.LastErrorText));
  // Part 0 would have fitted, but a failed build must not leave its text behind as half a message.
  EXPECT_TRUE(codec.Message.IsEmpty());
  ASSERT_EQ(0, codec.SetPartFile(1, ""));
  ASSERT_EQ(0, codec.SetPartDecodedString(1, "small", 5));
  ASSERT_EQ(0, codec.DoAction(kMIMEEncodeText)) << Str(codec.LastErrorText);
  EXPECT_NE(std::string::npos, Str(codec.Message).find("small"));
  std::filesystem::remove(sparse);
}

// A part setter whose header rebuild fails reports the rebuild's own code and text.
TEST(MIMECodec, PartSettersPassTheRebuildFailureOn) {
  for (const char* setter : {"name", "filename"}) {
    SCOPED_TRACE(setter);
    MIMECodec codec;
    codec.CodePage = 12345;  // a code page the system does not have
    ASSERT_EQ(0, codec.SetPartCount(1));
    // Bytes outside ASCII give the conversion something that depends on the code page.
    const char* text = "\xE9t\xE9 name";
    // The first letter picks the call: n for SetPartName, f for SetPartFilename.
    EXPECT_EQ(kResultConversionFailed,
              setter[0] == 'n' ? codec.SetPartName(0, text) : codec.SetPartFilename(0, text));
    EXPECT_EQ(kResultConversionFailed, codec.LastErrorCode);
    EXPECT_STREQ("The part's name or file name cannot be converted from the code page to UTF-8.",
                 codec.LastErrorText.CStr());
  }
}

TEST(MIMECodec, SinglePartMessageHeadersHoldThePartHeaders) {
  MIMECodec codec;
  // With this off, a lone part is written without a boundary and its headers move up into the
  // message headers.
  codec.MultipartAlways = 0;
  ASSERT_EQ(0, codec.SetPartCount(1));
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "body", 4));
  ASSERT_EQ(0, codec.DoAction(4));
  // The headers end without a line break, and Message holds the bare body because IncludeHeaders
  // is off by default.
  EXPECT_EQ("MIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit",
            Str(codec.MessageHeaders));
  EXPECT_EQ("body", Str(codec.Message));
}

TEST(MIMECodec, MultipartLayoutAndOwnerHeaders) {
  MIMECodec codec;
  codec.Boundary.AssignCStr("B");
  codec.ContentType.AssignCStr("multipart/alternative");
  codec.MessageHeaders.AssignCStr("Subject: hi");
  ASSERT_EQ(0, codec.SetPartCount(2));
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "one", 3));
  ASSERT_EQ(0, codec.SetPartDecodedString(1, "two", 3));
  ASSERT_EQ(0, codec.DoAction(4));
  // The generated lines come first and the caller's own headers after them, so "Subject: hi" moves
  // to the end.
  EXPECT_EQ(
      "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"B\"\r\nSubject: hi",
      Str(codec.MessageHeaders));
  const std::string part = "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
  // The line break before a boundary belongs to the boundary, not to the body: "one" is still
  // three bytes long.
  EXPECT_EQ("--B\r\n" + part + std::string("one\r\n--B\r\n") + part + "two\r\n--B--\r\n",
            Str(codec.Message));
}

TEST(MIMECodec, BoundariesNeverRepeatAcrossMessages) {
  MIMECodec codec;
  std::string boundaries[2];
  // No boundary is set, so the codec makes one up. Both kinds of reset run between the two
  // messages, and neither may bring the first boundary back.
  for (std::string& b : boundaries) {
    ASSERT_EQ(0, codec.SetPartCount(1));
    ASSERT_EQ(0, codec.SetPartDecodedString(0, "x", 1));
    ASSERT_EQ(0, codec.DoAction(4));
    b = Str(codec.Boundary);
    EXPECT_EQ(0u, b.find("--boundary.ksv."));
    codec.ResetKeepCounter();
    EXPECT_EQ(0, codec.DoAction(5));
  }
  EXPECT_NE(boundaries[0], boundaries[1]);
  // No parts: nothing is written, Message keeps its text.
  codec.Message.AssignCStr("kept");
  EXPECT_EQ(0, codec.DoAction(4));
  EXPECT_EQ("kept", Str(codec.Message));
}

TEST(MIMECodec, DecodedPartsReencodeFromTheOldSource) {
  MIMECodec codec;
  codec.Message.AssignCStr(
      "Content-Type: multipart/mixed; boundary=\"q\"\r\n\r\n--q\r\nContent-Type: text/plain\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8gd29ybGQ=\r\n--q--\r\n");
  ASSERT_EQ(0, codec.DoAction(0));
  ASSERT_EQ(1, codec.PartCount());
  // Headers and boundary are replaced, so the new message cannot pass as a copy of the old one.
  codec.MessageHeaders.Clear();
  codec.Boundary.AssignCStr("r");
  // Action 4 overwrites Message, the very text the decoded part still refers to, so the body has
  // to be fetched before the old text goes.
  ASSERT_EQ(0, codec.DoAction(4));
  EXPECT_EQ("hello world", Str(codec.Part(0)->DecodedData));
  // The encoding found when decoding is used again: the same base64 text stands between the blank
  // line and the new closing boundary.
  EXPECT_NE(std::string::npos, Str(codec.Message).find("\r\n\r\naGVsbG8gd29ybGQ=\r\n--r--"));
}

// A decoded message re-encoded by each action from each kind of source: the parts that still
// point into the old message are read from the source they were decoded from, whatever Message
// names by then, and Python's email reads the bodies back.
TEST(MIMECodec, DecodedMessagesReencodeByEveryAction) {
  test::PeerDir dir(test::CurrentTestName());
  const std::string original =
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"q\"\r\n\r\n--q\r\n"
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\naGVsbG8gd29ybGQ=\r\n"
      "--q\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "caf=C3=A9 au lait\r\n--q\r\nContent-Type: text/plain\r\n\r\nplain words\r\n--q--\r\n";
  const std::string source = dir.Host("source.eml");
  test::WriteBytes(source, original);
  // Three sources times three targets make nine runs.
  for (int decode : {0, 1, 6}) {
    for (int encode : {3, 4, 7}) {
      SCOPED_TRACE("decode " + std::to_string(decode) + " encode " + std::to_string(encode));
      MIMECodec codec;
      // Lives until the end of the run, past the encoding, because parts decoded from a stream may
      // still need it then.
      test::SplitStream in(original, 11);
      if (decode == 0) codec.Message.Assign(original.data(), static_cast<int32_t>(original.size()));
      if (decode == 1) codec.Message.AssignCStr(source.c_str());
      if (decode == 6) codec.InputStream = &in;
      ASSERT_EQ(0, codec.DoAction(decode));
      ASSERT_EQ(3, codec.PartCount());
      codec.MessageHeaders.Clear();
      codec.Boundary.AssignCStr("re");
      codec.IncludeHeaders = 1;
      std::string message;
      const std::string out = dir.Host("out" + std::to_string(decode) + std::to_string(encode));
      test::SplitStream sink;
      // Message now names the output. After decode 1 it held the path of the source, so a part
      // that looked up its source through Message would read the wrong file.
      if (encode == 3) codec.Message.AssignCStr(out.c_str());
      if (encode == 7) codec.OutputStream = &sink;
      ASSERT_EQ(0, codec.DoAction(encode)) << codec.LastErrorText.CStr();
      if (encode == 3) {
        ASSERT_TRUE(test::ReadFile(out, message));
      }
      if (encode == 4) message = Str(codec.Message);
      if (encode == 7) message = sink.written;
      const auto lines = test::PeerDescribe(dir, message, "m.eml");
      // One line describes the whole message, followed by one for each of the three parts.
      ASSERT_EQ(4u, lines.size()) << message;
      EXPECT_EQ("top multipart/mixed " + test::Hex("re"), lines[0]);
      EXPECT_EQ("part 0 text/plain base64 - - " + test::Hex("hello world"), lines[1]);
      EXPECT_EQ("part 1 text/plain quoted-printable - - " + test::Hex("caf\xC3\xA9 au lait"),
                lines[2]);
      // The three dashes stand for no transfer encoding, no name and no file name. The part had no
      // encoding header when decoded, and none is invented for it.
      EXPECT_EQ("part 2 text/plain - - - " + test::Hex("plain words"), lines[3]);
    }
  }
}

// A message composed from every kind of part, read back by Python's email.
TEST(MIMECodec, PythonParsesWhatWeCompose) {
  test::PeerDir dir(test::CurrentTestName());
  const std::string file = dir.Host("report.pdf");
  std::string fileBytes;
  // 7 is odd, so the low byte of i * 7 runs through all 256 values before it repeats. The 5000
  // bytes leave two over after groups of three, while the 3001 stream bytes leave one, which
  // covers both forms of base64 padding.
  for (int i = 0; i < 5000; ++i) fileBytes += static_cast<char>(i * 7);
  test::WriteBytes(file, fileBytes);
  std::string streamBytes;
  for (int i = 0; i < 3001; ++i) streamBytes += static_cast<char>(255 - i % 256);
  const std::string longName =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC3\xA9t\xC3\xA9 a rather long attachment name that "
      "needs several words.bin";
  for (int mode = 0; mode < 3; ++mode) {
    // Stream and codec are made anew for each mode, so that a run starts with unread bytes.
    test::SplitStream stream(streamBytes, 13);
    MIMECodec codec;
    codec.CodePage = 65001;
    codec.IncludeHeaders = 1;
    codec.MessageHeaders.AssignCStr("Subject: composed\r\nX-Owner: yes\r\n");
    ASSERT_EQ(0, codec.SetPartCount(7));
    // The content ends in a line break of its own, which must survive next to the one that belongs
    // to the boundary.
    ASSERT_EQ(0, codec.SetPartDecodedString(0, "Hello\r\n.line\r\n", 14));
    ASSERT_EQ(0, codec.SetPartDecodedString(1, "caf\xC3\xA9 \x7F", 7));
    // The order counts: the text was classed as binary when it was set, and the two calls that
    // follow replace that guess.
    ASSERT_EQ(0, codec.SetPartEncoding(1, 1));
    ASSERT_EQ(0, codec.SetPartContentType(1, "text/plain"));
    ASSERT_EQ(0, codec.SetPartFile(2, file.c_str()));
    // A stream has no path to take a name or type from, so SetAttachmentDefaults supplies them
    // from the long name.
    ASSERT_EQ(0, codec.SetPartInputStream(3, &stream));
    ASSERT_EQ(0, codec.SetAttachmentDefaults(3, longName.c_str()));
    ASSERT_EQ(0, codec.SetPartDecodedString(4, "uu data \x01\x02\xFF", 11));
    ASSERT_EQ(0, codec.SetPartEncoding(4, 5));
    // A file name without a disposition adds nothing to the headers, so Python is expected to
    // report neither name nor file name for this part.
    ASSERT_EQ(0, codec.SetPartFilename(4, "data.bin"));
    ASSERT_EQ(0, codec.SetPartDecodedString(5, "8bit \xC3\xA9", 7));
    ASSERT_EQ(0, codec.SetPartEncoding(5, 3));
    ASSERT_EQ(0, codec.SetPartContentType(5, "text/plain"));
    ASSERT_EQ(0, codec.SetPartDecodedString(6, "raw\x00\xFE bytes", 11));
    ASSERT_EQ(0, codec.SetPartEncoding(6, 4));
    std::string message;
    if (mode == 0) {
      ASSERT_EQ(0, codec.DoAction(4));
      message = Str(codec.Message);
    } else if (mode == 1) {
      codec.Message.AssignCStr(dir.Host("out.eml").c_str());
      ASSERT_EQ(0, codec.DoAction(3));
      ASSERT_TRUE(test::ReadFile(dir.Host("out.eml"), message));
    } else {
      test::SplitStream out;
      codec.OutputStream = &out;
      ASSERT_EQ(0, codec.DoAction(7));
      message = out.written;
    }
    const auto lines =
        test::PeerDescribe(dir, message, std::string("m") + std::to_string(mode) + ".eml");
    // One line for the message and one for each of the seven parts, hence the i + 1 below.
    ASSERT_EQ(8u, lines.size()) << message;
    EXPECT_EQ("top multipart/mixed " + test::Hex(Str(codec.Boundary)), lines[0]);
    const std::string expected[] = {
        std::string("part 0 text/plain 7bit - - ") + test::Hex("Hello\r\n.line\r\n"),
        std::string("part 1 text/plain quoted-printable - - ") + test::Hex("caf\xC3\xA9 \x7F"),
        std::string("part 2 application/pdf base64 ") + test::Hex("report.pdf") + std::string(" ") +
            test::Hex("report.pdf") + std::string(" ") + test::Hex(fileBytes),
        std::string("part 3 application/octet-stream base64 ") + test::Hex(longName) +
            std::string(" ") + test::Hex(longName) + std::string(" ") + test::Hex(streamBytes),
        std::string("part 4 application/octet-stream uuencode - - ") +
            test::Hex("uu data \x01\x02\xFF"),
        std::string("part 5 text/plain 8bit - - ") + test::Hex("8bit \xC3\xA9"),
        std::string("part 6 application/octet-stream binary - - ") +
            test::Hex(std::string("raw\x00\xFE bytes", 11)),
    };
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], lines[i + 1]) << "mode " << mode;
    // The caller's headers already end in a line break; exactly one blank line must follow before
    // the first boundary.
    EXPECT_NE(std::string::npos, message.find("\r\nSubject: composed\r\nX-Owner: yes\r\n\r\n--"));
  }
}

TEST(MIMECodec, PythonParsesASinglePartMessage) {
  test::PeerDir dir(test::CurrentTestName());
  const std::string name = "r\xC3\xA9sum\xC3\xA9.pdf";
  const std::string file = dir.Host("doc.pdf");
  // The length of 19 counts the NUL that closes the literal, so the last byte of the file is zero.
  // The expected text below uses the same length.
  test::WriteBytes(file, std::string("%PDF-1.4\n\x80\x81 binary", 19));
  MIMECodec codec;
  codec.CodePage = 65001;
  codec.MultipartAlways = 0;
  codec.IncludeHeaders = 1;
  codec.MessageHeaders.AssignCStr("Subject: single");
  ASSERT_EQ(0, codec.SetPartCount(1));
  ASSERT_EQ(0, codec.SetPartFile(0, file.c_str()));
  // Must come after SetPartFile, which fills in doc.pdf from the path. The bytes are UTF-8, as
  // CodePage says, and Python has to get them back from the encoded header.
  ASSERT_EQ(0, codec.SetPartName(0, name.c_str()));
  ASSERT_EQ(0, codec.SetPartFilename(0, name.c_str()));
  ASSERT_EQ(0, codec.DoAction(4));
  const auto lines = test::PeerDescribe(dir, Str(codec.Message), "single.eml");
  ASSERT_EQ(2u, lines.size());
  // The dash stands where the boundary would be: the message itself has the type of its one part.
  EXPECT_EQ("top application/pdf -", lines[0]);
  EXPECT_EQ(std::string("part 0 application/pdf base64 ") + test::Hex(name) + " " +
                test::Hex(name) + " " + test::Hex(std::string("%PDF-1.4\n\x80\x81 binary", 19)),
            lines[1]);
}

TEST(MIMECodec, OutputThatCannotBeOpenedGivesTheStreamCode) {
  MIMECodec codec;
  ASSERT_EQ(0, codec.SetPartCount(1));
  ASSERT_EQ(0, codec.SetPartDecodedString(0, "x", 1));
  codec.Message.AssignCStr("/nonexistent-dir/sub/out.eml");
  EXPECT_EQ(3, codec.DoAction(3));
  EXPECT_STREQ("Can't create the file for write (illegal name ?)", codec.LastErrorText.CStr());
  // A failed action must clear this too, or a later action 0 on the same codec would be refused as
  // if one were still running.
  EXPECT_EQ(0, codec.RunningAction);
}

}  // namespace
}  // namespace tavrel
