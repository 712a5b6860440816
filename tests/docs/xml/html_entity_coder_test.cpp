// The entity coders: the encoding and decoding rules, references split across pieces, the
// stop request, a failing sink, the round trip of every byte, and the decoder's table checked
// against python's html.entities.
#include "docs/xml/html_entity_coder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// Hands out the text in pieces of at most `piece` bytes.
class TextSource : public CoderSource {
 public:
  // The piece size fixes where the text is cut, so a test can make a reference straddle two reads.
  TextSource(std::string text, int32_t piece) : text_(std::move(text)), piece_(piece) {}
  int32_t Read(char* buffer, int32_t max) override {
    ++reads;
    // The smallest of the buffer, the piece and what is left. Five bytes in pieces of 2 come as 2,
    // 2, 1 and then 0, which marks the end.
    int32_t n = std::min<int32_t>(std::min(max, piece_), static_cast<int32_t>(text_.size() - at_));
    text_.copy(buffer, static_cast<size_t>(n), at_);
    at_ += static_cast<size_t>(n);
    return n;
  }
  int reads = 0;

 private:
  std::string text_;
  int32_t piece_;
  size_t at_ = 0;
};

class TextSink : public CoderSink {
 public:
  int Write(const char* data, int32_t length) override {
    ++writes;
    // A failing write returns before the append, so out holds just the pieces written before it.
    if (failAt && writes == failAt) return 200;
    out.append(data, static_cast<size_t>(length));
    // The stop is requested after the append, so the piece that triggers it is still part of out.
    if (stopAfter && writes == stopAfter) StopRequested = true;
    return 0;
  }
  std::string out;
  int writes = 0, failAt = 0, stopAfter = 0;
};

// Runs one coder over the whole text and returns what it wrote; a code other than 0 fails the
// calling test.
std::string Code(int (*coder)(CoderSource&, CoderSink&), const std::string& in, int32_t piece) {
  TextSource source(in, piece);
  TextSink sink;
  EXPECT_EQ(coder(source, sink), 0);
  return sink.out;
}

TEST(HTMLEntityCoder, EncodingAndDecodingCases) {
  struct Case {
    bool encode;
    std::string in, out;
  };
  // Encoding works byte by byte, so the two bytes of a UTF-8 character become two references. In
  // decoding, a well-formed but unknown name or a malformed number gives nothing, a number above
  // 255 stays as written, and so does a 40-letter name. Case matters where two names differ by it:
  // "&Eacute;" is C9 and "&eacute;" is E9, yet "&EACUTE;" gives nothing.
  const Case cases[] = {
      {true, "a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {true, "\xC3\xA9", "&#195;&#169;"},
      {true, "'>\t\n\r\x01\x7F", "&apos;&gt;\t\n\r\x01\x7F"},
      {false, "&eacute;&#233;&#xE9;", "\xE9\xE9\xE9"},
      {false, "&Eacute;", "\xC9"},
      {false, "&AMP;&Lt;&QUOT;&apos;&#X41;", "&<\"'A"},
      {false, "&nosuch;x", "x"},
      {false, "&EACUTE;", ""},
      {false, "a&b", "a&b"},
      {false, "AT&T rocks; x", "AT&T rocks; x"},
      {false, "&#300;&#x100;&#255;", "&#300;&#x100;\xFF"},
      {false, "&#;&#x;&#12a;", ""},
      {false, "&&amp;& ", "&&& "},
      {false, "&" + std::string(40, 'a') + ";", "&" + std::string(40, 'a') + ";"},
      {false, "&nbsp;&yuml;&thorn;&THORN;", "\xA0\xFF\xFE\xDE"},
  };
  for (const Case& c : cases) {
    // Pieces of 1, 2 and 3 bytes cut the references at many points; the result must equal that of
    // the whole text.
    for (int32_t piece : {1022, 1, 2, 3}) {
      EXPECT_EQ(Code(c.encode ? XMLEscape : HTMLEntityDecode, c.in, piece), c.out)
          << c.in << " in pieces of " << piece;
    }
  }
}

TEST(HTMLEntityCoder, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Doubling the 256 bytes also puts byte 255 directly before byte 0.
  all += all;
  for (int32_t piece : {1022, 1, 5}) {
    const std::string escaped = Code(XMLEscape, all, piece);
    // Bytes from 128 up must have become numeric references, so the escaped text is plain ASCII.
    for (unsigned char c : escaped) EXPECT_LT(c, 128);
    EXPECT_EQ(Code(HTMLEntityDecode, escaped, piece), all);
  }
}

TEST(HTMLEntityCoder, PiecesStopAndFailures) {
  const std::string big(5000, 'x');
  // The source would hand out everything at once, so the piece size seen by the sink is the
  // coder's own.
  TextSource source(big, 100000);
  TextSink sink;
  EXPECT_EQ(XMLEscape(source, sink), 0);
  EXPECT_EQ(sink.writes, 5);  // 4 pieces of 1022 and one of 912
  EXPECT_EQ(sink.out, big);

  TextSource stopped(big, 100000);
  TextSink stopper;
  stopper.stopAfter = 2;
  // A stop is not an error: the coder returns 0 after two pieces of 1022 bytes, 2044 in all, and
  // clears the request.
  EXPECT_EQ(HTMLEntityDecode(stopped, stopper), 0);
  EXPECT_EQ(stopper.out.size(), 2044u);
  EXPECT_FALSE(stopper.StopRequested);

  TextSource failing(big, 100000);
  TextSink failer;
  failer.failAt = 3;
  // The sink's own code comes back unchanged, and the two pieces before the failing third remain.
  EXPECT_EQ(XMLEscape(failing, failer), 200);
  EXPECT_EQ(failer.out.size(), 2044u);
}

TEST(HTMLEntityCoder, TableMatchesPythonEntities) {
  const std::string dir = test::PeerTempDir("entities");
  const std::string unix = test::PeerPath(dir);
  {
    // The inner block closes the stream, so the script is fully on disk before python reads it.
    std::ofstream script(dir + "/names.py");
    script << "from html.entities import name2codepoint as n\n"
              "for k, v in sorted(n.items()):\n"
              "    if 160 <= v <= 255 or k in ('amp', 'lt', 'gt'):\n"
              "        print(k)\n";
  }
  ASSERT_EQ(test::RunPeerCommand("python3 '" + unix + "/names.py' > '" + unix + "/names.txt'"), 0);
  std::ifstream in(dir + "/names.txt");
  std::string name;
  int count = 0;
  while (std::getline(in, name)) {
    const std::string decoded = Code(HTMLEntityDecode, "&" + name + ";", 1022);
    ASSERT_EQ(decoded.size(), 1u) << name;
    // The byte is escaped in another form than the name, such as "&#233;" for eacute, and must
    // decode to the same byte.
    const std::string back = Code(XMLEscape, decoded, 1022);
    EXPECT_EQ(Code(HTMLEntityDecode, back, 1022), decoded) << name;
    ++count;
  }
  // The 96 characters from 160 to 255 have one name each, and amp, lt and gt make 99. An empty
  // name list would fail here.
  EXPECT_EQ(count, 99);
}

}  // namespace
}  // namespace tavrel
