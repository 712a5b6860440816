/*
 * Drives the Encoder through its public fields and Run: a test picks a Format number, names a
 * source in memory, in a file or as a stream, runs, and reads the matching output. EncodeInMemory
 * and DecodeInMemory do this for memory and leave the other settings alone, so one object can
 * serve several runs. Results are checked against fixed values, against a decoding run, or against
 * command-line peers such as iconv, python3 and sha256sum that work on files in a directory of the
 * test. The tests that compute digests or MACs call plat::LoadCryptoApis first.
 */
#include "core/codec/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec_peer.h"
#include "core/codec/encoder_sizes.h"
#include "core/config_setting.h"
#include "platform/cng_functions.h"

namespace tavrel {
namespace {

// Goes by Length and not by a terminator, because the data may contain zero bytes.
std::string Text(const TextString& s) {
  return std::string(s.CStr(), static_cast<size_t>(s.Length()));
}

void SetText(TextString& field, const std::string& value) {
  field.Assign(value.data(), static_cast<int32_t>(value.size()));
}

// The output is copied even when the run fails, which lets a test check that a refused run
// produced nothing.
int EncodeInMemory(Encoder& e, const std::string& in, std::string& out) {
  SetText(e.DecodedData, in);
  int r = e.Run(kEncoderEncode);
  out = Text(e.EncodedData);
  return r;
}

int DecodeInMemory(Encoder& e, const std::string& in, std::string& out) {
  SetText(e.EncodedData, in);
  int r = e.Run(kEncoderDecode);
  out = Text(e.DecodedData);
  return r;
}

// A key without = asks for the value, while key=value sets it. The answer is copied at once, so a
// later ConfigText call cannot change what the test compares.
std::string Query(Encoder& e, const char* key) {
  const char* answer = nullptr;
  EXPECT_EQ(e.ConfigText(key, &answer), 0) << key;
  return answer ? answer : "";
}

// Ignores the result of ReadFile. Where a missing file must be noticed, as in the loop of
// SplitSetNamesAndSizes, ReadFile is called directly.
std::string Slurp(const std::string& path) {
  std::string content;
  test::ReadFile(path, content);
  return content;
}

class ProgressRecorder : public EncoderEventSink {
 public:
  void SetEventCodePage(int32_t) override {}
  void OnProgress(int32_t* percent) override { seen.push_back(*percent); }
  std::vector<int32_t> seen;
};

// Keys are found without regard to case, as base64linebreak and hmacalgorithm show. EncodeHash
// answers True or False, while UseModifiedUTF7 answers 1 even when set with the word True. Numbers
// may be given in hex: 0x400 reads back as 1024.
TEST(Encoder, DefaultsAndConfig) {
  Encoder e;
  EXPECT_EQ(e.ProgressStep, 1);
  EXPECT_EQ(e.StrictUUDecode, 1);
  EXPECT_STREQ(e.FileMode, "755");
  EXPECT_EQ(Text(e.HMACAlgorithm), "MD5");
  EXPECT_EQ(Text(e.URLUnreservedChars), "*");
  EXPECT_EQ(Query(e, "EncodeHash"), "True");
  EXPECT_EQ(Query(e, "base64linebreak"), "1");
  EXPECT_EQ(Query(e, "RequireBase64Chars"), "1");
  EXPECT_EQ(Query(e, "UseExtendedHexBase32"), "0");
  const char* answer = nullptr;
  EXPECT_EQ(e.ConfigText("EncodeHash=false", &answer), 0);
  EXPECT_EQ(Query(e, "EncodeHash"), "False");
  EXPECT_EQ(e.ConfigText("UseModifiedUTF7=True", &answer), 0);
  EXPECT_EQ(Query(e, "UseModifiedUTF7"), "1");
  EXPECT_EQ(e.ConfigText("MaxFileSize=0x400", &answer), 0);
  EXPECT_EQ(Query(e, "MaxFileSize"), "1024");
  EXPECT_EQ(e.ConfigText("HMACKey=secret", &answer), 0);
  EXPECT_EQ(Query(e, "HMACKey"), "secret");
  EXPECT_EQ(e.ConfigText("HMACAlgorithm=SHA-256", &answer), 0);
  EXPECT_EQ(Query(e, "hmacalgorithm"), "SHA-256");
  EXPECT_EQ(e.ConfigText("URLUnreservedChars=*!", &answer), 0);
  EXPECT_EQ(Query(e, "URLUnreservedChars"), "*!");
  EXPECT_EQ(e.ConfigText("NoSuchKey", &answer), -1);
}

TEST(Encoder, ErrorsAsOneTable) {
  plat::LoadCryptoApis();  // as the library's start-up does
  struct Case {
    const char* name;
    uint16_t format;
    int32_t action;
    std::string input;
    const char* algorithm;
    int result;
    const char* text;
  };
  // Action 1 decodes and 2 encodes. In the uu rows #0V%T is a complete data line: # stands for 3
  // bytes, and their 4 characters follow; the rows differ in how the text ends. In the yEnc rows +
  // has the code 43 and decodes to 43 - 42 = 1, one byte as size=1 says, so what fails is the
  // missing =yend, the dangling = or the crc32.
  const Case cases[] = {
      {"md5 decode", 6, 1, "x", "MD5", 19, "The current format does not support decoding."},
      {"sha1 decode", 7, 1, "x", "MD5", 19, "The current format does not support decoding."},
      {"hmac decode", 10, 1, "x", "MD5", 19, "The current format does not support decoding."},
      {"sha256 decode", 15, 1, "x", "MD5", 19, "The current format does not support decoding."},
      {"lower-case hmac", 10, 2, "x", "sha256", 500, "Invalid HMACAlgorithm."},
      {"format 17 encode", 17, 2, "x", "MD5", 25, "Output buffer length was not calculated."},
      {"format 17 decode", 17, 1, "x", "MD5", 25, "Output buffer length was not calculated."},
      {"bad base64", 1, 1, "QU!D", "MD5", 26, "Invalid character in base64 data."},
      {"odd hex", 8, 1, "414", "MD5", 5, "Can't read from file"},
      {"punycode of bad utf-8", 16, 2, "a\x80", "MD5", 434, ""},
      {"short uu", 0, 1, "begin 644 a\r\n#0V%T\r\n", "MD5", 1, "Short uuencoded file"},
      {"uu without end", 0, 1, "begin 644 a\r\n#0V%T\r\n`\r\n", "MD5", 2,
       "The closing `end' was not found"},
      {"uu without name", 0, 2, "abc", "MD5", 7, "Please supply a filename for uuencoded data"},
      {"uu without begin", 0, 1, "abc\r\n", "MD5", 18,
       "The starting `begin' was not found. Is this uuencoded data?"},
      // Only a file output refuses such a name (UUCoding.BeginLineNamesStayInTheFolder).
      {"uu device name into memory", 0, 1, "begin 644 NUL\r\n#0V%T\r\n`\r\nend\r\n", "MD5", 0, ""},
      {"yenc without end", 5, 1, "=ybegin line=128 size=1 name=a\r\n+\r\n", "MD5", 22,
       "No '=yend' found when YDecoding."},
      {"yenc escape at end", 5, 1, "=ybegin line=128 size=1 name=a\r\n+=\r\n", "MD5", 23,
       "Escape character found at end of line."},
      {"yenc crc", 5, 1, "=ybegin line=128 size=1 name=a\r\n+\r\n=yend size=1 crc32=1\r\n", "MD5",
       24, "CRC check failed when YDecoding (Corrupt data)."},
      {"xml entities", 9, 2, "a<b", "MD5", 0, ""},
      {"good run", 1, 2, "abc", "MD5", 0, ""},
  };
  for (const Case& c : cases) {
    Encoder e;
    // The old text must be gone after each run in the table, replaced by the message of the result
    // or, after success and for 434, by an empty text.
    SetText(e.LastErrorText, "earlier");
    e.Format = c.format;
    e.HMACAlgorithm.AssignCStr(c.algorithm);
    SetText(c.action == 1 ? e.EncodedData : e.DecodedData, c.input);
    EXPECT_EQ(e.Run(c.action), c.result) << c.name;
    EXPECT_EQ(Text(e.LastErrorText), c.text) << c.name;
  }
  // A negative result leaves the text as it was.
  Encoder e;
  SetText(e.LastErrorText, "earlier");
  e.Format = 2;
  std::string out;
  EXPECT_EQ(DecodeInMemory(e, "=G1", out), -1);
  EXPECT_EQ(Text(e.LastErrorText), "earlier");
  // Any other action only clears the text.
  EXPECT_EQ(e.Run(3), 0);
  EXPECT_EQ(Text(e.LastErrorText), "");
  EXPECT_EQ(EncoderErrorText(20), std::string());
  EXPECT_EQ(EncoderErrorText(27), std::string());
}

// 45 bytes make one full uu line: a length character, 60 data characters and CR LF, together 63. A
// null name is counted as 1024 characters and the name ab as 2, so the sums are 1244 and 222. For
// 54 bytes the base64 expression is (1 + 36 + 2) * 2 = 78, as 76 / 72 is an integer division.
TEST(Encoder, SizeEstimates) {
  EXPECT_EQ(EncodedSizeByKind(7, 100), -1);
  EXPECT_EQ(EncodedSizeByKind(0, 100), 100);
  EXPECT_EQ(EncodedSizeByKind(1, 100), 1023);
  EXPECT_EQ(EncodedSizeByKind(1, 15000), 16000);
  EXPECT_EQ(EncodedSizeByKind(2, 100), 85);
  EXPECT_EQ(EncodedSizeByKind(5, 4600), 3376);
  EXPECT_EQ(Base64EncodedSizeWithBreaks(54), (76 / 72 + 36 + 2) * 2u);
  EXPECT_EQ(UUEncodedSizeWithName(45, nullptr), 63u + 1024u + 157u);
  EXPECT_EQ(UUEncodedSizeWithName(45, "ab"), 63u + 2u + 157u);
  // Unsigned 32-bit arithmetic wraps.
  EXPECT_EQ(Base64DecodedSize(0xFFFFFFFFu), 0xFFFFFFFFu * 3u / 4u + 10u);
  // Here the product is worked out in 64 bits and the result, 3151198831, fits 32 bits again. A
  // product cut to 32 bits would give a far smaller number.
  EXPECT_EQ(UUEncodedSize(0xFFFFFFFFu), static_cast<uint32_t>(0xFFFFFFFFull * 45 / 46 * 3 / 4 + 1));
}

// Every format that decodes gives back what it encoded, memory to memory, file to file and
// stream to stream.
TEST(Encoder, EveryFormatRoundTripsThroughEveryKindOfEnd) {
  std::mt19937 random(21);
  std::string binary = test::RandomBytes(random, 3000);
  std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln, \xE6\x97\xA5\xE6\x9C\xAC";
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  struct Case {
    uint16_t format;
    const std::string* data;
  };
  // Formats 11, 12 and 16 work on characters and get valid UTF-8, matching CodePage 65001; the
  // others get random bytes. Formats 6, 7, 10 and 15 are left out because they refuse to decode,
  // and 9 has tests of its own.
  const Case cases[] = {{0, &binary},  {1, &binary},  {2, &binary}, {3, &binary},
                        {5, &binary},  {8, &binary},  {11, &text},  {12, &text},
                        {13, &binary}, {14, &binary}, {16, &text}};
  for (const Case& c : cases) {
    const std::string& data = *c.data;
    Encoder e;
    e.Format = c.format;
    e.CodePage = 65001;
    // Encoding format 0 without a name ends with result 7, so the name is set for each format
    // alike.
    e.FileName.AssignCStr("data.bin");
    std::string encoded, decoded;
    ASSERT_EQ(EncodeInMemory(e, data, encoded), 0) << c.format;
    ASSERT_EQ(DecodeInMemory(e, encoded, decoded), 0) << c.format;
    EXPECT_TRUE(decoded == data) << c.format;

    // Files.
    Encoder f;
    f.Format = c.format;
    f.CodePage = 65001;
    f.FileName.AssignCStr("data.bin");
    f.Overwrite = 1;
    std::string plain = dir + "/plain" + std::to_string(c.format);
    std::string coded = dir + "/coded" + std::to_string(c.format);
    test::WriteWholeFile(plain, data);
    SetText(f.DecodedFile, plain);
    SetText(f.EncodedFile, coded);
    ASSERT_EQ(f.Run(kEncoderEncode), 0) << c.format;
    // yEnc names the encoded file in its header.
    if (c.format != 5) {
      EXPECT_TRUE(Slurp(coded) == encoded) << c.format;
    }
    // EncodedFile still names the file just written, so the same object can now read it. The new
    // name for the output keeps the original plain file, which Overwrite would otherwise allow to
    // be replaced.
    SetText(f.DecodedFile, plain + ".back");
    ASSERT_EQ(f.Run(kEncoderDecode), 0) << c.format;
    // URL decoding writes its file in text mode.
    std::string expected;
    for (char ch : data) {
      if (c.format == 3 && ch == '\n') expected += '\r';
      expected += ch;
    }
    EXPECT_TRUE(Slurp(plain + ".back") == expected) << c.format;

    // Streams.
    Encoder s;
    s.Format = c.format;
    s.CodePage = 65001;
    s.FileName.AssignCStr("data.bin");
    MemoryDataStream input(data.data(), static_cast<int32_t>(data.size())), output, back;
    s.InputStream = &input;
    s.OutputStream = &output;
    ASSERT_EQ(s.Run(kEncoderEncode), 0) << c.format;
    EXPECT_TRUE(Text(output.Content()) == encoded) << c.format;
    // The stream was the output and now becomes the input, so it has to be put back to its start
    // before the decoder reads it.
    output.Seek(0, 0);
    s.InputStream = &output;
    s.OutputStream = &back;
    ASSERT_EQ(s.Run(kEncoderDecode), 0) << c.format;
    EXPECT_TRUE(Text(back.Content()) == data) << c.format;
  }
}

// Counts the reads of a memory stream, to see where a coder stopped.
class CountingInput : public MemoryDataStream {
 public:
  using MemoryDataStream::MemoryDataStream;
  // Counts a call whatever it delivers, so a read that finds the end of the data is included.
  int32_t Read(void* buffer, int32_t n) override {
    ++reads;
    return MemoryDataStream::Read(buffer, n);
  }
  int reads = 0;
};

// Takes up to room bytes, then refuses every write.
class ShortOutput : public MemoryDataStream {
 public:
  explicit ShortOutput(int32_t room) : room(room) {}
  // A write larger than the room left is refused whole with 0 and never cut, so the content
  // consists of complete writes.
  int32_t Write(const void* data, int32_t n) override {
    if (n > room) return 0;
    room -= n;
    return MemoryDataStream::Write(data, n);
  }
  int32_t room;
};

// Format 9 through every kind of end, checked by python's html module: it reads back what we
// escape, and we read back what it escapes (with the named references of the Latin-1 set).
TEST(Encoder, XMLEntitiesAgreeWithPythonsHtml) {
  // Every byte but CR (a text-mode source would join CR LF) and 128-159 (html reads those
  // references as windows-1252, as HTML5 wants), twice in random order, with the special bytes.
  std::string data = "a<b & \"c\" 'd' >\n\t";
  std::mt19937 random(9);
  for (int round = 0; round < 2; ++round) {
    std::vector<char> bytes;
    // Each round adds 223 bytes: the 256 values less CR and the 32 from 128 to 159.
    for (int b = 0; b < 256; ++b)
      if (b != '\r' && (b < 128 || b > 159)) bytes.push_back(static_cast<char>(b));
    std::shuffle(bytes.begin(), bytes.end(), random);
    data.append(bytes.begin(), bytes.end());
  }
  data += std::string(3000, 'x') + "&<\xE9" + std::string(1019, 'y') + "<\xFF";  // across pieces
  data += "end";
  Encoder e;
  e.Format = 9;
  std::string ours;
  ASSERT_EQ(EncodeInMemory(e, data, ours), 0);
  EXPECT_EQ(Text(e.LastErrorText), "");
  // The sink of an escaping run is in text mode: files and streams get every LF as CR LF,
  // memory takes the bytes as they are.
  std::string oursCRLF;
  for (char ch : ours) {
    if (ch == '\n') oursCRLF += '\r';
    oursCRLF += ch;
  }
  EXPECT_EQ(ours.substr(0, 41), "a&lt;b &amp; &quot;c&quot; &apos;d&apos; ");
  std::string c1;
  // Bytes above 127 are escaped one by one as decimal references, without regard to UTF-8: C3 A9
  // becomes two references, not one for the character.
  ASSERT_EQ(EncodeInMemory(e, "\x80\x9F\xC3\xA9", c1), 0);
  EXPECT_EQ(c1, "&#128;&#159;&#195;&#169;");

  const std::string dir = test::PeerTempDir(test::CurrentTestName());
  test::WriteWholeFile(dir + "/in", data);
  test::WriteWholeFile(dir + "/ours", ours);
  // Latin-1 maps each byte to the code point of the same number, so python can treat the data as
  // text without loss. The file esc holds python's escaping with names for 160 and above; back
  // holds our text as python reads it.
  ASSERT_EQ(
      test::RunPeerScript(dir,
                          "/usr/bin/python3 -c \"import html, html.entities as h\n"
                          "data = open('in', 'rb').read().decode('latin-1')\n"
                          "s = ''.join('&%s;' % h.codepoint2name[ord(c)] if ord(c) >= 160 else c\n"
                          "            for c in html.escape(data))\n"
                          "open('esc', 'wb').write(s.encode('ascii'))\n"
                          "ours = open('ours', 'rb').read().decode('ascii')\n"
                          "open('back', 'wb').write(html.unescape(ours).encode('latin-1'))\""),
      0);
  EXPECT_TRUE(Slurp(dir + "/back") == data);
  const std::string theirs = Slurp(dir + "/esc");
  // These checks make sure that the peer text holds named and hex references, or the decoding
  // below would not exercise them.
  ASSERT_GT(theirs.size(), data.size());
  EXPECT_NE(theirs.find("&eacute;"), std::string::npos);
  EXPECT_NE(theirs.find("&#x27;"), std::string::npos);
  std::string decoded;
  ASSERT_EQ(DecodeInMemory(e, theirs, decoded), 0);
  EXPECT_TRUE(decoded == data);

  // Files: the same bytes as in memory.
  const std::string& files = dir;
  Encoder f;
  f.Format = 9;
  f.Overwrite = 1;
  test::WriteWholeFile(files + "/plain", data);
  SetText(f.DecodedFile, files + "/plain");
  SetText(f.EncodedFile, files + "/coded");
  ASSERT_EQ(f.Run(kEncoderEncode), 0);
  EXPECT_TRUE(Slurp(files + "/coded") == oursCRLF);
  test::WriteWholeFile(files + "/theirs", theirs);
  SetText(f.EncodedFile, files + "/theirs");
  SetText(f.DecodedFile, files + "/back");
  // Decoding writes LF as it is, so the file must equal data exactly; in this format the encoding
  // direction is the one that expands LF to CR LF. The file back from python is replaced here,
  // after it has been compared.
  ASSERT_EQ(f.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Slurp(files + "/back") == data);

  // Streams.
  Encoder s;
  s.Format = 9;
  MemoryDataStream input(data.data(), static_cast<int32_t>(data.size())), output;
  s.InputStream = &input;
  s.OutputStream = &output;
  ASSERT_EQ(s.Run(kEncoderEncode), 0);
  EXPECT_TRUE(Text(output.Content()) == oursCRLF);
  MemoryDataStream escaped(theirs.data(), static_cast<int32_t>(theirs.size())), back;
  s.InputStream = &escaped;
  s.OutputStream = &back;
  ASSERT_EQ(s.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Text(back.Content()) == data);

  // The Part's decoding cases, and a reference cut by the end of the source.
  struct Case {
    const char* in;
    const char* out;
  };
  // Case separates eacute from Eacute, yet AMP is still read as amp. An unknown reference is
  // dropped together with its semicolon, while an & whose reference never ends stays in the text.
  for (Case c : {Case{"&eacute;&#233;&#xE9;", "\xE9\xE9\xE9"}, Case{"&Eacute;", "\xC9"},
                 Case{"&AMP;", "&"}, Case{"&nosuch;x", "x"}, Case{"a&b", "a&b"}}) {
    std::string out;
    EXPECT_EQ(DecodeInMemory(e, c.in, out), 0) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// A refused write ends the run with the sink's code, keeps what was written before, and reads
// no further piece of the source.
TEST(Encoder, XMLEntitiesStopAtAFailingWrite) {
  // Each < grows to the four characters of its reference, so encoding gives 80000 bytes, and
  // decoding the 20000 letters gives 20000. Both are well past the 5000 that ShortOutput takes.
  const std::string data(20000, '<');
  for (int32_t action : {kEncoderEncode, kEncoderDecode}) {
    const std::string in = action == kEncoderEncode ? data : std::string(20000, 'a');
    // The reference run: a sink with room for everything.
    Encoder whole;
    whole.Format = 9;
    CountingInput allInput(in.data(), static_cast<int32_t>(in.size()));
    MemoryDataStream allOutput;
    whole.InputStream = &allInput;
    whole.OutputStream = &allOutput;
    ASSERT_EQ(whole.Run(action), 0);

    Encoder e;
    e.Format = 9;
    CountingInput input(in.data(), static_cast<int32_t>(in.size()));
    ShortOutput output(5000);
    e.InputStream = &input;
    e.OutputStream = &output;
    const int result = e.Run(action);
    EXPECT_GT(result, 0) << action;
    EXPECT_EQ(Text(e.LastErrorText), EncoderErrorText(result)) << action;
    const std::string written = Text(output.Content());
    EXPECT_FALSE(written.empty()) << action;
    EXPECT_LT(written.size(), 5001u) << action;
    // What got through must be the beginning of the complete output, with nothing skipped or
    // repeated.
    EXPECT_EQ(Text(allOutput.Content()).compare(0, written.size(), written), 0) << action;
    // Fewer reads than in the reference run mean that the coder stopped at the refused write and
    // did not drain the source.
    EXPECT_LT(input.reads, allInput.reads) << action;

    // The same object runs whole again afterwards.
    MemoryDataStream again(in.data(), static_cast<int32_t>(in.size())), full;
    // The failed run must leave no buffered data or error state in the object, or this output
    // would differ from that of the reference run.
    e.InputStream = &again;
    e.OutputStream = &full;
    EXPECT_EQ(e.Run(action), 0) << action;
    EXPECT_TRUE(Text(full.Content()) == Text(allOutput.Content())) << action;
  }
}

// An HMACKey in hex form ("0x", lower-case x) is decoded only when it is hex throughout: a
// stray character, or a digit without its pair, fails the run with the character named instead
// of keying the MAC with a 0xFF byte.
TEST(Encoder, HexHMACKeyMustBeHexThroughout) {
  plat::LoadCryptoApis();
  // A bad character is named as itself when printable and by its value otherwise, as for 0xE9. 0x
  // alone has no digits to refuse and is accepted.
  const struct {
    const char* key;
    int result;
    const char* text;
  } kCases[] = {
      {"0xzz", 500, "Invalid hex digit 'z' in HMACKey."},
      {"0x0b0g", 500, "Invalid hex digit 'g' in HMACKey."},
      {"0x0b 0b", 500, "Invalid hex digit ' ' in HMACKey."},
      {"0x0b\xe9", 500, "Invalid hex digit 0xE9 in HMACKey."},
      {"0x0b0", 500, "HMACKey has an odd number of hex digits."},
      {"0x0B0b", 0, ""},
      {"0x", 0, ""},
      {"0Xzz", 0, ""},  // not the hex form: the key is these four bytes
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    Encoder e;
    e.Format = 10;
    e.HMACAlgorithm.AssignCStr("SHA-256");
    e.HMACKey.AssignCStr(c.key);
    std::string mac;
    EXPECT_EQ(EncodeInMemory(e, "data", mac), c.result);
    EXPECT_EQ(Text(e.LastErrorText), c.text);
    // A refused key must not yield a MAC, since a caller who ignores the result could take it for
    // a real one.
    if (c.result) {
      EXPECT_TRUE(mac.empty());
    }
  }
  // A refused key does not colour a later run's refusal of the algorithm.
  Encoder e;
  e.Format = 10;
  e.HMACAlgorithm.AssignCStr("SHA-256");
  e.HMACKey.AssignCStr("0xq");
  std::string mac;
  EXPECT_EQ(EncodeInMemory(e, "data", mac), 500);
  // The key is still 0xq, so key and algorithm are both wrong in the next run. Its text must be
  // that of the algorithm and not a leftover of the key error.
  e.HMACAlgorithm.AssignCStr("nothing");
  EXPECT_EQ(EncodeInMemory(e, "data", mac), 500);
  EXPECT_EQ(Text(e.LastErrorText), "Invalid HMACAlgorithm.");
}

TEST(Encoder, DigestsAndHMACAgreeWithPeers) {
  plat::LoadCryptoApis();  // as the library's start-up does
  std::mt19937 random(4);
  std::string data = test::RandomBytes(random, 2000);
  struct Digest {
    uint16_t format;
    const char* peer;
  };
  // The peers print the digest followed by a file mark; cut keeps the digest and tr drops the
  // newline, so the texts can be compared directly.
  for (Digest d : {Digest{6, "md5sum"}, Digest{7, "sha1sum"}, Digest{15, "sha256sum"}}) {
    Encoder e;
    e.Format = d.format;
    std::string ours;
    ASSERT_EQ(EncodeInMemory(e, data, ours), 0);
    std::string theirs =
        test::RunPeerOnFile(std::string(d.peer) + " <in | cut -d' ' -f1 | tr -d '\\n' >out", data);
    EXPECT_EQ(ours, theirs) << d.peer;
    e.UpperCaseHex = 1;
    std::string upper;
    EncodeInMemory(e, data, upper);
    for (char& ch : theirs) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(upper, theirs);
    // Without hex the digest is half as long, for MD5 16 bytes instead of 32 characters.
    e.EncodeHash = 0;
    std::string raw;
    EncodeInMemory(e, data, raw);
    EXPECT_EQ(raw.size(), ours.size() / 2);
  }
  struct Mac {
    const char* algorithm;
    const char* python;
    size_t length;
  };
  // The length is that of the MAC in raw bytes. SHA-256-128 is HMAC-SHA-256 cut to its first 16
  // bytes; the slice in the python command makes the same cut and leaves the other digests whole.
  const Mac macs[] = {{"SHA1", "sha1", 20},           {"MD5", "md5", 16},
                      {"SHA-224", "sha224", 28},      {"SHA-256", "sha256", 32},
                      {"SHA-384", "sha384", 48},      {"SHA-512", "sha512", 64},
                      {"RIPEMD160", "ripemd160", 20}, {"SHA-256-128", "sha256", 16}};
  for (const Mac& m : macs) {
    // The first key is used as its four characters, the second is decoded from hex. keyExpr tells
    // them apart by the leading 0 and skips the 0x for bytes.fromhex.
    for (const char* key : {"Jefe", "0x0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"}) {
      Encoder e;
      e.Format = 10;
      e.HMACAlgorithm.AssignCStr(m.algorithm);
      e.HMACKey.AssignCStr(key);
      std::string ours;
      ASSERT_EQ(EncodeInMemory(e, data, ours), 0) << m.algorithm;
      // The MAC comes out as raw bytes although EncodeHash is on by default, so the size is not
      // doubled.
      EXPECT_EQ(ours.size(), m.length) << m.algorithm;
      std::string keyExpr = key[0] == '0' ? std::string("bytes.fromhex('") + (key + 2) + "')"
                                          : std::string("b'") + key + "'";
      int status = -1;
      std::string theirs = test::RunPeerOnFile(
          "/usr/bin/python3 -c \"import hmac,hashlib;open('out','wb').write(hmac.new(" + keyExpr +
              ",open('in','rb').read(),'" + m.python + "').digest()[:" + std::to_string(m.length) +
              "])\"",
          data, &status);
      // Only for RIPEMD160 may python fail; for the other algorithms a nonzero status fails the
      // test below.
      if (std::string(m.python) == "ripemd160" && status != 0) {
        // Some OpenSSL builds of Python leave RIPEMD-160 out; the well-known vector stands in.
        Encoder v;
        v.Format = 10;
        v.HMACAlgorithm.AssignCStr("RIPEMD160");
        v.HMACKey.AssignCStr("Jefe");
        std::string mac;
        EncodeInMemory(v, "what do ya want for nothing?", mac);
        std::string hex;
        // As a signed char, a byte above 127 would be negative and print as more digits than b can
        // hold.
        for (unsigned char ch : mac) {
          char b[3];
          std::snprintf(b, sizeof b, "%02x", ch);
          hex += b;
        }
        EXPECT_EQ(hex, "dda6c0213a485a9e24f4742064a7f033b43c4069");
        continue;
      }
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(ours == theirs) << m.algorithm << " " << key;
    }
  }
}

TEST(Encoder, SplitSetNamesAndSizes) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  std::mt19937 random(8);
  std::string data = test::RandomBytes(random, 5000);
  Encoder e;
  e.Format = 1;
  e.MaxFileSize = 1000;
  SetText(e.DecodedData, data);
  // The question marks become the part number in two digits, counted from 00, and format 1 adds
  // .B64, so the first file is part00.B64.
  SetText(e.EncodedFile, dir + "/part??");
  ASSERT_EQ(e.Run(kEncoderEncode), 0);
  std::string whole;
  std::vector<size_t> sizes;
  // Reads parts until one is missing, which also gives their number. 5000 bytes make 6668 base64
  // characters, so with at most 1000 bytes to a part there must be at least 7.
  for (;;) {
    char name[16];
    std::snprintf(name, sizeof name, "/part%02d.B64", static_cast<int>(sizes.size()));
    std::string content;
    if (!test::ReadFile(dir + name, content)) break;
    whole += content;
    sizes.push_back(content.size());
  }
  const int parts = static_cast<int>(sizes.size());
  // Every part but the last is just over 924 bytes.
  for (int i = 0; i + 1 < parts; ++i) {
    EXPECT_GT(sizes[static_cast<size_t>(i)], 924u) << i;
    EXPECT_LE(sizes[static_cast<size_t>(i)], 1000u) << i;
  }
  EXPECT_GT(parts, 5);
  // PartCounter ends at the number of the last part and not at the count, since numbering starts
  // at 0.
  EXPECT_EQ(e.PartCounter, parts - 1);
  // The parts together are the unsplit text, and a decoding run reads the set back whole.
  Encoder m;
  m.Format = 1;
  std::string unsplit;
  EncodeInMemory(m, data, unsplit);
  EXPECT_TRUE(whole == unsplit);
  Encoder d;
  d.Format = 1;
  // The pattern is given without .B64 and still leads the decoder to the set. No DecodedFile is
  // named, so the result goes to DecodedData.
  SetText(d.EncodedFile, dir + "/part??");
  ASSERT_EQ(d.Run(kEncoderDecode), 0);
  EXPECT_TRUE(Text(d.DecodedData) == data);

  // Memory output is never split, and says so in MaxFileSize.
  Encoder mem;
  mem.Format = 1;
  mem.MaxFileSize = 1000;
  std::string out;
  EXPECT_EQ(EncodeInMemory(mem, data, out), 0);
  EXPECT_EQ(mem.MaxFileSize, 0);
  EXPECT_TRUE(out == unsplit);
}

TEST(Encoder, FileNamesAreNeverFormats) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  Encoder e;
  e.Format = 2;
  e.MaxFileSize = 100;
  SetText(e.DecodedData, std::string(300, 'a'));
  // If the name were used as a printf format, %s and %n would read arguments that do not exist and
  // %% would shrink to one sign. The signs must reach the file names unchanged, and only the
  // question marks are replaced.
  SetText(e.EncodedFile, dir + "/%s%n%%??");
  ASSERT_EQ(e.Run(kEncoderEncode), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/%s%n%%00.Q_P"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/%s%n%%01.Q_P"));
  // A path past 1023 characters is refused before anything is opened.
  Encoder longName;
  longName.Format = 1;
  SetText(longName.DecodedData, "abc");
  SetText(longName.EncodedFile, dir + "/" + std::string(1100, 'x'));
  EXPECT_EQ(longName.Run(kEncoderEncode), 16);
  EXPECT_EQ(Text(longName.LastErrorText), "The given filename doesn't exist");
}

TEST(Encoder, OverwriteOffKeepsAnExistingFile) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  test::WriteWholeFile(dir + "/out.txt", "keep");
  Encoder e;
  e.Format = 1;
  SetText(e.DecodedData, "abc");
  SetText(e.EncodedFile, dir + "/out.txt");
  // A new Encoder has Overwrite off, so the run is refused and the old content must survive it.
  EXPECT_EQ(e.Run(kEncoderEncode), 8);
  EXPECT_EQ(Text(e.LastErrorText), "File exists and Overwrite is set to FALSE.");
  EXPECT_EQ(Slurp(dir + "/out.txt"), "keep");
  e.Overwrite = 1;
  EXPECT_EQ(e.Run(kEncoderEncode), 0);
  EXPECT_EQ(Slurp(dir + "/out.txt"), "YWJj");
  // A missing input file.
  SetText(e.DecodedFile, dir + "/missing");
  // DecodedData still holds abc, so result 4 also shows that a named input file is preferred to
  // the data in memory.
  EXPECT_EQ(e.Run(kEncoderEncode), 4);
}

