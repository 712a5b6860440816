#include "core/codec/iso2022jp.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "codec_peer.h"
#include "core/codec/encoder.h"

namespace tavrel {
namespace {

std::string Str(const ByteString& s) {
  return std::string(s.CStr(), static_cast<size_t>(s.Length()));
}

std::string Encode(const std::string& sjis) {
  ByteString out;
  EXPECT_EQ(ISO2022JPEncode(out, sjis.c_str()), 0);
  return Str(out);
}

std::string Decode(const std::string& jis) {
  ByteString out;
  EXPECT_EQ(ISO2022JPDecode(out, jis.c_str()), 0);
  return Str(out);
}

std::string FromHex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

const std::string kIn = "\x1B$B";
const std::string kOut = "\x1B(B";

TEST(ISO2022JP, ThePartsCases) {
  EXPECT_EQ(Encode("\x82\xA0"), kIn + "\x24\x22" + kOut);
  EXPECT_EQ(Encode("a\x82\xA0"
                   "b"),
            "a" + kIn + "\x24\x22" + kOut + "b");
  EXPECT_EQ(Encode("\x82\xA0\r\n\x82\xA0"),
            kIn + "\x24\x22" + kOut + "\r\n" + kIn + "\x24\x22" + kOut);
  EXPECT_EQ(Encode("\xB6\xDE"), kIn + "\x25\x2C" + kOut);
  EXPECT_EQ(Encode("\xCA\xDF"), kIn + "\x25\x51" + kOut);
  EXPECT_EQ(Encode("\xB3\xDE"), kIn + "\x25\x74" + kOut);
  EXPECT_EQ(Decode(kIn + "\x24\x22" + kOut), "\x82\xA0");
  EXPECT_EQ(Encode("\x82\xA0\x82"), kIn + "\x24\x22" + kOut);
  // A lead byte before a byte that is no trail byte: both pass unchanged.
  EXPECT_EQ(Encode("\x82\x21"), "\x82\x21");
  uint8_t a = 0x82, b = 0xA0;
  ShiftJISToJIS(a, b);
  EXPECT_EQ(a, 0x24);
  EXPECT_EQ(b, 0x22);
  JISToShiftJIS(a, b);
  EXPECT_EQ(a, 0x82);
  EXPECT_EQ(b, 0xA0);
  // The other escapes of the decoder.
  EXPECT_EQ(Decode("\x1B$@\x24\x22\x1B(Jz"), "\x82\xA0z");
  EXPECT_EQ(Decode("\x1BK\x24\x22\x1BHz"), "\x82\xA0z");
  EXPECT_EQ(Decode(kIn + "\x24\x22\nz"), "\x82\xA0\nz");
}

// Texts cut inside an escape sequence or a pair read nothing past their end.
TEST(ISO2022JP, CutTextsStayInsideTheirBytes) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const Case cases[] = {{"a\x1B", "a"},
                        {"a\x1B$", "a"},
                        {"a\x1B(", "a"},
                        {kIn + "\x24\x22\x24", "\x82\xA0\x24"},
                        {kIn, ""}};
  for (const Case& c : cases) {
    // An exact-size heap block, so that ASan sees any read past it.
    std::unique_ptr<uint8_t[]> block(new uint8_t[c.text.size()]);
    std::memcpy(block.get(), c.text.data(), c.text.size());
    ByteString out;
    bool twoByte = false;
    int32_t consumed = -1;
    EXPECT_EQ(ISO2022JPDecodeBytes(out, block.get(), static_cast<int32_t>(c.text.size()), false,
                                   twoByte, &consumed),
              0);
    EXPECT_EQ(Str(out), c.decoded);
    EXPECT_EQ(consumed, static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(Decode(c.text), c.decoded);
  }
  for (const std::string sjis : {"a\x82", "\xB6", "\x82\xA0\xE0"}) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[sjis.size()]);
    std::memcpy(block.get(), sjis.data(), sjis.size());
    ByteString out;
    int32_t consumed = -1;
    EXPECT_EQ(
        ISO2022JPEncodeBytes(out, block.get(), static_cast<int32_t>(sjis.size()), false, &consumed),
        0);
    EXPECT_EQ(Str(out), Encode(sjis));
  }
}

