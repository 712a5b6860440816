/*
 * Composes messages from a body text and attachments, then checks the stored fields and what
 * independent mail readers make of the result. A test fills a Message, usually through Prepare,
 * and adds its body and attachments. Compose writes the outcome into headers and content, or into
 * a temporary file, and Text joins these into the message a receiver gets. Composition happens
 * once: the Composed flag then keeps later calls from building the body again.
 */
#include "docs/smtp/portable/message_composition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data_stream.h"
#include "core/file_names.h"
#include "docs/smtp/portable/smtp_peer_support.h"
#include "support/hex_text.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// Groups the inputs and outputs of ComposeMessage so that they live equally long. The composition
// keeps its state between calls, so each message in these tests uses a new instance.
struct Message {
  MessageHeaders headers;
  MessageContent content;
  MessageComposition composition;
  int32_t charsetMode = 0;
  ByteString tempFile;
  TextString error;

  // Returns the result code, 0 for success; on failure the explanation is in error.
  int Compose(const char* firstPartHeaders = nullptr) {
    return composition.ComposeMessage(headers, content, charsetMode, 0, tempFile, firstPartHeaders,
                                      error);
  }
  // The header block and the message data as a reader gets them, dots unstuffed.
  std::string Text() {
    // The header block is read below, so it has to be built first. The text in memory comes before
    // the file, which holds the rest of the body when UseTempFile is on.
    EXPECT_EQ(0, headers.BuildMessageHeaders(true));
    std::string data(content.MessageText.Data(), static_cast<size_t>(content.MessageText.Length()));
    if (!content.MessageFileName.IsEmpty())
      data += test::ReadWholeFile(content.MessageFileName.CStr());
    ByteString plain;
    EXPECT_EQ(0, RemoveLineStartDots(plain, data.data(), static_cast<int32_t>(data.size())));
    return std::string(headers.HeaderBlock().CStr()) +
           std::string(plain.Data(), static_cast<size_t>(plain.Length()));
  }
};

// The ASSERT macros need a function returning void. A fatal failure leaves just this function, and
// the calling test goes on with a partly filled message.
void Prepare(Message& m) {
  ASSERT_EQ(0, m.headers.Recipients.ParseAddresses("to@example.org", 0));
  ASSERT_EQ(0, m.headers.From.AssignCStr("from@example.org"));
  ASSERT_EQ(0, m.headers.Subject.AssignCStr("Report"));
  ASSERT_EQ(0, m.headers.SetCharset("utf-8"));
  m.composition.ResetComposition(0);
}

// Without attachments the body is stored directly as the message text, with its leading dot
// doubled for SMTP, and no extra headers are added.
TEST(MessageComposition, BodyAloneIsTheMessageText) {
  Message m;
  Prepare(m);
  ASSERT_EQ(0, m.composition.SetBodyText(".dot first\r\nline two", 0));
  ASSERT_EQ(0, m.Compose());
  EXPECT_STREQ("..dot first\r\nline two", m.content.MessageText.CStr());
  EXPECT_TRUE(m.headers.OtherHeaders.IsEmpty());
  EXPECT_EQ(1, m.composition.Composed);
  // Composed: a second build changes nothing, and the body is held.
  ASSERT_EQ(0, m.composition.SetBodyText("", 0));
  // Once composed, a new body is refused with 166, while the empty text above is accepted.
  EXPECT_EQ(166, m.composition.SetBodyText("new", 0));
  // The text is replaced behind the composer's back; if the second Compose built the body again,
  // "other" would be lost. The length -1 takes the string up to its end.
  ASSERT_EQ(0, m.content.SetMessageText("other", -1));
  ASSERT_EQ(0, m.Compose());
  EXPECT_STREQ("other", m.content.MessageText.CStr());
}