TEST(Encoder, ProgressAndHelpers) {
  Encoder e;
  ProgressRecorder recorder;
  e.Sink = &recorder;
  e.ProgressStep = 25;
  e.Format = 1;
  std::string out;
  ASSERT_EQ(EncodeInMemory(e, std::string(1000, 'z'), out), 0);
  // The test fixes only the first report, 0, and the last, 100; those in between are left open.
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(recorder.seen.front(), 0);
  EXPECT_EQ(recorder.seen.back(), 100);
  const char* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(e.GetEncodedData(&data, &length), 0);
  EXPECT_EQ(std::string(data, static_cast<size_t>(length)), out);

  ByteString hex;
  int32_t last = -1;
  EXPECT_EQ(EncodeWithEncoder(ByteString("\x01\xAB", 2), hex, &last), 0);
  EXPECT_EQ(last, 0);
  EXPECT_EQ(std::string(hex.CStr(), static_cast<size_t>(hex.Length())), "01ab");
  // The second argument receives the length of the MAC, 16 here after the cut. Names must match
  // exactly: sha256 gives -1, and as HMACAlgorithm it ends a run with 500.
  EXPECT_EQ(HMACAlgorithmId("SHA-256-128", &length), 47);
  EXPECT_EQ(length, 16);
  EXPECT_EQ(HMACAlgorithmId("sha256", &length), -1);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

// iconv reads our UTF-7 and UTF-8 and we read its.
TEST(Encoder, UnicodeFormatsAgreeWithIconv) {
  // The text holds what UTF-7 treats specially: + starts a base64 run and must itself be escaped,
  // and U+1F600 lies beyond U+FFFF and needs a surrogate pair.
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e + K\xC3\xB6ln ~ \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 end";
  struct Case {
    uint16_t format;
    int32_t codePage;
    std::string plain;
    const char* toOurs;
    const char* fromOurs;
  };
  // 28591 is the code page of ISO-8859-1, where the bytes E9 and EF are characters of their own.
  // That row therefore shows CodePage at work in both directions.
  const Case cases[] = {
      {12, 65001, text, "iconv -f UTF-8 -t UTF-7 <in >out", "iconv -f UTF-7 -t UTF-8 <in >out"},
      {11, 28591, "caf\xE9 na\xEFve", "iconv -f ISO-8859-1 -t UTF-8 <in >out",
       "iconv -f UTF-8 -t ISO-8859-1 <in >out"},
  };
  for (const Case& c : cases) {
    Encoder e;
    e.Format = c.format;
    e.CodePage = c.codePage;
    std::string ours, theirs, back;
    ASSERT_EQ(EncodeInMemory(e, c.plain, ours), 0);
    int status = -1;
    // The encoded texts are not compared with each other, because UTF-7 allows more than one
    // spelling of the same text. Each side only has to read what the other wrote.
    EXPECT_EQ(test::RunPeerOnFile(c.fromOurs, ours, &status), c.plain) << c.format;
    EXPECT_EQ(status, 0);
    theirs = test::RunPeerOnFile(c.toOurs, c.plain, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(DecodeInMemory(e, theirs, back), 0);
    EXPECT_EQ(back, c.plain) << c.format;
  }
}

}  // namespace
}  // namespace tavrel
