#include "core/codec/punycode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "codec_peer.h"
#include "core/codec/idn.h"

namespace tavrel {
namespace {

std::string Encode(const std::u16string& units, int* result = nullptr) {
  int32_t size = 0;
  int r = PunycodeEncode(nullptr, &size, units.data(), static_cast<int32_t>(units.size()));
  std::string out(static_cast<size_t>(size), '\0');
  if (!r) r = PunycodeEncode(out.data(), &size, units.data(), static_cast<int32_t>(units.size()));
  if (result) *result = r;
  return out;
}

// Decodes through the size query and a second call; result receives the code.
std::u16string Decode(const std::string& text, int* result = nullptr) {
  int32_t size = 0;
  int r = PunycodeDecode(nullptr, &size, text.c_str());
  std::u16string out(static_cast<size_t>(size / 2), u'\0');
  if (!r) {
    int32_t again = size;
    r = PunycodeDecode(out.data(), &again, text.c_str());
    EXPECT_EQ(again, size);
  }
  if (result) *result = r;
  return out;
}

std::string ToASCII(const std::string& name, int* result = nullptr) {
  ShortString out;
  int r = IDNToASCII(out, name.c_str());
  if (result) *result = r;
  return std::string(out.CStr(), static_cast<size_t>(out.Length()));
}

std::string HexUnits(const std::u16string& units) {
  std::string s;
  char b[8];
  for (char16_t u : units) {
    std::snprintf(b, sizeof b, "%04X ", static_cast<unsigned>(u));
    s += b;
  }
  return s;
}

TEST(Punycode, ThePartsCases) {
  EXPECT_EQ(Encode(u"\u00FC"), "tda");
  EXPECT_EQ(Encode(u"a-\u00FC"), "a--yka");
  EXPECT_EQ(Decode("bcher-kva"), u"b\u00FCcher");
  EXPECT_EQ(Decode("abc-"), u"abc");
  EXPECT_EQ(Decode(""), u"");
  int result = 0;
  Decode("bcher-kv!", &result);
  EXPECT_EQ(result, -1);
}

TEST(Punycode, BadInputGivesMinusOne) {
  // An invalid digit, a text ending inside a number, a value past 2^31 - 1, a lone "-" start.
  for (const char* text : {"bcher-kv!", "bcher-kv", "99999999999", "-abc", "tda!"}) {
    int result = 0;
    Decode(text, &result);
    EXPECT_EQ(result, -1) << text;
  }
  // Values that are no character: past U+10FFFF, or a surrogate.
  for (const char* text : {"en32g", "ib9b", "zy0c"}) {
    int result = 0;
    Decode(text, &result);
    EXPECT_EQ(result, -1) << text;
  }
}

// Punycode counts code points, not UTF-16 units: a character beyond U+FFFF is one code point
// (RFC 3492 7.1 and Python's codec), written back as its surrogate pair.
TEST(Punycode, CharactersBeyondTheBasicPlaneAreOneCodePoint) {
  const struct {
    std::u16string units;
    const char* encoded;
  } cases[] = {
      {u"\u4E67\uAC15\U0002A6D6", "2jqv79twy6t"},
      {u"\U0001F4A9", "ls8h"},
      {u"\U0010FFFF", "dn32g"},
      {u"\U00020000x", "x-s17s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.units), c.encoded);
    int result = -1;
    EXPECT_EQ(HexUnits(Decode(c.encoded, &result)), HexUnits(c.units)) << c.encoded;
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(ToASCII("\xF0\xA0\x80\x80x.com"), "xn--x-s17s.com");
  // A lone surrogate is no character.
  const std::u16string lones[] = {{u'\xD800'}, {u'a', u'\xDC00', u'b'}, {u'\xDBFF', u'x'}};
  for (const std::u16string& lone : lones) {
    int result = 0;
    Encode(lone, &result);
    EXPECT_EQ(result, -1);
  }
}

TEST(Punycode, SizeQueryGivesTheFullLength) {
  int32_t size = 4;
  char16_t small[2] = {0, 0};
  EXPECT_EQ(PunycodeDecode(small, &size, "bcher-kva"), 0);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(small[0], u'b');
  EXPECT_EQ(small[1], u'\u00FC');
  // Only what fits is written.
  char16_t guard[4] = {1, 1, 1, 0x7777};
  size = 6;
  EXPECT_EQ(PunycodeDecode(guard, &size, "4can8av2009b"), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(guard[3], 0x7777);
  EXPECT_EQ(std::u16string(guard, 3), u"\u00FC\u00EB\u00E4");
}

// Reads the "decoded" and "encoded" texts of the JSON vector file; \uXXXX are UTF-16 units.
std::u16string JsonUnits(const std::string& s, size_t& at) {
  std::u16string out;
  for (; s[at] != '"'; ++at) {
    if (s[at] == '\\') {
      ++at;
      if (s[at] == 'u') {
        out += static_cast<char16_t>(std::stoul(s.substr(at + 1, 4), nullptr, 16));
        at += 4;
      } else {
        out += static_cast<char16_t>(s[at]);
      }
    } else {
      out += static_cast<char16_t>(static_cast<uint8_t>(s[at]));
    }
  }
  return out;
}

TEST(Punycode, VectorsBothWays) {
  std::string json;
  ASSERT_TRUE(test::ReadFile(test::VectorPath("idna/punycode_tests.json"), json));
  int cases = 0;
  for (size_t at = json.find("\"decoded\": \""); at != std::string::npos;
       at = json.find("\"decoded\": \"", at)) {
    at += 12;
    std::u16string decoded = JsonUnits(json, at);
    at = json.find("\"encoded\": \"", at) + 12;
    std::u16string encodedUnits = JsonUnits(json, at);
    std::string encoded(encodedUnits.begin(), encodedUnits.end());
    EXPECT_EQ(Encode(decoded), encoded);
    EXPECT_EQ(HexUnits(Decode(encoded)), HexUnits(decoded)) << encoded;
    ++cases;
  }
  EXPECT_GT(cases, 10);
}

TEST(IDNToASCII, ThePartsCases) {
  EXPECT_EQ(ToASCII("b\xC3\xBC"
                    "cher.alpha"),
            "xn--bcher-kva.alpha");
  EXPECT_EQ(ToASCII("alpha.beta."), "alpha.beta.");
  EXPECT_EQ(ToASCII("alpha\xE3\x80\x82"
                    "beta\xEF\xBC\x8E"
                    "gamma\xEF\xBD\xA1"),
            "alpha.beta.gamma.");
  EXPECT_EQ(ToASCII("B\xC3\xBC"
                    "cher"),
            "xn--Bcher-kva");
  EXPECT_EQ(ToASCII("b\xC3\xBC"
                    "cher"),
            "xn--bcher-kva");
  EXPECT_EQ(ToASCII(""), "");
  EXPECT_EQ(ToASCII(".."), "..");
  // A stray continuation byte stops the converter.
  int result = 0;
  EXPECT_EQ(ToASCII("a\x80", &result), "");
  EXPECT_EQ(result, 434);
}

// Host names as the HTTP client gives them: labels of other scripts, and a cut UTF-8 sequence in
// one label fails the whole name instead of joining it with the next.
TEST(IDNToASCII, HostNamesOfSeveralLabels) {
  EXPECT_EQ(ToASCII("\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"),
            "xn--r8jz45g.xn--zckzah");
  EXPECT_EQ(ToASCII("m\xC3\xBCnchen.de."), "xn--mnchen-3ya.de.");
  EXPECT_EQ(ToASCII("B\xC3\xBC"
                    "cher.Example"),
            "xn--Bcher-kva.Example");
  int result = 0;
  EXPECT_EQ(ToASCII("bad\xC3.com", &result), "");
  EXPECT_EQ(result, 434);
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string SeparatorsAsDots(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool separator = false;
    for (const char* sep : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"})
      separator = separator || s.compare(i, 3, sep) == 0;
    out += separator ? '.' : s[i];
    i += separator ? 3 : 1;
  }
  return out;
}

// The rows that need no mapping give their toAsciiN.
TEST(IDNToASCII, UnicodeTestRowsWithoutMapping) {
  std::string file;
  ASSERT_TRUE(test::ReadFile(test::VectorPath("idna/IdnaTestV2.txt"), file));
  std::istringstream lines(file);
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#' || line.find('\\') != std::string::npos) continue;
    line = line.substr(0, line.find('#'));
    std::string field[7];
    std::istringstream cols(line);
    for (int i = 0; i < 7 && std::getline(cols, field[i], ';'); ++i) field[i] = Trim(field[i]);
    const std::string& source = field[0];
    std::string unicode = field[1].empty() ? source : field[1];
    if (source.empty() || !field[2].empty() || !field[4].empty()) continue;
    if (SeparatorsAsDots(source) != unicode) continue;
    std::string expected = field[3].empty() ? unicode : field[3];
    EXPECT_EQ(ToASCII(source), expected) << source;
    ++rows;
  }
  EXPECT_GT(rows, 50);
}

TEST(IDNToASCII, AgreesWithPythonsIdnaCodec) {
  // Python writes random names its nameprep leaves unchanged, as hex UTF-8 and their ASCII form.
  const char* script =
      "import random,encodings.idna as I\n"
      "r=random.Random(3);al='abcxyz09-\\u00fc\\u00e9\\u00f1\\u0436\\u4e2d\\u65e5\\u00df"
      "\\U00020000\\U0002a6d6\\U00020bb7'\n"
      "out=[]\n"
      "while len(out)<200:\n"
      "  labels=[''.join(r.choice(al) for _ in range(r.randint(1,8))) for _ in "
      "range(r.randint(1,3))]\n"
      "  if any(I.nameprep(l)!=l or l.startswith('-') or l.endswith('-') for l in labels): "
      "continue\n"
      "  n='.'.join(labels)\n"
      "  out.append(n.encode().hex()+' '+n.encode('idna').decode())\n"
      "open('out','w').write('\\n'.join(out)+'\\n')\n";
  int status = -1;
  std::string listing = test::RunPeerOnFile("/usr/bin/python3 -c \"$(cat in)\"", script, &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(listing);
  int names = 0;
  for (std::string hex, ascii; lines >> hex >> ascii;) {
    std::string name;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      name += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(ToASCII(name), ascii) << name;
    ++names;
  }
  EXPECT_EQ(names, 200);
}

TEST(Punycode, AgreesWithPythonsCodec) {
  // Random BMP text, and text of characters beyond the basic plane (surrogate pairs for us).
  const char* script =
      "import random\n"
      "r=random.Random(9);out=[]\n"
      "for i in range(300):\n"
      "  n=r.randint(1,20)\n"
      "  if i%3==2:\n"
      "    s=''\n"
      "    for _ in range(n):\n"
      "      s+=chr(r.randint(0x10000,0x10FFFF))+r.choice('ab-')\n"
      "  else:\n"
      "    s=''.join(chr(r.choice([r.randint(0x20,0x7E),r.randint(0x80,0xD7FF),"
      "r.randint(0xE000,0xFFFF)])) for _ in range(n))\n"
      "  out.append(s.encode('utf-16-le').hex()+' '+s.encode('punycode').hex())\n"
      "open('out','w').write('\\n'.join(out)+'\\n')\n";
  int status = -1;
  std::string listing = test::RunPeerOnFile("/usr/bin/python3 -c \"$(cat in)\"", script, &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(listing);
  int texts = 0;
  for (std::string unitsHex, codeHex; lines >> unitsHex >> codeHex;) {
    std::u16string units;
    for (size_t i = 0; i + 3 < unitsHex.size(); i += 4)
      units += static_cast<char16_t>(
          std::stoi(unitsHex.substr(i + 2, 2) + unitsHex.substr(i, 2), nullptr, 16));
    std::string code;
    for (size_t i = 0; i + 1 < codeHex.size(); i += 2)
      code += static_cast<char>(std::stoi(codeHex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(Encode(units), code);
    EXPECT_EQ(HexUnits(Decode(code)), HexUnits(units)) << code;
    ++texts;
  }
  EXPECT_EQ(texts, 300);
}

TEST(PunycodeStreams, FormatSixteenBothWays) {
  auto run = [](int (*coder)(CodecStream&, CodecStream&), const std::string& input, int* r) {
    ByteString in(input.data(), static_cast<int32_t>(input.size())), out;
    CodecBufferStream source(&in), sink(&out);
    *r = coder(source, sink);
    return std::string(out.CStr(), static_cast<size_t>(out.Length()));
  };
  int r = 0;
  EXPECT_EQ(run(&PunycodeEncodeStream,
                "b\xC3\xBC"
                "cher",
                &r),
            "bcher-kva");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(run(&PunycodeDecodeStream, "bcher-kva", &r),
            "b\xC3\xBC"
            "cher");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(run(&PunycodeDecodeStream, "bcher-kv!", &r), "");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(run(&PunycodeEncodeStream, "", &r), "");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(run(&PunycodeEncodeStream, "a\x80", &r), "");
  EXPECT_EQ(r, 434);
}

}  // namespace
}  // namespace tavrel