// Builds the same message in memory and through a file, and expects the same parts from both.
TEST(MessageComposition, AttachmentsReadBackAsTheSameParts) {
  static const char kPdf[] = "%PDF-1.4\r\n\0\x01\xff binary\r\n.\r\n";
  // Taking the size from the array keeps the zero byte inside the data, at which a C string would
  // end, and drops the terminator.
  const std::string pdf(kPdf, sizeof kPdf - 1);
  for (uint8_t useTempFile : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(useTempFile));
    Message m;
    Prepare(m);
    m.composition.UseTempFile = useTempFile;
    ASSERT_EQ(0, m.composition.SetHeadersText("X-Host: given"));
    ASSERT_EQ(0, m.composition.SetBodyText("Hello,\r\n.\r\nthe report.\r\n", 0));
    ASSERT_EQ(0, m.composition.AddAttachment(""));
    ASSERT_EQ(0, m.composition.SetAttachmentData(0, pdf.data(), static_cast<int32_t>(pdf.size()),
                                                 "report.pdf"));
    ASSERT_EQ(0, m.composition.AddAttachment(""));
    // The name and the data both hold a two-byte UTF-8 letter, so five bytes stand for four
    // characters.
    ASSERT_EQ(0, m.composition.SetAttachmentData(1, "caf\xC3\xA9", 5, "caf\xC3\xA9.txt"));
    ASSERT_EQ(0, m.composition.SetAttachmentType(1, "text/plain"));
    ASSERT_EQ(0, m.Compose()) << m.error.CStr();
    EXPECT_EQ(useTempFile ? 0 : 1, m.content.MessageFileName.IsEmpty() ? 1 : 0);
    const std::string text = m.Text();
    const auto answers = test::ReadBlocksWithPeer({text}, "tree");
    ASSERT_EQ(1u, answers.size());
    const auto parts = test::PeerLinesStarting(answers[0], "T ");
    // The four rows are the mixed container, the body and the two attachments, in the order they
    // were added.
    ASSERT_EQ(4u, parts.size()) << text;
    EXPECT_EQ("0\tmultipart/mixed\t\t\t\t\t-", parts[0]);
    EXPECT_EQ(std::string("1\ttext/plain\t\t\t\tquoted-printable\t")
                  .append(test::HexText("Hello,\r\n.\r\nthe report.\r\n")),
              parts[1]);
    EXPECT_EQ(std::string("1\tapplication/pdf\treport.pdf\treport.pdf\tattachment\tbase64\t")
                  .append(test::HexText(pdf)),
              parts[2]);
    // The row is checked at its start and end, so the transfer encoding chosen for the text
    // attachment is left open.
    EXPECT_EQ(0u, parts[3].find("1\ttext/plain\tcaf\xC3\xA9.txt\tcaf\xC3\xA9.txt\tattachment\t"))
        << parts[3];
    EXPECT_EQ(test::HexText("caf\xC3\xA9"), parts[3].substr(parts[3].rfind('\t') + 1));
    EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(answers[0], "D "));
    const auto gmime = test::ReadTreesWithGMime({text});
    ASSERT_EQ(1u, gmime.size());
    EXPECT_EQ(parts, test::PeerLinesStarting(gmime[0], "T "));
    // Headers given by the host come first, ahead of those the composer adds for the multipart
    // body.
    EXPECT_TRUE(m.headers.OtherHeaders.StartsWith("X-Host: given\r\n"));
    if (useTempFile) DeleteFileNamed(m.tempFile.CStr(), 0);
  }
}

// Each body encoding with data, stream and file attachments, type and encoding overrides and a
// non-ASCII name: Python's email and GMime read the same tree, and every part's decoded bytes are
// its input.
TEST(MessageComposition, EveryEncodingAndSourceReadsBackInBothReaders) {
  const std::string dir = test::MakeTempDir("composition-rows");
  const std::string file = dir + "/r\xC3\xA9sum\xC3\xA9.txt";
  ASSERT_EQ(0, WriteBytesToFile(file.c_str(), "caf\xC3\xA9\r\n.\r\nline", 14));
  const std::string body = "Hello\r\n.dot\r\n\r\nend";
  // The explicit length 11 is needed because the bytes begin with a zero: two control bytes, six
  // letters, 0xFF and a line break.
  const std::string streamBytes("\x00\x01stream\xff\r\n", 11);
  const std::string data = "{\"a\": 1}";
  const char* kEncodings[] = {"7bit", "quoted-printable", "base64", "8bit", "binary"};
  std::vector<std::string> messages;
  // The composition is handed a plain pointer, so this list owns the streams. Each object stays at
  // its address when the list grows, and outlives the message that reads it.
  std::vector<std::unique_ptr<MemoryDataStream>> streams;
  // The number is both the encoding setting and the index of its expected name, so 0 stands for
  // 7bit and 4 for binary.
  for (int32_t encoding = 0; encoding < 5; ++encoding) {
    SCOPED_TRACE(encoding);
    Message m;
    Prepare(m);
    m.composition.MessageTextEncoding = encoding;
    // The body is plain ASCII with short lines, one of them starting with a dot, so that even 7bit
    // can carry it unchanged.
    ASSERT_EQ(0, m.composition.SetBodyText(body.c_str(), 0));
    ASSERT_EQ(0, m.composition.AddAttachment(""));
    ASSERT_EQ(0, m.composition.SetAttachmentData(0, data.data(), static_cast<int32_t>(data.size()),
                                                 "d.json"));
    ASSERT_EQ(0, m.composition.SetAttachmentType(0, "application/x-thing"));
    streams.push_back(std::make_unique<MemoryDataStream>(streamBytes.data(),
                                                         static_cast<int32_t>(streamBytes.size())));
    // An attachment is added before its stream is set, since the index must refer to an existing
    // entry: this one is 1, after the data attachment at 0.
    ASSERT_EQ(0, m.composition.AddAttachment("s.bin"));
    m.composition.SetAttachmentStream(1, streams.back().get());
    ASSERT_EQ(0, m.composition.AddAttachment(file.c_str()));
    // The encoding is given as a number in text form. "2" is base64 in the list above, and it
    // appears as such in the last row.
    ASSERT_EQ(0, m.composition.SetAttachmentEncoding(2, "2"));
    ASSERT_EQ(0, m.Compose()) << m.error.CStr();
    // The text is kept so that both readers can run once over all five messages after the loop.
    messages.push_back(m.Text());
  }
  const auto python = test::ReadBlocksWithPeer(messages, "tree");
  const auto gmime = test::ReadTreesWithGMime(messages);
  ASSERT_EQ(messages.size(), python.size());
  ASSERT_EQ(messages.size(), gmime.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i]);
    const auto parts = test::PeerLinesStarting(python[i], "T ");
    EXPECT_EQ(parts, test::PeerLinesStarting(gmime[i], "T "));
    EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(python[i], "D "));
    // The rows are the mixed container, the body, and the data, stream and file attachments.
    ASSERT_EQ(5u, parts.size());
    EXPECT_EQ("0\tmultipart/mixed\t\t\t\t\t-", parts[0]);
    EXPECT_EQ(std::string("1\ttext/plain\t\t\t\t")
                  .append(kEncodings[i])
                  .append("\t")
                  .append(test::HexText(body)),
              parts[1]);
    EXPECT_EQ(0u, parts[2].find("1\tapplication/x-thing\td.json\td.json\tattachment\t"))
        << parts[2];
    EXPECT_EQ(test::HexText(data), parts[2].substr(parts[2].rfind('\t') + 1));
    // A stream part has no disposition; a file attachment without a name of its own has no name
    // parameter, only its file name.
    EXPECT_EQ(std::string("1\tapplication/octet-stream\ts.bin\ts.bin\t\tbase64\t")
                  .append(test::HexText(streamBytes)),
              parts[3]);
    EXPECT_EQ(std::string("1\ttext/plain\t\tr\xC3\xA9sum\xC3\xA9.txt\tattachment\tbase64\t")
                  .append(test::HexText("caf\xC3\xA9\r\n.\r\nline")),
              parts[4]);
  }
}

