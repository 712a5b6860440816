/*
 * Checks the stream coders for base64, base32, quoted-printable, URL, hex, digests and HMAC
 * against fixed tables, against their own inverses and against command-line tools. The coder
 * constants bind each function's flags into one two-stream signature, so tables and loops can
 * treat the formats alike. Code wraps strings in buffer streams and runs a coder, and Coded adds
 * the expectation that it returns 0. The digest and HMAC tests call LoadCryptoApis before their
 * first coder. Random data comes from generators with fixed seeds, so a failing run can be
 * repeated.
 */
#include "core/codec/stream_coders.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "codec_peer.h"
#include "platform/cng_functions.h"

namespace tavrel {
namespace {

using Coder = std::function<int(CodecStream&, CodecStream&)>;

// Runs a coder from a byte string to a byte string.
int Code(const Coder& coder, const std::string& input, std::string& output) {
  // The length is passed explicitly, so zero bytes inside the input survive.
  ByteString in(input.data(), static_cast<int32_t>(input.size())), out;
  CodecBufferStream source(&in), sink(&out);
  int result = coder(source, sink);
  // Copied out even when the coder fails, which lets a table row state the bytes written before
  // the error.
  output.assign(out.CStr(), static_cast<size_t>(out.Length()));
  return result;
}

// A nonzero result is recorded as a failure but does not end the test; the caller goes on with
// whatever output there was.
std::string Coded(const Coder& coder, const std::string& input) {
  std::string output;
  EXPECT_EQ(Code(coder, input, output), 0) << input;
  return output;
}

// A source whose block reads hand out at most seven bytes, as a host stream may.
class TrickleStream : public CodecBufferStream {
 public:
  explicit TrickleStream(ByteString* data) : CodecBufferStream(data) {}
  // Only block reads are cut short; other reads come from the base class unchanged. A coder that
  // took a short read for the end of input would lose everything after the first seven bytes.
  int32_t ReadBlock(void* buffer, int32_t n) override {
    return CodecBufferStream::ReadBlock(buffer, n < 7 ? n : 7);
  }
};

// Puts out lines of 72 characters joined by CR LF, with none after the last, and pads with "=".
const Coder kB64 = [](CodecStream& a, CodecStream& b) {
  return Base64EncodeStream(a, b, 0, true, true, false);
};
// The last flag picks the URL form, which comes out as one line without padding: 55 bytes give 72
// + 2 characters.
const Coder kB64Url = [](CodecStream& a, CodecStream& b) {
  return Base64EncodeStream(a, b, 0, true, true, true);
};
// The third argument makes decoding strict: "!" ends it with 26 here, while kUnB64Lenient skips
// the character.
const Coder kUnB64 = [](CodecStream& a, CodecStream& b) {
  return Base64DecodeStream(a, b, true, false);
};
const Coder kUnB64Lenient = [](CodecStream& a, CodecStream& b) {
  return Base64DecodeStream(a, b, false, false);
};
const Coder kUnB64Url = [](CodecStream& a, CodecStream& b) {
  return Base64DecodeStream(a, b, true, true);
};
const Coder kB32 = [](CodecStream& a, CodecStream& b) {
  return Base32EncodeStream(a, b, 0, false);
};
const Coder kB32Hex = [](CodecStream& a, CodecStream& b) {
  return Base32EncodeStream(a, b, 0, true);
};
const Coder kUnB32 = [](CodecStream& a, CodecStream& b) { return Base32DecodeStream(a, b, false); };
const Coder kUnB32Hex = [](CodecStream& a, CodecStream& b) {
  return Base32DecodeStream(a, b, true);
};
const Coder kQP = [](CodecStream& a, CodecStream& b) { return QPEncodeStream(a, b, 0); };
const Coder kUnQP = [](CodecStream& a, CodecStream& b) { return QPDecodeStream(a, b, false); };
// Leaves a malformed escape such as "=G1" in the text, where kUnQP returns -1.
const Coder kUnQPLenient = [](CodecStream& a, CodecStream& b) {
  return QPDecodeStream(a, b, true);
};
// The string names extra characters to leave alone: "*" passes through, while "+" still becomes
// %2B.
const Coder kURL = [](CodecStream& a, CodecStream& b) { return URLEncodeStream(a, b, "*"); };
const Coder kUnURL = [](CodecStream& a, CodecStream& b) { return URLDecodeStream(a, b); };
const Coder kHex = [](CodecStream& a, CodecStream& b) { return HexEncodeStream(a, b, 0, false); };
const Coder kHexUpper = [](CodecStream& a, CodecStream& b) {
  return HexEncodeStream(a, b, 0, true);
};
const Coder kUnHex = [](CodecStream& a, CodecStream& b) { return HexDecodeStream(a, b); };

// One table row. When result is an error, output is what the sink must already hold at that point.
// The coder is held by pointer, which stays valid because the constants live as long as the
// program.
struct Case {
  const char* name;
  const Coder* coder;
  std::string input;
  int result;
  std::string output;
};

TEST(StreamCoders, EdgeCases) {
  const std::string a54(54, 'a');
  // 54 bytes are 18 groups of three and so 72 characters, a full line. One more byte, 0x61, has to
  // open a second line as "YQ==". The letter "a" repeated yields neither "+" nor "/", so the same
  // line also serves the URL row.
  const std::string line72 = Coded(kB64, a54);
  // Rows that carry something across lines split one unit over a line end: "QUJ", CR LF, "DRA=="
  // must give ABCD as if unbroken. Leftovers differ by format: a fifth base64 character holds only
  // six bits and is dropped, "a%2" keeps its digit as "a2", and an odd hex digit returns 5 after
  // the whole pairs are written. Quoted-printable counts the soft break within its 76 characters:
  // 100 a's split after 75 plus "=", and 73 a's before byte E9 break early, as "=E9" would leave
  // no room for the break.
  const Case cases[] = {
      {"b64 54 bytes", &kB64, a54, 0, line72},
      {"b64 55 bytes", &kB64, a54 + "a", 0, line72 + "\r\nYQ=="},
      {"b64url 55 bytes", &kB64Url, a54 + "a", 0, line72 + "YQ"},
      {"b64 two lines", &kUnB64, "QUJD\r\nRA==", 0, "ABCD"},
      {"b64 carried", &kUnB64, "QUJ\r\nDRA==", 0, "ABCD"},
      {"b64 bad char", &kUnB64, "QU!D", 26, ""},
      {"b64 bad char lenient", &kUnB64Lenient, "QU!JD", 0, "ABC"},
      {"b64 blanks", &kUnB64, "  QU JD\t", 0, "ABC"},
      {"b64 single carried dropped", &kUnB64, "QUJDR", 0, "ABC"},
      {"b64url", &kUnB64Url, "-_-_", 0, "\xFB\xFF\xBF"},
      {"b64url rejects +", &kUnB64Url, "+/AA", 26, ""},
      {"b32 f", &kB32, "f", 0, "MY======"},
      {"b32 fooba", &kB32, "fooba", 0, "MZXW6YTB"},
      {"b32hex f", &kB32Hex, "f", 0, "CO======"},
      {"b32 foob", &kB32, "foob", 0, "MZXW6YQ="},
      {"unb32 foobar", &kUnB32, "MZXW6YTBOI======", 0, "foobar"},
      {"unb32hex foobar", &kUnB32Hex, "CPNMUOJ1E8======", 0, "foobar"},
      {"unb32 carried", &kUnB32, "MZXW\r\n6YTB\r\n", 0, "fooba"},
      {"qp =", &kQP, "a=b", 0, "a=3Db"},
      {"qp space before line end", &kQP, "x \r\n", 0, "x=20\r\n"},
      {"qp final space", &kQP, "x ", 0, "x=20"},
      {"qp inner space", &kQP, "x y", 0, "x y"},
      {"qp long line", &kQP, std::string(100, 'a'), 0,
       std::string(75, 'a') + "=\r\n" + std::string(25, 'a')},
      {"qp soft break before escape", &kQP, std::string(73, 'a') + "\xE9", 0,
       std::string(73, 'a') + "=\r\n=E9"},
      {"qp lone lf", &kQP, "a\nb", 0, "a=0Ab"},
      {"unqp soft break", &kUnQP, "a=\r\nb", 0, "ab"},
      {"unqp strict", &kUnQP, "=G1", -1, ""},
      {"unqp lenient", &kUnQPLenient, "=G1", 0, "=G1"},
      {"unqp escapes", &kUnQP, "a=3Db=ff\r\nc\r\n", 0, "a=b\xFF\r\nc\r\n"},
      {"unqp escape across lines", &kUnQP, "ab==\r\n3Dc", 0, "ab=c"},
      {"unqp escape across lines bad", &kUnQP, "ab==\r\nzz", -1, "ab"},
      // RFC 2045 6.7 (1) and (3): blanks a transport added after "=" or at a line end go.
      {"unqp padded soft break", &kUnQP, "a= \r\nb", 0, "ab"},
      {"unqp padded soft break tab", &kUnQP, "a=\t \t\r\nb\r\n", 0, "ab\r\n"},
      {"unqp trailing blanks", &kUnQP, "a b  \r\nc\t\r\nd ", 0, "a b\r\nc\r\nd"},
      {"unqp escaped trailing blank", &kUnQP, "a=20 \r\n", 0, "a \r\n"},
      {"unqp long line whole", &kUnQP, std::string(3000, 'q') + "\r\nz", 0,
       std::string(3000, 'q') + "\r\nz"},
      {"unqp escape across a long line's pieces", &kUnQP,
       std::string(1021, 'q') + "=41=42" + std::string(1019, ' ') + "x=\r\n", 0,
       std::string(1021, 'q') + "AB" + std::string(1019, ' ') + "x"},
      {"unqp blanks across pieces dropped at line end", &kUnQP,
       "a" + std::string(2500, ' ') + "\r\nb", 0, "a\r\nb"},
      {"url", &kURL, "a b*", 0, "a%20b*"},
      {"url high and controls", &kURL, std::string("\xFF\x01~.-_Az9+", 10), 0, "%FF%01~.-_Az9%2B"},
      {"unurl", &kUnURL, "a%2", 0, "a2"},
      {"unurl percent at end", &kUnURL, "a%", 0, "a"},
      {"unurl plus", &kUnURL, "a+b%41%4", 0, "a bA4"},
      {"unurl broken escape", &kUnURL, "%+g", 0, " g"},
      {"unurl across lines", &kUnURL, "a%4\r\n1b\r\n", 0, "aAb"},
      {"hex", &kHex, "AB\xFF", 0, "4142ff"},
      {"hex upper", &kHexUpper, "AB\xFF", 0, "4142FF"},
      {"unhex", &kUnHex, "414243", 0, "ABC"},
      {"unhex odd", &kUnHex, "41424", 5, "AB"},
      {"unhex spaced", &kUnHex, "41 42\r\n43\r\n", 0, "ABC"},
      {"unhex FF", &kUnHex, "FFff", 0, "\xFF\xFF"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Code(*c.coder, c.input, output), c.result) << c.name;
    EXPECT_EQ(output, c.output) << c.name;
  }
}

TEST(StreamCoders, Digests) {
  plat::LoadCryptoApis();  // as the library's start-up does
  // The digest coders share one signature, so they can be passed as plain function pointers. The
  // inner lambda may capture by reference because Coded has finished with it before digest
  // returns.
  auto digest = [](int (*coder)(CodecStream&, CodecStream&, int32_t, bool, bool), bool hex,
                   bool upper, const std::string& text) {
    return Coded([&](CodecStream& a, CodecStream& b) { return coder(a, b, 0, hex, upper); }, text);
  };
  EXPECT_EQ(digest(&SHA1HexStream, true, false, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(digest(&SHA1HexStream, true, true, "abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  std::string raw = digest(&SHA1HexStream, false, false, "abc");
  // A raw SHA-1 is 20 bytes, half its 40 hex digits. A wrong size ends the test here, before the
  // prefix is compared.
  ASSERT_EQ(raw.size(), 20u);
  EXPECT_EQ(raw.substr(0, 3), "\xA9\x99\x3E");
  // An empty source must still yield a digest, so finishing the hash cannot depend on having read
  // any data.
  EXPECT_EQ(digest(&MD5HexStream, true, false, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(digest(&SHA256HexStream, true, false, "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(StreamCoders, HMACKeyForms) {
  plat::LoadCryptoApis();  // as the library's start-up does
  // The key goes in as text, and a leading "0x" marks it as hex: 6b 65 79 are the bytes of "key",
  // so both spellings must give the same code.
  auto mac = [](const char* key, int32_t id, int32_t length, const std::string& data) {
    return Coded([&](CodecStream& a, CodecStream& b) { return HMACStream(a, b, key, id, length); },
                 data);
  };
  // A length of -1 asks for the whole code, here 32 bytes. 16 cuts it to its first half, and 100,
  // more than there is, returns it whole without filler.
  std::string plain = mac("key", 47, -1, "The quick brown fox");
  EXPECT_EQ(plain.size(), 32u);
  EXPECT_EQ(mac("0x6b6579", 47, -1, "The quick brown fox"), plain);
  EXPECT_EQ(mac("0x6b6579", 47, 16, "The quick brown fox"), plain.substr(0, 16));
  EXPECT_EQ(mac("key", 47, 100, "The quick brown fox"), plain);
  // "0X" is no hex prefix.
  EXPECT_NE(mac("0X6b6579", 47, -1, "The quick brown fox"), plain);
}

// Encoding then decoding random data of many sizes gives the data back, also when the source
// hands it out a few bytes at a time.
TEST(StreamCoders, RoundTripsAcrossPieces) {
  std::mt19937 random(7);
  const std::pair<const Coder*, const Coder*> pairs[] = {
      {&kB64, &kUnB64}, {&kB64Url, &kUnB64Url}, {&kB32, &kUnB32}, {&kB32Hex, &kUnB32Hex},
      {&kQP, &kUnQP},   {&kURL, &kUnURL},       {&kHex, &kUnHex}};
  // 0 to 2 cover empty input and incomplete groups, 53 to 55 lie around the 54 bytes of a full
  // base64 line, and the larger sizes need many output lines.
  for (size_t size : {0u, 1u, 2u, 53u, 54u, 55u, 1020u, 1021u, 1022u, 5000u}) {
    std::string data = test::RandomBytes(random, size);
    for (auto [encode, decode] : pairs) {
      std::string encoded = Coded(*encode, data);
      std::string decoded = Coded(*decode, encoded);
      // Compared inside EXPECT_TRUE, so that a failure prints the size and not thousands of random
      // bytes.
      EXPECT_TRUE(decoded == data) << size;
      ByteString in(data.data(), static_cast<int32_t>(data.size())), out;
      TrickleStream source(&in);
      CodecBufferStream sink(&out);
      EXPECT_EQ((*encode)(source, sink), 0);
      // Stronger than decoding back: short reads must not move a line break or put padding in the
      // middle, so the text has to match the one made from full reads.
      EXPECT_EQ(std::string(out.CStr(), static_cast<size_t>(out.Length())), encoded) << size;
    }
  }
}

// Quoted-printable lines stay within 76 characters whatever byte falls at the line's end, and
// decode back to the data.
TEST(StreamCoders, QuotedPrintableLinesKeepTo76) {
  // The columns run from well before the limit to past it, so each tail meets the line end at
  // every offset. A tail may grow from one character to three, as byte E9 does, or be a blank that
  // needs escaping only when it ends a line.
  for (int32_t column = 68; column <= 80; ++column) {
    for (const char* tail : {" ", "\t", "=", "\xE9", " \r\nnext", "\t\r\n", "a "}) {
      const std::string data = std::string(static_cast<size_t>(column), 'a') + tail;
      const std::string encoded = Coded(kQP, data);
      size_t start = 0;
      // Measures each line without its CR LF; the last line has none and is checked after the
      // loop.
      for (size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u) << column << " " << encoded;
      EXPECT_LE(encoded.size() - start, 76u) << column << " " << encoded;
      EXPECT_EQ(Coded(kUnQP, encoded), data) << column;
    }
  }
}

// A sink error stops the coder, which reports it.
TEST(StreamCoders, FullSinkStopsWithNine) {
  std::string data(5000, 'x');
  ByteString in(data.data(), static_cast<int32_t>(data.size()));
  char block[100];
  // Each coder puts out at least 5000 characters, far more than the 100-byte block takes, so the
  // sink fills up midway.
  for (const Coder* coder : {&kB64, &kB32, &kQP, &kURL, &kHex}) {
    CodecBufferStream source(&in);
    CodecMemoryStream sink(block, sizeof block);
    EXPECT_EQ((*coder)(source, sink), kCodecMemoryFull);
    // The source gets no final report when coding breaks off. The error reaches the caller through
    // the return value, while the sink's own ErrorCode stays 0.
    EXPECT_EQ(source.FinalReports, 0);
    EXPECT_EQ(sink.ErrorCode, 0);
  }
}

// The peers decode what we encode and we decode what they encode.
TEST(StreamCoders, AgreeWithPeers) {
  // Random bytes in lines that end in CR LF, the only line end that quoted-printable keeps.
  std::mt19937 random(11);
  std::string data;
  for (int line = 0; line < 80; ++line) {
    std::string bytes = test::RandomBytes(random, 50);
    // Stray CR and LF bytes are replaced so that no line end occurs except the one appended below.
    for (char& c : bytes)
      if (c == '\r' || c == '\n') c = 'x';
    data += bytes + "\r\n";
  }
  // Both commands run in a shell, reading the file "in" and writing the file "out".
  struct PeerCase {
    const Coder* encode;
    const Coder* decode;
    const char* peerEncode;
    const char* peerDecode;
  };
  // Some commands bridge differences in form. basenc ignores LF but not CR when decoding, so tr
  // removes the CRs first. Our base64url has no padding, which the Python decoder needs: 4160
  // bytes give 5547 characters, and -5547 % 4 adds one "=". Hex uses the upper-case coder because
  // the base16 alphabet is upper case.
  const PeerCase cases[] = {
      {&kB64, &kUnB64, "basenc --base64 <in >out", "tr -d '\\r' <in | basenc -d --base64 >out"},
      {&kB64Url, &kUnB64Url, "basenc -w0 --base64url <in | tr -d = >out",
       "/usr/bin/python3 -c \"import base64,sys;d=open('in','rb').read();"
       "open('out','wb').write(base64.urlsafe_b64decode(d+b'='*(-len(d)%4)))\""},
      {&kB32, &kUnB32, "basenc --base32 <in >out", "basenc -d --base32 <in >out"},
      {&kB32Hex, &kUnB32Hex, "basenc --base32hex <in >out", "basenc -d --base32hex <in >out"},
      {&kHexUpper, &kUnHex, "basenc --base16 <in >out", "basenc -d --base16 <in >out"},
      {&kQP, &kUnQP,
       "/usr/bin/python3 -c \"import quopri;open('out','wb').write(quopri.encodestring("
       "open('in','rb').read()))\"",
       "/usr/bin/python3 -c \"import quopri;open('out','wb').write(quopri.decodestring("
       "open('in','rb').read()))\""},
      {&kURL, &kUnURL,
       "/usr/bin/python3 -c \"import urllib.parse as u;open('out','w').write("
       "u.quote_from_bytes(open('in','rb').read(),safe='~*'))\"",
       "/usr/bin/python3 -c \"import urllib.parse as u;open('out','wb').write("
       "u.unquote_to_bytes(open('in','rb').read().replace(b'+',b' ')))\""},
  };
  for (const PeerCase& c : cases) {
    // Each direction is checked by itself, so that a mistake shared by our encoder and decoder
    // cannot cancel out.
    std::string ours = Coded(*c.encode, data);
    int status = -1;
    std::string back = test::RunPeerOnFile(c.peerDecode, ours, &status);
    EXPECT_EQ(status, 0) << c.peerDecode;
    EXPECT_TRUE(back == data) << c.peerDecode;
    std::string theirs = test::RunPeerOnFile(c.peerEncode, data, &status);
    EXPECT_EQ(status, 0) << c.peerEncode;
    EXPECT_TRUE(Coded(*c.decode, theirs) == data) << c.peerEncode;
  }
}

TEST(StreamCoders, DigestsAgreeWithPeers) {
  plat::LoadCryptoApis();  // as the library's start-up does
  std::mt19937 random(5);
  std::string data = test::RandomBytes(random, 3000);
  const std::pair<int (*)(CodecStream&, CodecStream&, int32_t, bool, bool), const char*> cases[] = {
      {&MD5HexStream, "md5sum"}, {&SHA1HexStream, "sha1sum"}, {&SHA256HexStream, "sha256sum"}};
  for (const auto& [coderRef, peer] : cases) {
    // A lambda cannot capture a structured binding in C++17, so the pointer is copied into an
    // ordinary variable.
    auto coder = coderRef;
    std::string ours =
        Coded([&](CodecStream& a, CodecStream& b) { return coder(a, b, 0, true, false); }, data);
    // The tools print the digest, then a file name and a line end. Cutting to the length of our
    // digest, 32 characters for MD5, and deleting the line end leaves the bare hex.
    std::string theirs = test::RunPeerOnFile(
        std::string(peer) + " <in | cut -c1-" + std::to_string(ours.size()) + " | tr -d '\\n' >out",
        data);
    EXPECT_EQ(ours, theirs) << peer;
  }
}

}  // namespace
}  // namespace tavrel
