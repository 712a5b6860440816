/*
 * Drives MIMECodec as a decoder and checks the results against fixed messages, vector files and
 * the answers of Python's email parser. The input goes in through Message or InputStream, DoAction
 * splits it into parts, and GetPartDecodedData or GetPartDecodedFile then reads and decodes one
 * body on request. Configuration, preset headers and the event sink must therefore be in place
 * before DoAction, while the source must stay readable until the bodies have been fetched. Parts
 * are compared both by their decoded bytes and by SourceOffset and SourceLength, which index the
 * original message. Tests with a temporary folder also check which decoded files are left once
 * their parts are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docs/mime/header_words.h"
#include "docs/mime/mime_codec.h"
#include "docs/mime/mime_test_support.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

// Copies by length, not up to a terminator, so values with zero bytes compare whole.
template <int N>
std::string Str(const InlineBuffer<N>& b) {
  return std::string(b.Data(), static_cast<size_t>(b.Length()));
}

// The body of part i as a string. EXPECT is used because ASSERT macros cannot sit in a function
// that returns a value, so after a failed decode the caller still gets a string to compare. A null
// pointer is replaced by "" because std::string must not be built from null.
std::string Decoded(MIMECodec& codec, int32_t i) {
  const char* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(0, codec.GetPartDecodedData(i, &data, &length)) << codec.LastErrorText.CStr();
  return std::string(data ? data : "", static_cast<size_t>(length));
}

// Decodes the message from text (0), a file (1) or a stream of small reads (6).
struct Decoding {
  // The kind doubles as the action number that Run passes to DoAction. Kinds other than 1 and 6,
  // such as the 2 used in one test, put the text itself in Message. Only kind 1 needs dir.
  explicit Decoding(const std::string& message, int kind, const std::string& dir = "")
      : stream(message, 7) {
    // Code page 65001 is UTF-8; the non-ASCII names in these tests are expected as UTF-8 bytes.
    codec.CodePage = 65001;
    if (kind == 1) {
      // ExpectOnlyTheMessageIn looks for this exact file name, so the two must change together.
      const std::string path = dir + "/message.eml";
      test::WriteBytes(path, message);
      codec.Message.AssignCStr(path.c_str());
    } else if (kind == 6) {
      codec.InputStream = &stream;
    } else {
      codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
    }
    action = kind;
  }
  int Run() { return codec.DoAction(action); }
  // Declared before codec on purpose: members are destroyed in reverse order, so the codec, which
  // holds a pointer to this stream, goes first. A copied Decoding would still point at the stream
  // of the one it was copied from.
  test::SplitStream stream;
  MIMECodec codec;
  int action;
};

// The folder holds the message copy of Decoding and no temporary file.
void ExpectOnlyTheMessageIn(const std::string& dir) {
  // An empty folder passes too, which is the expected state for kinds 0 and 6, as they write no
  // message copy.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ("message.eml", entry.path().filename().string());
}

// Each odd detail is a trap for the boundary scan. "--xyzA" begins like a delimiter but goes on
// with a letter, so it stays body text; "--xyz " with a trailing blank is a real delimiter;
// "BASE64 " has the wrong case and a trailing blank. The preamble and epilogue must not become
// parts. "AAEC" decodes to the bytes 0, 1, 2. It is an array, not a pointer, because one test
// takes its sizeof.
const char kTwoParts[] =
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"xyz\"\r\n\r\n"
    "preamble\r\n--xyz\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--xyzA not a boundary\r\n"
    "--xyz \r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: BASE64 \r\n\r\n"
    "AAEC\r\n--xyz--\r\nepilogue\r\n";

// Runs the same message through each way of input and expects identical parts, so offsets must
// count from the start of the source even when it arrives in small reads.
TEST(MIMEDecode, PartsAndTheirPlaceInTheSource) {
  const std::string message = kTwoParts;
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  for (int kind : {0, 1, 2, 6}) {
    Decoding d(message, kind, dir);
    ASSERT_EQ(0, d.Run()) << kind << d.codec.LastErrorText.CStr();
    MIMECodec& codec = d.codec;
    ASSERT_EQ(2, codec.PartCount());
    EXPECT_EQ("xyz", Str(codec.Boundary));
    const MIMEPart& first = *codec.Part(0);
    // The line break before the next delimiter belongs to the delimiter, so the body ends at
    // "boundary" without a CR LF.
    EXPECT_EQ("first\r\n--xyzA not a boundary",
              message.substr(static_cast<size_t>(first.SourceOffset),
                             static_cast<size_t>(first.SourceLength)));
    EXPECT_EQ("text/plain", Str(first.ContentType));
    // Encoding holds a number: the tests here show 1 for quoted-printable, 2 for base64, 5 for
    // x-uue and 6 for an encoding that is not known.
    EXPECT_EQ(2, codec.Part(1)->Encoding);
    EXPECT_EQ(std::string("\0\1\2", 3), Decoded(codec, 1));
    // Size counts decoded bytes: the four characters "AAEC" give 3. It is checked after Decoded
    // has run.
    EXPECT_EQ(3, codec.Part(1)->Size);
    ByteString raw;
    // The raw data is the body as it stands in the source, still in base64.
    ASSERT_EQ(0, codec.GetPartRawData(1, raw));
    EXPECT_EQ("AAEC", Str(raw));
    // Cached: the second call does not read the source.
    codec.Message.AssignCStr("gone");
    EXPECT_EQ(std::string("\0\1\2", 3), Decoded(codec, 1));
  }
}

TEST(MIMEDecode, MessageEdgeCases) {
  // One row per message. An empty config leaves the defaults in place. parts and lastBody are
  // looked at only when result is 0, so failing rows carry nullptr as the body.
  struct Case {
    const char* name;
    std::string message;
    const char* config;
    int result;
    int parts;
    const char* lastBody;
  };
  // The rows come in pairs where an option changes the outcome. Without AllowMissingBoundary a
  // missing closing line gives 282; with it the last part runs to the end of the source,
  // "body\r\nmore". With blanks around the equals sign the boundary is not recognised by default,
  // so everything after the headers is one body; SpaceAroundBoundary=true finds the part "x". In
  // the nested row only the outer boundary "o" splits, and the inner multipart stays one raw body.
  const Case cases[] = {
      {"no closing line", "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nbody\r\n",
       "", 282, 1, nullptr},
      {"no closing line allowed",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nbody\r\nmore",
       "AllowMissingBoundary=true", 0, 1, "body\r\nmore"},
      {"no boundary line allowed", "Content-Type: multipart/mixed; boundary=b\r\n\r\nnothing\r\n",
       "AllowMissingBoundary=true", 0, 1, ""},
      {"no content type", "Subject: x\r\n\r\nwhole body\r\n", "", 0, 1, "whole body\r\n"},
      {"spaces around equals",
       "Content-Type: multipart/mixed; boundary = \"b\"\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n", "", 0, 1,
       "--b\r\n\r\nx\r\n--b--\r\n"},
      {"spaces around equals allowed",
       "Content-Type: multipart/mixed; boundary = \"b\"\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n",
       "SpaceAroundBoundary=true", 0, 1, "x"},
      {"version required", "Content-Type: text/plain\r\n\r\nx", "RequireVersionHeader=true", 281, 0,
       nullptr},
      {"version with comment", "MIME-Version: (c) 1.0 (d)\r\n\r\nx", "RequireVersionHeader=true", 0,
       1, "x"},
      {"wrong version", "MIME-Version: 2.0\r\n\r\nx", "RequireVersionHeader=true", 281, 0, nullptr},
      {"LF only",
       "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/x\n\nl1\nl2\n--b--\n",
       "", 0, 1, "l1\nl2"},
      {"nested",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: "
       "multipart/alternative; "
       "boundary=i\r\n\r\n--i\r\n\r\na\r\n--i--\r\n--o--\r\n",
       "", 0, 1, "--i\r\n\r\na\r\n--i--"},
  };
  for (const Case& c : cases) {
    // A new codec for each row, so that options and headers of one case cannot leak into the next.
    MIMECodec codec;
    const char* answer = nullptr;
    if (*c.config) {
      ASSERT_EQ(0, codec.ConfigText(c.config, &answer));
    }
    codec.Message.Assign(c.message.data(), static_cast<int32_t>(c.message.size()));
    EXPECT_EQ(c.result, codec.DoAction(0)) << c.name;
    if (c.result == 282) {
      EXPECT_STREQ("Could not find final boundary.", codec.LastErrorText.CStr());
    }
    if (c.result == 281) {
      EXPECT_STREQ("Unknown MIME type.", codec.LastErrorText.CStr());
    }
    // Needed before the body comparison: lastBody is nullptr in the failing rows, and comparing a
    // null pointer with a std::string is undefined.
    if (c.result != 0) continue;
    ASSERT_EQ(c.parts, codec.PartCount()) << c.name;
    const MIMEPart& last = *codec.Part(c.parts - 1);
    // Cuts the body out of the message by the recorded offset and length, so this checks the
    // position and not the decoder.
    EXPECT_EQ(c.lastBody, c.message.substr(static_cast<size_t>(last.SourceOffset),
                                           static_cast<size_t>(last.SourceLength)))
        << c.name;
  }
}

// When MessageHeaders is filled before decoding, the codec does not look for headers in the
// source, and the body starts at offset 0. Decoding also fills MessageHeaders, so a codec used for
// a second message needs them cleared first.
TEST(MIMEDecode, PresetHeadersMakeTheWholeSourceTheBody) {
  MIMECodec codec;
  codec.MessageHeaders.AssignCStr(
      "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable");
  // Traced: "=3D" becomes "=", the "=" at the line end joins the lines, and the last CR LF is a
  // hard break that stays, giving "a=bc" and CR LF.
  codec.Message.AssignCStr("a=3Db=\r\nc\r\n");
  ASSERT_EQ(0, codec.DoAction(0));
  ASSERT_EQ(1, codec.PartCount());
  EXPECT_EQ(0, codec.Part(0)->SourceOffset);
  EXPECT_EQ(1, codec.Part(0)->Encoding);
  // Hard line breaks of quoted-printable text decode to CR LF.
  EXPECT_EQ("a=bc\r\n", Decoded(codec, 0));
}

// Three parts cover different header forms: an encoded word in name with a folded filename, a
// filename split and percent-encoded in the RFC 2231 way, and an encoding the codec does not know.
TEST(MIMEDecode, PartHeaderFields) {
  const std::string message =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
      "Content-Type: application/pdf; name=\"=?UTF-8?B?csOpc3Vtw6kucGRm?=\"\r\n"
      "Content-Disposition: attachment;\r\n filename=\"../a/b:c.pdf\"\r\nContent-Id: <id@x>\r\n"
      "Content-Transfer-Encoding: b\r\n\r\nAA==\r\n--b\r\n"
      "Content-Disposition: attachment; filename*0*=UTF-8''%E6%97%A5;\r\n filename*1=\"x.txt\"\r\n"
      "Content-Transfer-Encoding: x-uue\r\n\r\nbody\r\n--b\r\nContent-Transfer-Encoding: "
      "gzip\r\n\r\nraw\r\n--b--\r\n";
  MIMECodec codec;
  codec.CodePage = 65001;
  const char* answer = nullptr;
  ASSERT_EQ(0, codec.ConfigText("SanitizeFilename=true", &answer));
  codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
  ASSERT_EQ(0, codec.DoAction(0));
  ASSERT_EQ(3, codec.PartCount());
  const MIMEPart& p = *codec.Part(0);
  EXPECT_EQ("r\xC3\xA9sum\xC3\xA9.pdf", Str(p.Name));
  // SanitizeFilename turns the slashes and the colon into underscores but keeps the dots, so
  // "../a/b:c.pdf" becomes ".._a_b_c.pdf".
  EXPECT_EQ(".._a_b_c.pdf", Str(p.Filename));
  EXPECT_EQ("<id@x>", Str(p.ContentId));
  // The short form "b" counts as base64.
  EXPECT_EQ(2, p.Encoding);
  // The pieces are joined in index order: filename*0* gives the three bytes E6 97 A5 from its
  // percent escapes, and filename*1 adds "x.txt" as written.
  EXPECT_EQ("\xE6\x97\xA5x.txt", Str(codec.Part(1)->Filename));
  // The attribute text holds the joined and decoded value as one plain filename parameter, not the
  // two numbered pieces of the source.
  EXPECT_EQ("filename=\"\xE6\x97\xA5x.txt\"", Str(codec.Part(1)->ContentDispositionAttr));
  EXPECT_EQ(5, codec.Part(1)->Encoding);
  EXPECT_EQ(6, codec.Part(2)->Encoding);
  // An unknown encoding is kept as it is.
  EXPECT_EQ("raw", Decoded(codec, 2));
}

TEST(MIMEDecode, DecodedMessageHeadersAndHeaderAccess) {
  MIMECodec codec;
  codec.CodePage = 65001;
  const char* answer = nullptr;
  ASSERT_EQ(0, codec.ConfigText("DecodeMessageHeaders=true", &answer));
  // The blank between two neighbouring encoded words is not part of the text, so the "!" from
  // "IQ==" must follow the first word directly.
  codec.Message.AssignCStr(
      "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= =?UTF-8?B?IQ==?=\r\nTo: a@b\r\n\r\nx");
  ASSERT_EQ(0, codec.DoAction(0));
  EXPECT_EQ(
      "Subject: Gr\xC3\xBC\xC3\x9F"
      "e!\r\nTo: a@b",
      Str(codec.MessageHeaders));
  EXPECT_EQ(2, codec.GetMessageHeaderCount());
  EXPECT_STREQ("To", codec.GetMessageHeaderName(1));
  // An index out of range gives an empty name, not null. CheckMessageHeaderIndex is the call that
  // turns the same index into error 432 and sets the error text.
  EXPECT_STREQ("", codec.GetMessageHeaderName(5));
  EXPECT_EQ(432, codec.CheckMessageHeaderIndex(5));
  EXPECT_STREQ("Invalid message header index.", codec.LastErrorText.CStr());
  ASSERT_EQ(0, codec.SetMessageHeaderValue(1, "c@d"));
  EXPECT_STREQ("c@d", codec.GetMessageHeaderValue(1));
  ASSERT_EQ(0, codec.SetMessageHeaderName(0, "Topic"));
  EXPECT_STREQ("Topic", codec.GetMessageHeaderName(0));
}

// A line break given to a header setter never starts a header line of its own (a Bcc slipped
// into a value); a fold (a line break before a blank) stays a fold.
TEST(MIMEDecode, HeaderSettersAddNoLines) {
  // name picks the setter: true for SetMessageHeaderName, false for SetMessageHeaderValue. The
  // rows cover CR LF, a lone LF and a lone CR, since each could be read as the end of a header
  // line.
  struct Case {
    bool name;
    const char* text;
  } cases[] = {{false, "c@d\r\nBcc: evil@example.com"},
               {false, "c@d\nBcc: evil@example.com"},
               {false, "c@d\rBcc: evil@example.com"},
               {true, "X-A\r\nBcc"},
               {true, "X-A\nBcc: evil@example.com\r\nX-B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MIMECodec codec;
    // The header that is changed is the middle one of three, so an added line would show up both
    // in the count and as a shift of X-Last away from index 2.
    codec.MessageHeaders.AssignCStr("Subject: s\r\nTo: a@b\r\nX-Last: z");
    ASSERT_EQ(
        0, c.name ? codec.SetMessageHeaderName(1, c.text) : codec.SetMessageHeaderValue(1, c.text));
    EXPECT_EQ(3, codec.GetMessageHeaderCount()) << Str(codec.MessageHeaders);
    for (int32_t i = 0; i < 3; ++i) EXPECT_STRNE("Bcc", codec.GetMessageHeaderName(i));
    EXPECT_STREQ("X-Last", codec.GetMessageHeaderName(2));
  }
  MIMECodec codec;
  codec.MessageHeaders.AssignCStr("Subject: s\r\nTo: a@b");
  // The line break here is followed by a blank, which makes it a continuation of the same header,
  // so the text must go in unchanged.
  ASSERT_EQ(0, codec.SetMessageHeaderValue(0, "one\r\n two"));
  EXPECT_EQ("Subject: one\r\n two\r\nTo: a@b", Str(codec.MessageHeaders));
}

// Keeps what the codec reports, in order of arrival. The callbacks return 0, and the decode using
// this sink is expected to succeed.
class RecordingEvents : public MIMECodecEvents {
 public:
  void SetEventCodePage(int32_t) override {}
  int OnProgress(int32_t* percent) override {
    progress.push_back(*percent);
    return 0;
  }
  int OnHeader(int32_t*, const char* name, const char* value, int32_t* length) override {
    // The value is built from its length, and name and value are copied into a string of their
    // own, so nothing here depends on the codec's buffers after the call.
    headers.push_back(std::string(name) + std::string("=") +
                      std::string(value, static_cast<size_t>(*length)));
    return 0;
  }
  std::vector<int32_t> progress;
  std::vector<std::string> headers;
};

TEST(MIMEDecode, HeadersAndProgressReachTheSink) {
  // Declared before the codec so that it outlives the codec that holds its address.
  RecordingEvents events;
  MIMECodec codec;
  codec.AttachEvents(&events);
  // The minus 1 leaves out the terminating zero of the array, which would otherwise count as
  // message text.
  codec.Message.Assign(kTwoParts, static_cast<int32_t>(sizeof kTwoParts - 1));
  ASSERT_EQ(0, codec.DoAction(0));
  // The message has two header fields of its own and three more in its parts. Only the first two
  // are compared by text, and the lower bound shows that part headers are reported as well.
  ASSERT_GE(events.headers.size(), 4u);
  EXPECT_EQ("MIME-Version=1.0", events.headers[0]);
  EXPECT_EQ("Content-Type=multipart/mixed; boundary=\"xyz\"", events.headers[1]);
  ASSERT_FALSE(events.progress.empty());
  EXPECT_EQ(100, events.progress.back());
}

TEST(MIMEDecode, ReadFailuresAreReported) {
  const std::string message = kTwoParts;
  // A host stream that fails half way.
  test::SplitStream broken(message, 10, 60);
  MIMECodec codec;
  codec.InputStream = &broken;
  EXPECT_EQ(5, codec.DoAction(6));
  EXPECT_STREQ("Can't read from file", codec.LastErrorText.CStr());
  MIMECodec file;
  file.Message.AssignCStr("/nonexistent/message.eml");
  EXPECT_EQ(4, file.DoAction(1));
  // An action that fails must still reset RunningAction.
  EXPECT_EQ(0, file.RunningAction);
  // A part read from a stream that fails.
  test::SplitStream later(message, 10);
  MIMECodec parts;
  parts.InputStream = &later;
  // The split succeeds on a working stream, and only then is the stream made to fail. That
  // GetPartDecodedData returns 5 shows that the body is read from the stream when it is asked for,
  // not kept from the split.
  ASSERT_EQ(0, parts.DoAction(6));
  later.failAfter = 0;
  const char* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(5, parts.GetPartDecodedData(1, &data, &length));
}

// Turns the script's hex words back into bytes, two digits each, so "0d0a" gives CR LF. A lone "="
// stands for empty data.
std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "=") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Drops each CR, also one that has no LF after it, so it must be applied to both sides of a
// comparison.
std::string WithoutCR(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// Messages written by Python's email: what its parser finds, we find.
void ExpectSameAsPython(const test::PeerDir& dir, const std::string& message,
                        const std::string& name, bool allowMissing) {
  // The first line describes the message: word 1 is its type and word 2 the boundary in hex. Each
  // further line describes one part in seven words, of which 2 is the type, 4 the filename, 5 the
  // name and 6 the decoded body, the last three in hex.
  const auto lines = test::PeerDescribe(dir, message, name);
  ASSERT_FALSE(lines.empty()) << name;
  const auto top = test::SplitWords(lines[0]);
  for (int kind : {0, 1, 6}) {
    Decoding d(message, kind, dir.host);
    const char* answer = nullptr;
    if (allowMissing) {
      ASSERT_EQ(0, d.codec.ConfigText("AllowMissingBoundary=true", &answer));
    }
    ASSERT_EQ(0, d.Run()) << name << " " << d.codec.LastErrorText.CStr();
    MIMECodec& codec = d.codec;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    const bool multipart = top[1].rfind("multipart/", 0) == 0;
    if (multipart) {
      EXPECT_EQ(top[2], test::Hex(Str(codec.Boundary))) << name;
      ASSERT_EQ(static_cast<int32_t>(lines.size()) - 1, codec.PartCount()) << name;
    }
    // For a multipart message the counts were just found equal. The second condition matters for
    // other messages, where the count is not checked and indexing past the script's lines must not
    // happen.
    for (int32_t i = 0; i < codec.PartCount() && i + 1 < static_cast<int32_t>(lines.size()); ++i) {
      const auto w = test::SplitWords(lines[static_cast<size_t>(i) + 1]);
      ASSERT_EQ(7u, w.size());
      MIMEPart& part = *codec.Part(i);
      // Works on a copy, so trimming and lowering the case leave the part's own text as the codec
      // reported it.
      ByteString type(part.ContentType.Data(), part.ContentType.Length());
      type.TrimSpace();
      type.ToLower();
      // The codec reports the type as written; RFC 2046 gives parts without one their default.
      if (type.IsEmpty())
        type.AssignCStr(top[1] == "multipart/digest" ? "message/rfc822" : "text/plain");
      // A type without a slash, such as a bare "text", is not compared. In a message that is not
      // multipart the whole part is skipped; inside a multipart only the type check falls away,
      // and names and body are still compared.
      if (type.FindChar('/', 0) < 0 && !multipart) continue;
      if (type.FindChar('/', 0) >= 0) {
        EXPECT_EQ(w[2], Str(type)) << name << " part " << i;
      }
      // "-" means the script has no value to compare, so whatever the codec found is then left
      // unchecked.
      if (w[4] != "-") {
        EXPECT_EQ(w[4], test::Hex(Str(part.Filename))) << name << " part " << i;
      }
      if (w[5] != "-") {
        EXPECT_EQ(w[5], test::Hex(Str(part.Name))) << name << " part " << i;
      }
      // Parts that are themselves multipart or message containers are compared by type and names
      // only, not by content.
      if (type.StartsWith("multipart/") || type.StartsWith("message/")) continue;
      // Quoted-printable hard line breaks are CR LF here and LF in Python's decoder.
      std::string decoded = Decoded(codec, i);
      std::string expected = FromHex(w[6]);
      if (part.Encoding == 1) {
        decoded = WithoutCR(decoded);
        expected = WithoutCR(expected);
      }
      EXPECT_EQ(test::Hex(expected), test::Hex(decoded)) << name << " part " << i;
      // The recorded place of the body is the bytes that follow the part headers.
      ByteString raw;
      ASSERT_EQ(0, codec.GetPartRawData(i, raw));
      EXPECT_EQ(Str(raw), message.substr(static_cast<size_t>(part.SourceOffset),
                                         static_cast<size_t>(part.SourceLength)));
    }
  }
}

// The script first writes its sample messages into the folder, so a failed run must stop the test
// before any file is read.
TEST(MIMEDecode, MessagesWrittenByPython) {
  test::PeerDir dir(test::CurrentTestName());
  ASSERT_EQ(0, test::RunPeerCommand(test::PeerScript() + std::string(" make ") + dir.unix));
  for (const char* name : {"attachments.eml", "rfc2231.eml", "nested.eml"}) {
    std::string message;
    ASSERT_TRUE(test::ReadFile(dir.Host(name), message));
    ExpectSameAsPython(dir, message, std::string("copy-") + name, false);
  }
  std::string cut;
  ASSERT_TRUE(test::ReadFile(dir.Host("missing-final.eml"), cut));
  // The message without its closing line is tried both ways: with default options it must fail
  // with 282, and with the option set it must match Python part by part.
  MIMECodec strict;
  strict.Message.Assign(cut.data(), static_cast<int32_t>(cut.size()));
  EXPECT_EQ(282, strict.DoAction(0));
  ExpectSameAsPython(dir, cut, "copy-missing-final.eml", true);
}

TEST(MIMEDecode, MimeKitMessagesAgreeWithPython) {
  test::PeerDir dir(test::CurrentTestName());
  const std::string folder = test::VectorPath("mimekit/messages");
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string message;
    ASSERT_TRUE(test::ReadFile(entry.path().string(), message));
    const std::string name = entry.path().filename().string();
    // Two messages Python reads differently. A header line of issue358 is neither a field nor a
    // continuation: Python's parser takes the rest as the body, while the field walk here reads on
    // and finds the multipart structure. The other one starts with a byte-order mark, which makes
    // Python read no header at all.
    if (name == "issue358.txt" || name == "feedback-report.txt") continue;
    // A first decode with default options decides which path a file takes. 282 means the closing
    // line is missing, and such a file is compared with AllowMissingBoundary set; any other
    // failure is a test error.
    MIMECodec probe;
    probe.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
    const int result = probe.DoAction(0);
    if (result == 282) {
      MIMECodec lenient;
      const char* answer = nullptr;
      lenient.ConfigText("AllowMissingBoundary=true", &answer);
      lenient.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
      EXPECT_EQ(0, lenient.DoAction(0)) << name;
      ExpectSameAsPython(dir, message, name, true);
    } else {
      EXPECT_EQ(0, result) << name << " " << probe.LastErrorText.CStr();
      ExpectSameAsPython(dir, message, name, false);
    }
    ++checked;
  }
  // Guards against passing without work: an empty or cut-down folder would otherwise run the loop
  // a few times or not at all and report success. Skipped files do not count.
  EXPECT_GE(checked, 30);
}

// Decodes the same subject by two routes: the header option with UTF-8 as code page, and
// DecodeISO2022JPWordsInto, whose result is Shift_JIS. The first character is E6 97 A5 in one and
// 93 FA in the other.
TEST(MIMEDecode, JapaneseSubject) {
  std::string message;
  ASSERT_TRUE(test::ReadFile(test::VectorPath("mimekit/messages/japanese.txt"), message));
  MIMECodec codec;
  codec.CodePage = 65001;
  const char* answer = nullptr;
  ASSERT_EQ(0, codec.ConfigText("DecodeMessageHeaders=true", &answer));
  codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
  ASSERT_EQ(0, codec.DoAction(0)) << codec.LastErrorText.CStr();
  // 日本語メールテスト (testing Japanese emails)
  EXPECT_NE(
      std::string::npos,
      Str(codec.MessageHeaders)
          .find("Subject: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB"
                "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 (testing Japanese emails)"))
      << Str(codec.MessageHeaders);
  // 9 is the length of "Subject: ". The value is taken from the raw message, still encoded, and
  // ends at the line break before the Content-Type header.
  const size_t at = message.find("Subject: ") + 9;
  const std::string value = message.substr(at, message.find("\nContent-Type") - at);
  ByteString sjis;
  ASSERT_EQ(0, DecodeISO2022JPWordsInto(sjis, value.c_str()));
  EXPECT_EQ(
      "\x93\xFA\x96\x7B\x8C\xEA\x83\x81\x81\x5B\x83\x8B\x83\x65\x83\x58\x83\x67 (testing Japanese "
      "emails)",
      Str(sjis));
}

// Each encoded vector is wrapped in a minimal message, decoded to a file and compared with its
// original, once from text and once from a file.
TEST(MIMEDecode, EncoderVectorsDecodeToTheirOriginals) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  struct Case {
    const char* encoded;
    const char* cte;
    const char* original;
  };
  const Case cases[] = {{"photo.b64", "base64", "photo.jpg"},
                        {"photo.uu", "x-uuencode", "photo.jpg"},
                        {"wikipedia.qp", "quoted-printable", "wikipedia.txt"}};
  for (const Case& c : cases) {
    std::string body;
    std::string original;
    ASSERT_TRUE(
        test::ReadFile(test::VectorPath(std::string("mimekit/encoders/") + c.encoded), body));
    ASSERT_TRUE(
        test::ReadFile(test::VectorPath(std::string("mimekit/encoders/") + c.original), original));
    const std::string message = std::string(
                                    "Content-Type: application/octet-stream\r\n"
                                    "Content-Transfer-Encoding: ") +
                                c.cte + std::string("\r\n\r\n") + body;
    for (int kind : {0, 1}) {
      Decoding d(message, kind, dir);
      // Temporary files go to the folder that is checked at the end, so one that is left behind is
      // seen. They are deleted when d goes out of scope at the end of each round.
      d.codec.TempFilePath.AssignCStr(dir.c_str());
      ASSERT_EQ(0, d.Run());
      const char* path = d.codec.GetPartDecodedFile(0);
      ASSERT_NE(nullptr, path);
      // A failure shows as an empty path, not as null, so both are checked before the file is
      // opened.
      ASSERT_STRNE("", path) << c.encoded << " " << d.codec.LastErrorText.CStr();
      std::string decoded;
      ASSERT_TRUE(test::ReadFile(path, decoded));
      // Hard line breaks come out as CR LF whatever the original file uses, so only the text
      // without CR can be compared.
      if (std::string(c.cte) == "quoted-printable") {
        EXPECT_EQ(WithoutCR(original), WithoutCR(decoded)) << c.encoded;
      } else {
        EXPECT_EQ(original, decoded) << c.encoded;
      }
      EXPECT_EQ(static_cast<int64_t>(decoded.size()), d.codec.Part(0)->Size);
      // The same file again, without decoding.
      EXPECT_STREQ(path, d.codec.GetPartDecodedFile(0));
    }
  }
  // Every temporary file went with its part: the folder holds only the message copies.
  ExpectOnlyTheMessageIn(dir);
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

TEST(MIMEDecode, DecodedFilesGoWithTheirPartsUnlessMoved) {
  const std::string dir = test::MakeTempDir(test::CurrentTestName());
  MIMECodec codec;
  codec.TempFilePath.AssignCStr(dir.c_str());
  codec.Message.AssignCStr(kTwoParts);
  ASSERT_EQ(0, codec.DoAction(0));
  // The paths are copied into strings because they are still needed after the parts that own them
  // are gone.
  const std::string first = codec.GetPartDecodedFile(0);
  const std::string second = codec.GetPartDecodedFile(1);
  ASSERT_TRUE(std::filesystem::exists(first));
  ASSERT_TRUE(std::filesystem::exists(second));
  const std::string kept = dir + "/kept.bin";
  // The codec still has the old path on record. When part 1 is cut off there is nothing left at
  // that path, and the moved file keeps its content.
  std::filesystem::rename(second, kept);
  // A shorter part list deletes the files of the parts cut off.
  ASSERT_EQ(0, codec.SetPartCount(1));
  EXPECT_TRUE(std::filesystem::exists(first));
  // Action 5 deletes the decoded file of the part still in the list, without the codec being
  // destroyed.
  EXPECT_EQ(0, codec.DoAction(5));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(kept));
  std::string content;
  ASSERT_TRUE(test::ReadFile(kept, content));
  EXPECT_EQ(std::string("\0\1\2", 3), content);
  std::filesystem::remove(kept);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A body that fails to decode leaves nothing cached: each later call reports the fault again
// instead of handing out the cut data as a success, and no decoded file stays behind.
TEST(MIMEDecode, AFailedDecodeKeepsNoPartialResult) {
  // "=ZZ" is not a hex escape, so decoding stops after "kept part" has already been produced. That
  // text is the partial result that must not be handed out.
  const std::string message =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\nkept part=ZZ lost part\r\n--b--\r\n";
  for (int kind : {0, 1, 6}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    const std::string dir = test::MakeTempDir(test::CurrentTestName() + std::to_string(kind));
    Decoding d(message, kind, dir);
    d.codec.TempFilePath.AssignCStr(dir.c_str());
    ASSERT_EQ(0, d.Run());
    // The second call is the important one: had the first cached its cut text, this one would
    // succeed.
    for (int call = 0; call < 2; ++call) {
      const char* data = nullptr;
      // Starts at -1, so the 0 expected below proves that the failing call sets the length itself.
      int32_t length = -1;
      EXPECT_NE(0, d.codec.GetPartDecodedData(0, &data, &length)) << "call " << call;
      EXPECT_EQ(0, length);
      EXPECT_TRUE(d.codec.Part(0)->DecodedData.IsEmpty());
    }
    for (int call = 0; call < 2; ++call) {
      const char* file = d.codec.GetPartDecodedFile(0);
      ASSERT_NE(nullptr, file);
      EXPECT_STREQ("", file) << "call " << call;
      EXPECT_NE(0, d.codec.LastErrorCode);
    }
    ExpectOnlyTheMessageIn(dir);
  }
}

// Builds a message whose part i has the Content-Id "<p" + i + ">" and the body "x", so a part
// found under the wrong index is recognised by its id.
std::string ManyParts(int32_t count) {
  std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  for (int32_t i = 0; i < count; ++i)
    message += "--b\r\nContent-Id: <p" + std::to_string(i) + ">\r\n\r\nx\r\n";
  return message + "--b--\r\n";
}

// Past 65536 parts each part still gets its own record: part 65536 cannot overwrite part 0.
TEST(MIMEDecode, PartsPastSixteenBitsKeepTheirOwnRecords) {
  MIMECodec codec;
  const char* answer = nullptr;
  // The default limit is far below the 65538 parts needed here, so it is raised first.
  ASSERT_EQ(0, codec.ConfigText("MaxPartCount=70000", &answer));
  const std::string message = ManyParts(65538);
  codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
  ASSERT_EQ(0, codec.DoAction(0)) << codec.LastErrorText.CStr();
  ASSERT_EQ(65538, codec.PartCount());
  // Indexes on both sides of the 16-bit range: cut to 16 bits, 65536 would become 0 and 65537
  // would become 1, and the ids of those pairs would collide.
  for (int32_t i : {0, 1, 65535, 65536, 65537})
    EXPECT_EQ("<p" + std::to_string(i) + ">", Str(codec.Part(i)->ContentId)) << i;
}

// A message of more parts than MaxPartCount (a few thousand by default) is refused whole.
TEST(MIMEDecode, PartCountIsCapped) {
  MIMECodec codec;
  const char* answer = nullptr;
  // A key without "=" asks for the current value, so the test follows the real default and only
  // bounds it.
  ASSERT_EQ(0, codec.ConfigText("MaxPartCount", &answer));
  ASSERT_NE(nullptr, answer);
  const int32_t cap = std::atoi(answer);
  EXPECT_GE(cap, 1000);
  EXPECT_LE(cap, 10000);
  for (int32_t count : {cap, cap + 1}) {
    const std::string message = ManyParts(count);
    codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
    // The codec is used twice, and headers left from the first message would make it take the
    // whole second source as a body.
    codec.MessageHeaders.Clear();
    const int result = codec.DoAction(0);
    if (count == cap) {
      EXPECT_EQ(0, result);
      EXPECT_EQ(cap, codec.PartCount());
    } else {
      EXPECT_EQ(kMIMETooManyParts, result);
      EXPECT_STREQ("The message has more parts than MaxPartCount allows.",
                   codec.LastErrorText.CStr());
      // The parts that fit below the limit are not kept either.
      EXPECT_EQ(0, codec.PartCount());
    }
  }
  ASSERT_EQ(0, codec.ConfigText("MaxPartCount=3", &answer));
  ASSERT_EQ(0, codec.ConfigText("MaxPartCount", &answer));
  EXPECT_STREQ("3", answer);
}

// A decoded part keeps what it holds and little more: a message of many small parts costs a few
// heap blocks and a few hundred bytes per part (near the part's own header text), not a fixed
// kilobyte-sized record, so the part cap bounds the memory of a hostile message.
TEST(MIMEDecode, ManySmallPartsCostLittleHeapEach) {
  constexpr int32_t kCount = 2000;
  std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  size_t partBytes = 0;
  for (int32_t i = 0; i < kCount; ++i) {
    // The modulo keeps the number at four digits, so each part has the same length and the
    // partBytes of the last one holds for all. Ids repeat after 1000 parts; the last, i = 1999,
    // gives "<p1999>".
    const std::string part = "--b\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Id: <p" +
                             std::to_string(i % 1000 + 1000) + ">\r\n\r\nx\r\n";
    partBytes = part.size();
    message += part;
  }
  message += "--b--\r\n";
  MIMECodec codec;
  codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
  ASSERT_EQ(0, codec.DoAction(0)) << codec.LastErrorText.CStr();
  ASSERT_EQ(kCount, codec.PartCount());
  EXPECT_EQ("<p1999>", Str(codec.Part(kCount - 1)->ContentId));
  EXPECT_EQ("text/plain", Str(codec.Part(0)->ContentType));

  // A static member function, since the observer is a plain function pointer; the running total
  // travels through context.
  struct Released {
    static void Count(const void*, size_t size, void* context) {
      *static_cast<size_t*>(context) += size;
    }
  };
  size_t released = 0;
  // Measures what the parts cost by what their release gives back. Only SetPartCount(0) runs while
  // the observer is attached, so the message text and the codec itself are not counted. The
  // observer is removed right after, because it points at a local variable.
  const long blocksBefore = plat::HeapLiveBlocks();
  plat::SetHeapReleaseObserver(&Released::Count, &released);
  ASSERT_EQ(0, codec.SetPartCount(0));
  plat::SetHeapReleaseObserver(nullptr, nullptr);
  const long blocks = blocksBefore - plat::HeapLiveBlocks();
  const size_t perPart = released / kCount;
  // The record itself, whose empty texts cost a few words each, plus about its header text.
  EXPECT_LE(sizeof(MIMEPart), 512u);
  // One part is 75 bytes of text here, so the limit is 512 + 225 = 737 bytes. The block limit of
  // six per part is separate, because many tiny blocks could stay below the byte limit.
  EXPECT_LE(perPart, 512 + 3 * partBytes) << partBytes;
  EXPECT_LE(blocks, 6 * kCount);
}

// Quoted parameter values with quoted-pairs (an escaped quote or backslash), written by
// Python's email and by our own composer, read back whole by the other side.
TEST(MIMEDecode, QuotedPairsInParametersRoundTripWithPython) {
  // Chosen to upset the search for the closing quote. A name that ends in a backslash is written
  // with "\\" right before that quote, and a reader that looks back only one character would take
  // the quote as escaped and run on.
  const std::vector<std::string> names = {
      "quote\"d.txt",          "a b;c\"d.bin",   "back\\slash.txt", "end\\",
      "mid\"dle\" quotes.txt", "semi;colon.txt", "x\\\"y\\\\z.dat"};
  test::PeerDir dir(test::CurrentTestName());
  // Names are passed in hex because quotes, blanks, semicolons and backslashes would not survive a
  // command line. The file named after index i then belongs to names[i].
  std::string command = test::PeerScript() + " named " + dir.Unix("");
  for (const std::string& name : names) {
    command += ' ';
    command += test::Hex(name);
  }
  ASSERT_EQ(0, test::RunPeerCommand(command));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    std::string message;
    ASSERT_TRUE(test::ReadFile(dir.Host(std::to_string(i) + ".eml"), message));
    MIMECodec codec;
    codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
    ASSERT_EQ(0, codec.DoAction(0));
    ASSERT_EQ(2, codec.PartCount());
    EXPECT_EQ(names[i], Str(codec.Part(1)->Filename));
    EXPECT_EQ(names[i], Str(codec.Part(1)->Name));

    // The other direction: our composer writes the name and Python reads it. The part must exist
    // before its data and attachment name can be set.
    MIMECodec composer;
    ASSERT_EQ(0, composer.SetPartCount(1));
    ASSERT_EQ(0, composer.SetPartDecodedString(0, "data", 4));
    ASSERT_EQ(0, composer.SetAttachmentDefaults(0, names[i].c_str()));
    // Puts the headers into Message as well, so that the text can be parsed on its own by the
    // script and by the reader below.
    composer.IncludeHeaders = 1;
    ASSERT_EQ(0, composer.DoAction(4));
    const auto lines = test::PeerDescribe(dir, Str(composer.Message), "ours.eml");
    // One line for the message and one for its single part.
    ASSERT_EQ(2u, lines.size());
    const auto words = test::SplitWords(lines[1]);
    ASSERT_EQ(7u, words.size());
    EXPECT_EQ(test::Hex(names[i]), words[4]);
    EXPECT_EQ(test::Hex(names[i]), words[5]);
    // And our decoder reads what our composer wrote.
    MIMECodec reader;
    reader.Message = composer.Message;
    ASSERT_EQ(0, reader.DoAction(0));
    EXPECT_EQ(names[i], Str(reader.Part(0)->Filename));
  }
}

}  // namespace
}  // namespace tavrel