// The first half gives a.txt on disk the name b.txt, which has to appear as both the name
// parameter and the file name. The second half composes with a file that does not exist.
TEST(MessageComposition, OverrideFilenameAndMissingFiles) {
  Message m;
  Prepare(m);
  const std::string dir = test::MakeTempDir("composition-files");
  const std::string file = dir + "/a.txt";
  ASSERT_EQ(0, WriteBytesToFile(file.c_str(), "file bytes", 10));
  ASSERT_EQ(0, m.composition.AddAttachment(file.c_str()));
  ASSERT_EQ(0, m.composition.SetAttachmentName(0, "b.txt"));
  m.composition.OverrideFilename = 1;
  ASSERT_EQ(0, m.Compose()) << m.error.CStr();
  const auto answers = test::ReadBlocksWithPeer({m.Text()}, "tree");
  const auto parts = test::PeerLinesStarting(answers.at(0), "T ");
  ASSERT_EQ(3u, parts.size());
  // The first 35 characters end right after "attachment", so the encoding and the data are not
  // compared here.
  EXPECT_EQ("1\ttext/plain\tb.txt\tb.txt\tattachment", parts[2].substr(0, 35));

  Message missing;
  Prepare(missing);
  ASSERT_EQ(0, missing.composition.AddAttachment((dir + "/none.txt").c_str()));
  EXPECT_EQ(283, missing.Compose());
  // A failed composition leaves the flag at 0, so the message does not count as composed.
  EXPECT_EQ(0, missing.composition.Composed);
  EXPECT_NE(std::string::npos, std::string(missing.error.CStr()).find("File not found: "));
  EXPECT_EQ(0, missing.charsetMode);
}

// With UseTempFile on and a folder that does not exist, the file cannot be created. The call
// returns 170 with its own text, and no file name may be left in content, since sending would then
// look for that file.
TEST(MessageComposition, TempFileFailureIsReported) {
  Message m;
  Prepare(m);
  m.composition.UseTempFile = 1;
  ASSERT_EQ(0, m.composition.TempFilePath.AssignCStr("/no/such/folder/at/all"));
  ASSERT_EQ(0, m.composition.AddAttachment(""));
  ASSERT_EQ(0, m.composition.SetAttachmentData(0, "x", 1, "x.bin"));
  m.charsetMode = 0;
  EXPECT_EQ(170, m.Compose());
  EXPECT_STREQ("Can't create temp file.", m.error.CStr());
  EXPECT_TRUE(m.content.MessageFileName.IsEmpty());
}

}  // namespace
}  // namespace tavrel
