// The portable pieces of the SMTP client: reply lines in any split, the dot rule over blocks,
// the SASL payloads (checked against RFC 2195 and Python's decoders), the queue-file reader.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/codec/base64.h"
#include "docs/smtp/portable/dot_stuffer.h"
#include "docs/smtp/portable/queue_file.h"
#include "docs/smtp/portable/sasl_responses.h"
#include "docs/smtp/portable/smtp_reply.h"
#include "support/peer_lines.h"

namespace tavrel {
namespace {

// Runs the parsers, encoders and readers behind the SMTP client on bytes held in memory; one test
// also starts Python as a second decoder. The stateful pieces get their input in two calls, cut at
// each possible position, so what they carry from one call to the next is tested along with the
// result. Refused input is checked beside accepted input, and the reply reader is used again after
// a refusal to show that it recovers. Str copies by length and not up to a NUL, so a stray zero
// byte in a result shows in the comparison.
std::string Str(const ByteString& s) {
  return std::string(s.Data(), static_cast<size_t>(s.Length()));
}

// The byte after the code decides: a space marks the last line, a hyphen announces more, and a
// bare "354" counts as a last line with empty text. A refused line must leave code 0, continued
// false and no text, so "250_x" does not hand back a half-read 250.
TEST(SMTPReplyLine, CodeContinuationAndTextAreRead) {
  const struct {
    std::string line;
    bool ok;
    int code;
    bool continued;
    std::string text;
  } cases[] = {
      {"250 OK", true, 250, false, "OK"}, {"250-SIZE 100", true, 250, true, "SIZE 100"},
      {"354", true, 354, false, ""},      {"220 ", true, 220, false, ""},
      {"25", false, 0, false, ""},        {"2x0 no", false, 0, false, ""},
      {"250_x", false, 0, false, ""},     {std::string("250 a\0b", 7), false, 0, false, ""},
      {"250 a\rb", false, 0, false, ""},  {"", false, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SMTPReplyLine r;
    EXPECT_EQ(c.ok, ParseSMTPReplyLine(c.line.data(), c.line.size(), &r));
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.continued, r.continued);
    EXPECT_EQ(c.text, std::string(r.text, r.textLength));
  }
}

TEST(SMTPReplyReader, OneLineInAnySplitAndRefusalsReadToTheirEnd) {
  const std::string line = "250-mail.example.org greets you";
  // Splits 0 and line.size() make one of the two pieces empty. An empty piece must neither end the
  // line nor lose the bytes already held.
  for (size_t split = 0; split <= line.size(); ++split) {
    SMTPReplyReader reader;
    EXPECT_EQ(SMTPReplyReader::State::kPartial, reader.Add(line.data(), split, false));
    EXPECT_EQ(SMTPReplyReader::State::kLine,
              reader.Add(line.data() + split, line.size() - split, true));
    EXPECT_EQ(line, Str(reader.Line()));
  }
  SMTPReplyReader reader;
  const std::string big(kMaxSMTPReplyLine, 'x');
  EXPECT_EQ(SMTPReplyReader::State::kPartial, reader.Add(big.data(), big.size(), false));
  // The byte over the limit is not reported at once. The reader stays kPartial and swallows the
  // rest, so the tail of a long line is not taken for the start of the next reply; kTooLong comes
  // with the line's end.
  EXPECT_EQ(SMTPReplyReader::State::kPartial, reader.Add("y", 1, false));
  EXPECT_EQ(SMTPReplyReader::State::kPartial, reader.Add("zzz", 3, false));
  EXPECT_EQ(SMTPReplyReader::State::kTooLong, reader.Add("", 0, true));
  EXPECT_EQ(0, reader.Line().Length());
  EXPECT_EQ(SMTPReplyReader::State::kBadByte, reader.Add("250 a\0b", 7, true));
  EXPECT_EQ(SMTPReplyReader::State::kLine, reader.Add("250 ok", 6, true));
  EXPECT_EQ("250 ok", Str(reader.Line()));
  // The limit is inclusive: exactly kMaxSMTPReplyLine bytes still make a line.
  EXPECT_EQ(SMTPReplyReader::State::kLine, reader.Add(big.data(), big.size(), true));
}

TEST(DotStuffer, LineStartDotsDoubledAcrossBlocksAndUnstuffedBack) {
  // A bare LF starts a new line for the stuffer, a bare CR does not: "\n.\n" becomes "\n..\n"
  // while "\r.\r" stays. Only the first dot of a line is doubled, so "..." grows by one byte.
  const struct {
    std::string data;
    std::string stuffed;
  } cases[] = {
      {".", ".."},
      {".start\r\n.\r\nmid", "..start\r\n..\r\nmid"},
      {"\n.\n", "\n..\n"},
      {"\n.\r\n", "\n..\r\n"},
      {"\r\n.\n", "\r\n..\n"},
      {"\r.\r", "\r.\r"},
      {"\r\n.\r\nMAIL FROM:<x>\r\nRCPT TO:<y>\r\nDATA\r\n",
       "\r\n..\r\nMAIL FROM:<x>\r\nRCPT TO:<y>\r\nDATA\r\n"},
      {"...", "...."},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    // A cut between a line end and its dot, such as "\n" then ".\n", comes out right only if the
    // stuffer remembers how the previous block ended. A new stuffer stands at a line start, hence
    // "." gives "..".
    for (size_t split = 0; split <= c.data.size(); ++split) {
      DotStuffer stuffer;
      std::string out;
      auto write = [&](const char* p, size_t n) {
        out.append(p, n);
        return 0;
      };
      ASSERT_EQ(0, stuffer.Stuff(c.data.data(), split, write));
      ASSERT_EQ(0, stuffer.Stuff(c.data.data() + split, c.data.size() - split, write));
      EXPECT_EQ(c.stuffed, out);
    }
    ByteString back;
    ASSERT_EQ(0, AppendDotUnstuffed(back, c.stuffed.data(), c.stuffed.size()));
    EXPECT_EQ(c.data, Str(back));
    // With the final line after it, the receiver finds the end only there.
    ByteString whole;
    ASSERT_EQ(0, AppendDotStuffed(whole, c.data.data(), c.data.size()));
    const std::string wire = Str(whole) + "\r\n.\r\n";
    // The leading CRLF lets a dot at the very start count as a line of its own. It shifts the
    // terminator to the stuffed size plus 2, which is wire.size() - 3: for "." the wire has 7
    // bytes and the first match must be at 4.
    EXPECT_EQ(wire.size() - 3, ("\r\n" + wire).find("\r\n.\r\n")) << wire;
  }
  DotStuffer failing;
  // A non-zero result of the writer ends the stuffing and comes back unchanged.
  EXPECT_EQ(7, failing.Stuff("a\n.b", 4, [](const char*, size_t) { return 7; }));
}

// Python's base64 reads each payload back to its fields.
TEST(SASLResponses, PayloadsDecodeToTheirFields) {
  ByteString plain, xoauth, xoauthBearer;
  ASSERT_EQ(0, SASLPlainResponse(plain, "admin", "user@example.org", "p\xc3\xa4ss word"));
  ASSERT_EQ(0, SASLXOAuth2Response(xoauth, "user@example.org", "ya29.token"));
  // A token that already begins with "Bearer " must not get the word a second time; the decoded
  // line below shows it once.
  ASSERT_EQ(0, SASLXOAuth2Response(xoauthBearer, "u", "Bearer abc"));
  test::PeerDir dir(test::CurrentTestName());
  // validate=True makes Python refuse characters outside the base64 alphabet instead of skipping
  // them, and repr keeps NUL and 0x01 bytes visible on a single output line.
  const std::string script =
      "import base64,sys\n"
      "for a in sys.argv[1:]: print(repr(base64.b64decode(a, validate=True)))\n";
  { std::ofstream(dir.Host("decode.py"), std::ios::binary) << script; }
  const auto lines =
      test::PeerLines(dir, "/usr/bin/python3 " + dir.Unix("decode.py") + " " + Str(plain) + " " +
                               Str(xoauth) + " " + Str(xoauthBearer));
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("b'admin\\x00user@example.org\\x00p\\xc3\\xa4ss word'", lines[0]);
  EXPECT_EQ("b'user=user@example.org\\x01auth=Bearer ya29.token\\x01\\x01'", lines[1]);
  EXPECT_EQ("b'user=u\\x01auth=Bearer abc\\x01\\x01'", lines[2]);
}

TEST(SASLResponses, CramMD5MatchesTheRFC2195Example) {
  ByteString challenge;
  const char raw[] = "<1896.697170952@postoffice.reston.mci.net>";
  // sizeof counts the literal's closing NUL, so one is taken off; the digest would differ with
  // that byte in the challenge.
  ASSERT_EQ(0, Base64Encode(challenge, raw, sizeof raw - 1, false, 0, false));
  ByteString response;
  ASSERT_EQ(0, CramMD5Response(response, "tim", "tanstaaftanstaaf", challenge.CStr(),
                               challenge.Length()));
  ByteString decoded;
  decoded.AssignString(response);
  ASSERT_EQ(0, Base64Decode(decoded, false, true, false));
  EXPECT_EQ("tim b913a602c7eda7a495b4e6e7334d3890", Str(decoded));
  EXPECT_EQ(-1, CramMD5Response(response, "tim", "x", "*not base64*", 12));
}

std::string QueueFile(const std::string& envelope, const std::string& data) {
  return envelope + data + "\r\n.\r\n";
}

TEST(QueueEnvelopeReader, EnvelopeLinesUpToDataInAnySplit) {
  const std::string file = QueueFile(
      "MAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.org>\r\nRCPT TO:<b@example.org> "
      "NOTIFY=NEVER\r\nDATA\r\n",
      "Subject: x\r\n\r\nbody");
  for (size_t split = 0; split <= file.size(); ++split) {
    QueueEnvelopeReader reader;
    reader.Add(file.data(), split);
    // For splits beyond the DATA line the first call already reaches kDone. The message bytes that
    // follow must then change neither the state, the offset nor the lines.
    reader.Add(file.data() + split, file.size() - split);
    ASSERT_EQ(QueueEnvelopeReader::State::kDone, reader.state()) << split;
    EXPECT_EQ(file.find("Subject"), reader.DataOffset());
    ASSERT_EQ(3u, reader.Lines().size());
    EXPECT_EQ("RCPT TO:<b@example.org> NOTIFY=NEVER", Str(reader.Lines()[2]));
  }
  EXPECT_TRUE(QueueDataEndsWithFinalLine(file.data(), file.size()));
}

TEST(QueueEnvelopeReader, FilesTheWriterDidNotMakeAreInvalid) {
  // In turn: no MAIL line first, a foreign command, no envelope at all, a bare LF, a bare CR, no
  // DATA line, and DATA in lower case.
  const char* cases[] = {
      "RCPT TO:<a@example.org>\r\nDATA\r\n",
      "MAIL FROM:<s>\r\nQUIT\r\nDATA\r\n",
      "DATA\r\n",
      "MAIL FROM:<s>\r\nRCPT TO:<a>\nDATA\r\n",
      "MAIL FROM:<s>\rRCPT TO:<a>\r\nDATA\r\n",
      "MAIL FROM:<s>\r\nRCPT TO:<a>\r\n",
      "MAIL FROM:<s>\r\ndata\r\n",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    QueueEnvelopeReader reader;
    reader.Add(c, std::strlen(c));
    // Finish is needed for the file without DATA: each of its lines is valid, and only the end of
    // the input shows that the envelope is incomplete.
    EXPECT_EQ(QueueEnvelopeReader::State::kInvalid, reader.Finish());
  }
  const std::string nul("MAIL FROM:<s\0>\r\nDATA\r\n", 22);
  QueueEnvelopeReader reader;
  EXPECT_EQ(QueueEnvelopeReader::State::kInvalid, reader.Add(nul.data(), nul.size()));
  QueueEnvelopeReader longLine;
  // No line end ever comes here, so the reader has to refuse on length alone and not go on
  // collecting.
  const std::string huge = "MAIL FROM:<" + std::string(kMaxQueueEnvelopeLine, 'x');
  EXPECT_EQ(QueueEnvelopeReader::State::kInvalid, longLine.Add(huge.data(), huge.size()));
  // The final line needs all five bytes, CRLF, dot, CRLF: a bare LF after the dot does not do, nor
  // does a dot line without the CRLF before it.
  EXPECT_FALSE(QueueDataEndsWithFinalLine("x\r\n.\n", 5));
  EXPECT_FALSE(QueueDataEndsWithFinalLine(".\r\n", 3));
}

}  // namespace
}  // namespace tavrel
