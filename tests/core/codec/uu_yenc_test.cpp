/*
 * Checks the uuencode and yEnc codecs in both directions, against fixed texts, stored vectors and
 * the outside programs python3, uuencode, uudecode and uudeview. Small helpers wrap strings in
 * memory streams and call the codec functions directly; other tests go through Encoder, where
 * Format 0 selects uuencode and 5 yEnc, and where an empty file field keeps the data in
 * EncodedData or DecodedData. Result codes are compared as plain integers, with 0 for success, so
 * a change of numbering shows up here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "codec_peer.h"
#include "core/codec/encoder.h"
#include "core/codec/uu_coding.h"
#include "core/codec/yenc.h"

namespace tavrel {
namespace {

// Passes the length on because decoded data may hold zero bytes; a copy up to the first terminator
// would cut "Cat\0\0\0Cat" to 3 of its 9 bytes.
std::string Str(const ByteString& s) {
  return std::string(s.CStr(), static_cast<size_t>(s.Length()));
}

struct UUResult {
  int result;
  std::string data;
  std::string mode;
  std::string name;
};

UUResult UUDecode(const std::string& text, bool strict = true) {
  ByteString in(text.data(), static_cast<int32_t>(text.size())), out;
  CodecBufferStream source(&in), sink(&out);
  TextString decodedFile, fileName;
  char mode[12] = "";
  int r = UUDecoder(source, sink, decodedFile, fileName, strict, mode, true);
  return {r, Str(out), mode, Str(fileName)};
}

std::string UUEncode(const std::string& data, const char* name, const char* mode, int* r) {
  ByteString in(data.data(), static_cast<int32_t>(data.size())), out;
  CodecBufferStream source(&in), sink(&out);
  *r = UUEncodeMultipart(source, sink, name, mode, 0, 0);
  return Str(out);
}

std::string Slurp(const std::string& path) {
  std::string content;
  test::ReadFile(path, content);
  return content;
}

TEST(UUCoding, ThePartsCases) {
  int r = -1;
  const std::string cat = UUEncode("Cat", "a.txt", "644", &r);
  EXPECT_EQ(r, 0);
  // The length character is 32 + 3, "#". The bytes 43 61 74 split into the six-bit values 16, 54,
  // 5 and 52, and adding 32 to each gives "0V%T". The backquote stands for a length of zero and
  // ends the data.
  EXPECT_EQ(cat, "begin 644 a.txt\r\n#0V%T\r\n`\r\nend\r\n");
  UUResult d = UUDecode(cat);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.data, "Cat");
  EXPECT_EQ(d.mode, "644");
  EXPECT_EQ(d.name, "a.txt");
  EXPECT_EQ(UUDecode("From: a@b\r\nSubject: x\r\n\r\n" + cat).data, "Cat");
  // Each way of being cut short has its own code: 2 when the end line is missing, 1 when the
  // closing backquote line is gone too, 18 when no begin line turns up. Empty input counts as
  // success.
  EXPECT_EQ(UUDecode("begin 644 a.txt\r\n#0V%T\r\n`\r\n").result, 2);
  EXPECT_EQ(UUDecode("").result, 0);
  EXPECT_EQ(UUDecode("no begin here\r\n").result, 18);
  EXPECT_EQ(UUDecode("begin 644 a.txt\r\n#0V%T\r\n").result, 1);
  EXPECT_EQ(UUEncode("Cat", "", "644", &r), "");
  EXPECT_EQ(r, 7);
  // An M announces 45 bytes, which take 60 characters, yet far fewer follow: the check accepts a
  // line shorter than its length says.
  EXPECT_TRUE(IsUULine("M_]C_X``\n"));
  EXPECT_FALSE(IsUULine("abc\n"));
}

TEST(UUCoding, StrictAndLenientAsATable) {
  struct Case {
    const char* name;
    std::string text;
    int strictResult;
    std::string strictData;
    int lenientResult;
    std::string lenientData;
  };
  const std::string begin = "begin 644 a\n";
  // Strict decoding drops a line with surplus or lowercase characters; lenient decoding takes what
  // the length byte asks for. From "#0V%T0V%T" that is the first 3 bytes, and in "#0v%t" the
  // characters count modulo 64, so v gives 22, t gives 20 and the line reads as "AaT".
  const Case cases[] = {
      {"clean", begin + "#0V%T\n`\nend\n", 0, "Cat", 0, "Cat"},
      {"line with wrong length skipped", begin + "#0V%T\n#0V%T0V%T\n#0V%T\n`\nend\n", 0, "CatCat",
       0, "CatCatCat"},
      // A line whose trailing blanks (zero bits) were lost in transit is padded back.
      {"line that lost its blanks", begin + "&0V%T\n#0V%T\n`\nend\n", 0,
       std::string("Cat\0\0\0Cat", 9), 0, std::string("Cat\0\0\0Cat", 9)},
      {"length byte alone", begin + "$\n#0V%T\n`\nend\n", 0, std::string("\0\0\0\0Cat", 7), 0,
       std::string("\0\0\0\0Cat", 7)},
      {"lowercase line skipped", begin + "#0v%t\n#0V%T\n`\nend\n", 0, "Cat", 0, "AaTCat"},
      {"space instead of backquote", begin + "#0V%T\n \nend\n", 0, "Cat", 0, "Cat"},
      {"end without backquote", begin + "#0V%T\nend\n", 0, "Cat", 1, ""},
  };
  for (const Case& c : cases) {
    UUResult strict = UUDecode(c.text, true);
    EXPECT_EQ(strict.result, c.strictResult) << c.name;
    EXPECT_EQ(strict.data, c.strictData) << c.name;
    UUResult lenient = UUDecode(c.text, false);
    EXPECT_EQ(lenient.result, c.lenientResult) << c.name;
    // Only the last row leaves lenientData empty: there the lenient run ends with code 1, and its
    // output is not compared.
    if (!c.lenientData.empty()) {
      EXPECT_EQ(lenient.data, c.lenientData) << c.name;
    }
  }
}

// Lines stripped of their trailing blanks, as a mail transport does, decode as Python's
// binascii reads them: the missing characters count as zero bits.
TEST(UUCoding, StrippedLinesAgreeWithPython) {
  std::mt19937 random(5);
  std::string data;
  // The zero at every seventh byte guarantees lines that end in blanks: byte 224 closes the fifth
  // line of 45, and byte 399 leaves the last group of the last line entirely blank.
  for (int i = 0; i < 400; ++i) data += static_cast<char>(i % 7 == 0 ? 0 : random() & 0xFF);
  // Encoded the old way, with a space for zero bits, then stripped line by line.
  std::string lines;
  for (size_t at = 0; at < data.size(); at += 45) {
    const std::string chunk = data.substr(at, 45);
    std::string line(1, static_cast<char>(32 + chunk.size()));
    for (size_t i = 0; i < chunk.size(); i += 3) {
      uint32_t bits = 0;
      // Packs three bytes into 24 bits, high byte first. Zeros fill in past the end of the chunk,
      // so the last line of 40 bytes still ends in a full group of four characters.
      for (size_t k = 0; k < 3; ++k)
        bits = bits << 8 | (i + k < chunk.size() ? static_cast<uint8_t>(chunk[i + k]) : 0u);
      // Shifts of 18, 12, 6 and 0 pick the four six-bit values; a value of 0 becomes a space, the
      // character that the stripping removes.
      for (int shift = 18; shift >= 0; shift -= 6)
        line += static_cast<char>(32 + (bits >> shift & 63));
    }
    while (line.size() > 1 && line.back() == ' ') line.pop_back();
    lines += line + "\n";
  }
  int status = -1;
  const std::string python = test::RunPeerOnFile(
      "/usr/bin/python3 -c \"import binascii;open('out','wb').write(b''.join("
      "binascii.a2b_uu(l) for l in open('in','rb').read().splitlines()))\"",
      lines, &status);
  ASSERT_EQ(status, 0);
  // Python has to return the original bytes first, which proves the hand-made lines before the
  // decoder is judged by them.
  ASSERT_EQ(python, data);
  for (bool strict : {true, false}) {
    UUResult d = UUDecode("begin 644 a\n" + lines + "`\nend\n", strict);
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.data == data) << strict;
  }
}

// The begin line's name only matters when it names an output file: decoding into memory or a
// stream takes the data whatever the name, and gives the name as it was written.
TEST(UUCoding, NamesAreCheckedForFileOutputOnly) {
  for (const char* name : {"", "CON.txt", "dir/", "..", "ok.bin"}) {
    SCOPED_TRACE(name);
    const std::string text = std::string("begin 644 ") + name + "\r\n#0V%T\r\n`\r\nend\r\n";
    Encoder e;
    // DecodedFile is left empty, so the run decodes into DecodedData and the name is only
    // reported.
    e.Format = 0;
    e.EncodedData.Assign(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(e.Run(kEncoderDecode), 0) << e.LastErrorText.CStr();
    EXPECT_EQ(Str(e.DecodedData), "Cat");
    EXPECT_STREQ(e.FileName.CStr(), name);
    ByteString in(text.data(), static_cast<int32_t>(text.size())), out;
    CodecBufferStream source(&in), sink(&out);
    TextString decodedFile, fileName;
    char mode[12] = "";
    EXPECT_EQ(UUDecoder(source, sink, decodedFile, fileName, true, mode, false), 0);
    EXPECT_EQ(Str(out), "Cat");
  }
}

TEST(UUCoding, ModeDigitsStayInTheirBuffer) {
  char mode[12];
  std::memset(mode, 'x', sizeof mode);
  ByteString in("begin 01234567012345670123 name.bin\n#0V%T\n`\nend\n"), out;
  CodecBufferStream source(&in), sink(&out);
  TextString decodedFile, fileName;
  // Twenty digits meet a buffer of 12: the first 11 are kept with a terminator, the rest are
  // skipped, and the name after them is still found.
  EXPECT_EQ(UUDecoder(source, sink, decodedFile, fileName, true, mode, true), 0);
  EXPECT_STREQ(mode, "01234567012");
  EXPECT_EQ(Str(fileName), "name.bin");
  EXPECT_EQ(Str(out), "Cat");
}

TEST(UUCoding, PhotoVectorDecodes) {
  std::string uu = Slurp(test::VectorPath("mimekit/encoders/photo.uu"));
  std::string jpg = Slurp(test::VectorPath("mimekit/encoders/photo.jpg"));
  ASSERT_FALSE(uu.empty());
  Encoder e;
  e.Format = 0;
  e.EncodedData.Assign(uu.data(), static_cast<int32_t>(uu.size()));
  ASSERT_EQ(e.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Str(e.DecodedData) == jpg);
  EXPECT_EQ(Str(e.FileName), "photo.jpg");
  EXPECT_STREQ(e.FileMode, "644");
  EXPECT_TRUE(e.DecodedFile.IsEmpty());
  // Into a folder: the name comes from the begin line.
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  Encoder f;
  f.Format = 0;
  f.EncodedFile.AssignCStr(test::VectorPath("mimekit/encoders/photo.uu").c_str());
  // The closing slash marks DecodedFile as a folder rather than as the name of the output.
  f.DecodedFile.AssignCStr((dir + "/").c_str());
  ASSERT_EQ(f.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Slurp(dir + "/photo.jpg") == jpg);
}

TEST(UUCoding, AgreesWithSharutilsAndUudeview) {
  std::mt19937 random(12);
  // A full line carries 45 bytes, so 44, 45 and 46 lie around the change to a second line, while 0
  // gives no data at all.
  for (size_t size : {0u, 1u, 44u, 45u, 46u, 3000u}) {
    std::string data = test::RandomBytes(random, size);
    int status = -1;
    std::string theirs = test::RunPeerOnFile("uuencode in blob.bin >out", data, &status);
    ASSERT_EQ(status, 0);
    UUResult d = UUDecode(theirs);
    EXPECT_EQ(d.result, 0) << size;
    EXPECT_TRUE(d.data == data) << size;
    EXPECT_EQ(d.name, "blob.bin");
    int r = -1;
    std::string ours = UUEncode(data, "blob.bin", "600", &r);
    std::string back = test::RunPeerOnFile("uudecode -o out in", ours, &status);
    EXPECT_EQ(status, 0) << size;
    EXPECT_TRUE(back == data) << size;
  }
  // A set of parts, read back by uudeview (which takes the parts of one file in order) and by a
  // decoding run over the set.
  const std::string dir = test::PeerTempDir(test::CurrentTestName() + "-set");
  std::string data = test::RandomBytes(random, 20000);
  test::WriteWholeFile(dir + "/blob.bin", data);
  Encoder e;
  e.Format = 0;
  e.MaxFileSize = 5000;
  e.DecodedFile.AssignCStr((dir + "/blob.bin").c_str());
  // The question marks are replaced by the part number and the ending is .UUE, so the first file
  // is set00.UUE although its heading calls it Part 1.
  e.EncodedFile.AssignCStr((dir + "/set??").c_str());
  ASSERT_EQ(e.Run(kEncoderEncode), 0);
  EXPECT_EQ(std::string(e.FileName.CStr()), "blob.bin");
  EXPECT_GE(e.PartCounter, 4);
  std::string first = Slurp(dir + "/set00.UUE");
  EXPECT_EQ(first.rfind("------------ Part 1 of ", 0), 0u) << first.substr(0, 60);
  std::filesystem::create_directories(dir + "/out");
  // The shell expands the pattern in sorted order, and the two-digit numbers make that the order
  // of the parts.
  int status = test::RunPeerScript(dir, "cat set*.UUE >all.txt && uudeview -i -q -p out/ all.txt");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Slurp(dir + "/out/blob.bin") == data);
  Encoder d;
  d.Format = 0;
  d.EncodedFile.AssignCStr((dir + "/set??").c_str());
  ASSERT_EQ(d.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Str(d.DecodedData) == data);
}

// No begin line writes outside the folder that DecodedFile names.
TEST(UUCoding, BeginLineNamesStayInTheFolder) {
  const std::string parent = test::MakeTempDir(test::CurrentTestName());
  // The output folder sits inside a folder of its own, so a name that escaped by ".." would leave
  // a visible entry next to it.
  const std::string dir = parent + "/out";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    int result;
    const char* created;
  };
  // What follows the last slash, backslash or colon is used, which turns "file.txt:stream" into
  // "stream"; a rest that is empty, ".." or a device name is refused with 3 and creates no file.
  const Case cases[] = {
      {"..\\..\\x", 0, "x"},
      {"/etc/x", 0, "x"},
      {"C:\\x", 0, "x"},
      {"a/../../x", 0, "x"},
      {"CON", 3, nullptr},
      {"lpt1.txt", 3, nullptr},
      {"..", 3, nullptr},
      {"dir\\", 3, nullptr},
      {"c:", 3, nullptr},
      {"ok.bin", 0, "ok.bin"},
      {"file.txt:stream", 0, "stream"},
  };
  // The "/" pass has to come first: off Windows the "\" pass can leave a file named "out\" in the
  // parent, which would upset the count of entries.
  for (const char* separator : {"/", "\\"}) {
    for (const Case& c : cases) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      Encoder e;
      e.Format = 0;
      e.Overwrite = 1;
      std::string text = std::string("begin 644 ") + c.name + "\r\n#0V%T\r\n`\r\nend\r\n";
      e.EncodedData.Assign(text.data(), static_cast<int32_t>(text.size()));
      e.DecodedFile.AssignCStr((dir + separator).c_str());
      int r = e.Run(kEncoderDecode);
#ifndef _WIN32
      // A "\" ends a folder name only on Windows; natively it is one more character.
      if (std::string(separator) == "\\") {
        EXPECT_EQ(std::string(e.FileName.CStr()), c.name);
        continue;
      }
#endif
      EXPECT_EQ(r, c.result) << c.name;
      // FileName reports the begin line's name unreduced, even when the result is 3; the reduced
      // form is used for the file on disk.
      EXPECT_EQ(std::string(e.FileName.CStr()), c.name);
      // The parent holds the folder and nothing else; the folder at most the reduced name.
      int entries = 0;
      for (const auto& entry : std::filesystem::directory_iterator(parent)) {
        EXPECT_EQ(entry.path().filename().string(), "out") << c.name;
        ++entries;
      }
      EXPECT_EQ(entries, 1);
      int inside = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ASSERT_NE(c.created, nullptr) << c.name;
        EXPECT_EQ(entry.path().filename().string(), c.created) << c.name;
        ++inside;
      }
      EXPECT_EQ(inside, c.created ? 1 : 0) << c.name;
    }
  }
}

TEST(UUCoding, SafeNameReduction) {
  // Device names are recognised with an extension or a trailing blank too, but only as a whole:
  // "con.txt" and "COM9" are refused, "com10" and "console" stay.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c.txt", "c.txt"}, {"..\\x", "x"},        {"C:x", "x"},     {"con.txt", nullptr},
      {"COM9", nullptr},      {"com10", "com10"},    {". .", nullptr}, {"", nullptr},
      {"nul ", nullptr},      {"console", "console"}};
  for (auto [name, expected] : cases) {
    TextString out;
    int r = UUSafeFileName(name, out);
    if (expected) {
      EXPECT_EQ(r, 0) << name;
      EXPECT_STREQ(out.CStr(), expected);
    } else {
      EXPECT_EQ(r, 3) << name;
    }
  }
}

std::string YDecode(const std::string& text, int* r, std::string* name = nullptr) {
  ByteString in(text.data(), static_cast<int32_t>(text.size())), out;
  CodecBufferStream source(&in), sink(&out);
  TextString file;
  *r = YEncDecode(source, sink, file);
  if (name) *name = Str(file);
  return Str(out);
}

std::string YEncodeText(const std::string& data, const char* name) {
  ByteString in(data.data(), static_cast<int32_t>(data.size())), out;
  CodecBufferStream source(&in), sink(&out);
  EXPECT_EQ(YEncEncode(source, sink, name, 0), 0);
  return Str(out);
}

TEST(YEnc, ThePartsCases) {
  // yEnc adds 42 to each byte. D6 is 214, and 214 + 42 wraps to 0, a value that may not appear as
  // it is, so it is written as "=" and 0 + 64, "@". The byte 0 becomes 42, "*". The folder part of
  // the name is dropped.
  std::string text = YEncodeText(std::string("\xD6\x00", 2), "c:\\dir\\two.bin");
  char crc[16];
  std::snprintf(crc, sizeof crc, "%x", Crc32Update(0, "\xD6\x00", 2));
  EXPECT_EQ(
      text,
      std::string("=ybegin line=128 size=2 name=two.bin\r\n=@*\r\n=yend size=2 crc32=") + crc);
  int r = -1;
  std::string name;
  EXPECT_EQ(YDecode(text, &r, &name), std::string("\xD6\x00", 2));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(name, "two.bin");
  // An escape sign with nothing after it on its line gives 23; a text that stops without a =yend
  // line gives 22.
  YDecode("=ybegin line=128 size=1 name=a\r\nab=\r\n=yend size=1 crc32=0\r\n", &r);
  EXPECT_EQ(r, 23);
  YDecode("=ybegin line=128 size=1 name=a\r\nab\r\n", &r);
  EXPECT_EQ(r, 22);
  std::string upper = text;
  for (size_t at = upper.find("crc32=") + 6; at < upper.size(); ++at)
    upper[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[at])));
  // The CRC is a number: upper-case digits read as well.
  if (upper != text) {
    EXPECT_EQ(YDecode(upper, &r), std::string("\xD6\x00", 2));
    EXPECT_EQ(r, 0);
  }
  YDecode("=ybegin line=128 size=2 name=a\r\n=@*\r\n=yend size=2 crc32=123\r\n", &r);
  EXPECT_EQ(r, 24);
  YDecode("=ybegin line=128 size=2 name=a\r\n=@*\r\n=yend size=2\r\n", &r);
  EXPECT_EQ(r, 24);
  // The key carries a leading blank, without which "crc32=" would also be found inside "pcrc32=".
  EXPECT_EQ(YEncCheckCRC("=yend size=1 crc32=ab12\r\n", " crc32=", 0xab12), 0);
  // Several refused rows would get past a careless number reader: "1000000ab12" equals ab12 in its
  // low 32 bits, "ab1g" is ab1 up to the bad digit, and an empty field could pass for the expected
  // 0.
  const struct {
    const char* line;
    uint32_t crc;
    int result;
  } checks[] = {
      {"=yend size=1 crc32=AB12\r\n", 0xab12, 0},
      {"=yend size=1 crc32=0000ab12\r\n", 0xab12, 0},
      {"=yend size=1 crc32=0000AB12 part=1\r\n", 0xab12, 0},
      {"=yend size=0 crc32=00000000\r\n", 0, 0},
      {"=yend size=1 crc32=ab13\r\n", 0xab12, 24},
      {"=yend size=1 crc32=\r\n", 0, 24},
      {"=yend size=1 crc32=ab1g\r\n", 0xab1, 24},
      {"=yend size=1 crc32=1000000ab12\r\n", 0xab12, 24},
      {"=yend size=1 crc32=-ab12\r\n", 0xab12, 24},
  };
  for (const auto& c : checks)
    EXPECT_EQ(YEncCheckCRC(c.line, " crc32=", c.crc), c.result) << c.line;
}

TEST(YEnc, RoundTripsAndLineLengths) {
  std::mt19937 random(3);
  std::string data = test::RandomBytes(random, 10000);
  std::string text = YEncodeText(data, "x");
  size_t lineStart = text.find("\r\n") + 2;
  // A line may reach 129, one over 128, because an escape pair that begins at the last position is
  // kept together. The =yend line has no CRLF behind it, so the loop ends before it.
  for (size_t end; (end = text.find("\r\n", lineStart)) != std::string::npos; lineStart = end + 2)
    EXPECT_LE(end - lineStart, 129u);
  int r = -1;
  EXPECT_TRUE(YDecode(text, &r) == data);
  EXPECT_EQ(r, 0);
}

TEST(YEnc, VectorMessages) {
  Encoder e;
  e.Format = 5;
  std::string simple = Slurp(test::VectorPath("mimekit/yenc/simple.msg"));
  e.EncodedData.Assign(simple.data(), static_cast<int32_t>(simple.size()));
  ASSERT_EQ(e.Run(kEncoderDecode), 0);
  EXPECT_EQ(e.DecodedData.Length(), 584);
  EXPECT_EQ(Str(e.FileName), "testfile.txt");
  std::string parts = Slurp(test::VectorPath("mimekit/yenc/00000020.ntx")) +
                      Slurp(test::VectorPath("mimekit/yenc/00000021.ntx"));
  e.EncodedData.Assign(parts.data(), static_cast<int32_t>(parts.size()));
  ASSERT_EQ(e.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Str(e.DecodedData) == Slurp(test::VectorPath("mimekit/yenc/joystick.jpg")));
  EXPECT_EQ(Str(e.FileName), "joystick.jpg");
  // A part whose data was damaged fails its part CRC.
  const size_t ypart = parts.find("=ypart");
  ASSERT_NE(ypart, std::string::npos) << "no =ypart line in the vectors";
  ASSERT_LT(ypart + 40, parts.size());
  // Forty characters on from the start of =ypart is taken to be past that line and in the data;
  // the check above makes sure that the index exists.
  const size_t at = ypart + 40;
  parts[at] = parts[at] == 'a' ? 'b' : 'a';
  e.EncodedData.Assign(parts.data(), static_cast<int32_t>(parts.size()));
  EXPECT_EQ(e.Run(kEncoderDecode), 24);
}

TEST(YEnc, UudeviewDecodesOurs) {
  std::mt19937 random(6);
  std::string data = test::RandomBytes(random, 7000);
  const std::string dir = test::PeerTempDir(test::CurrentTestName());
  Encoder e;
  e.Format = 5;
  e.DecodedData.Assign(data.data(), static_cast<int32_t>(data.size()));
  // DecodedData brings no file name, so the header's name comes from EncodedFile; uudeview names
  // its output after it, hence out/blob.yenc below.
  e.EncodedFile.AssignCStr((dir + "/blob.yenc").c_str());
  ASSERT_EQ(e.Run(kEncoderEncode), 0);
  std::filesystem::create_directories(dir + "/out");
  int status = test::RunPeerScript(dir, "uudeview -i -q -p out/ blob.yenc");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Slurp(dir + "/out/blob.yenc") == data);
}

}  // namespace
}  // namespace tavrel