TEST(ISO2022JP, EveryJISX0208CharacterAgreesWithPython) {
  const char* script =
      "out=[]\n"
      "for r in range(0x21,0x7F):\n"
      "  for c in range(0x21,0x7F):\n"
      "    try:\n"
      "      ch=bytes([r|0x80,c|0x80]).decode('euc_jp')\n"
      "      sj=ch.encode('shift_jis'); j=ch.encode('iso2022_jp')\n"
      "    except Exception: continue\n"
      "    if len(sj)!=2 or j!=b'\\x1b$B'+bytes([r,c])+b'\\x1b(B': continue\n"
      "    out.append(sj.hex()+' '+j.hex()+' %02x%02x'%(r,c))\n"
      "open('out','w').write('\\n'.join(out)+'\\n')\n";
  int status = -1;
  std::string listing = test::RunPeerOnFile("/usr/bin/python3 -c \"$(cat in)\"", script, &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(listing);
  int characters = 0;
  for (std::string sjisHex, jisHex, pairHex; lines >> sjisHex >> jisHex >> pairHex;) {
    std::string sjis = FromHex(sjisHex);
    std::string pair = FromHex(pairHex);
    EXPECT_EQ(Encode(sjis), FromHex(jisHex)) << sjisHex;
    uint8_t a = static_cast<uint8_t>(sjis[0]), b = static_cast<uint8_t>(sjis[1]);
    ShiftJISToJIS(a, b);
    EXPECT_EQ(a, static_cast<uint8_t>(pair[0])) << sjisHex;
    EXPECT_EQ(b, static_cast<uint8_t>(pair[1])) << sjisHex;
    EXPECT_EQ(Decode(FromHex(jisHex)), sjis) << sjisHex;
    ++characters;
  }
  EXPECT_GT(characters, 6800);
}

TEST(ISO2022JP, HalfWidthKanaAgreeWithNkf) {
  std::string input;
  for (int k = 0xA1; k <= 0xDF; ++k) {
    input += static_cast<char>(k);
    input += "\n";
    input += static_cast<char>(k);
    input += "\xDE\n";
    input += static_cast<char>(k);
    input += "\xDF\n";
  }
  input +=
      "a\xDE\n\xDF\xDF\nx\xB3\xDE\xDE"
      "b\n";
  int status = -1;
  std::string theirs = test::RunPeerOnFile("nkf -S -j <in >out", input, &status);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(theirs.empty());
  std::string ours = Encode(input);
  std::istringstream a(ours), b(theirs);
  int line = 0;
  for (std::string x, y; std::getline(a, x) && std::getline(b, y); ++line)
    EXPECT_EQ(x, y) << "line " << line;
  EXPECT_EQ(ours.size(), theirs.size());
}

TEST(ISO2022JP, EncodingRsVectorDecodes) {
  std::string in, ref;
  ASSERT_TRUE(test::ReadFile(test::VectorPath("encoding-rs-testdata/iso_2022_jp_in.txt"), in));
  ASSERT_TRUE(test::ReadFile(test::VectorPath("encoding-rs-testdata/iso_2022_jp_in_ref.txt"), ref));
  ByteString sjis;
  ASSERT_EQ(ISO2022JPDecode(sjis, in.c_str()), 0);
  int status = -1;
  std::string utf8 = test::RunPeerOnFile(
      "/usr/bin/python3 -c \"open('out','w',encoding='utf-8').write(open('in','rb').read()"
      ".decode('cp932','replace'))\"",
      Str(sjis), &status);
  ASSERT_EQ(status, 0);
  // Python's code page 932 reads the pairs as the WHATWG table behind the reference does; the
  // reference shows pairs without a character as U+FFFD, and those lines are left out.
  std::istringstream a(utf8), b(ref);
  int lines = 0, unmapped = 0;
  for (std::string x, y; std::getline(b, y); ++lines) {
    if (!std::getline(a, x)) {
      ADD_FAILURE() << "our text ends at line " << lines;
      break;
    }
    if (y.find("\xEF\xBF\xBD") != std::string::npos) {
      ++unmapped;
      continue;
    }
    EXPECT_EQ(x, y) << "line " << lines;
  }
  EXPECT_GT(lines, 8000);
  EXPECT_LT(unmapped, 2000);
}

TEST(ISO2022JP, FormatFourAcrossPieces) {
  // A 3000-byte line of kanji, kana and ASCII without a line end: pieces of the source end
  // inside pairs and escape sequences.
  std::string sjis;
  while (sjis.size() < 3000)
    sjis +=
        "\x93\xFA\x96\x7B"
        "a\xB6\xDE\xCA\xDF"
        "b\x82\xA0";
  Encoder e;
  e.Format = 4;
  e.DecodedData.Assign(sjis.data(), static_cast<int32_t>(sjis.size()));
  ASSERT_EQ(e.Run(kEncoderEncode), 0);
  std::string jis = Str(e.EncodedData);
  // Everything between the escapes is the expected full-width and ASCII text.
  ASSERT_EQ(e.Run(kEncoderDecode), 0);
  std::string back = Str(e.DecodedData);
  // Half-width kana come back full-width.
  std::string expected;
  for (size_t i = 0; i < sjis.size();) {
    if (sjis.compare(i, 2, "\xB6\xDE") == 0) {
      expected += "\x83\x4B";
      i += 2;
    } else if (sjis.compare(i, 2, "\xCA\xDF") == 0) {
      expected += "\x83\x70";
      i += 2;
    } else {
      expected += sjis[i++];
    }
  }
  EXPECT_TRUE(back == expected);
  // A text whose lines fit a piece gives exactly the string converter's bytes.
  std::string lines = "\x82\xA0\x82\xA2\r\nabc\xB6\xDE\r\n";
  e.DecodedData.Assign(lines.data(), static_cast<int32_t>(lines.size()));
  ASSERT_EQ(e.Run(kEncoderEncode), 0);
  EXPECT_EQ(Str(e.EncodedData), Encode(lines));
  // The decoded text read by Python's codec is the same text.
  int status = -1;
  std::string python = test::RunPeerOnFile(
      "/usr/bin/python3 -c \"open('out','wb').write(open('in','rb').read().decode('iso2022_jp')"
      ".encode('shift_jis'))\"",
      jis, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(python == expected);
}

}  // namespace
}  // namespace tavrel
