/*
 * Builds whole mail messages from HTML and checks them by having two independent mail readers
 * parse the result. A test imports HTML into an HTMLMessage, which may also hold attachments.
 * Build then turns it into body parts, and Text joins the headers and body as a receiver would see
 * them. Tree reduces that text to one tab-separated row for each part, and Line writes the
 * expected row. ImportHTML has to run before Build, and Build before Text, because each works on
 * what the one before left in the shared objects.
 */
#include "docs/smtp/portable/html_body.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/file_names.h"
#include "docs/smtp/portable/smtp_peer_support.h"
#include "support/hex_text.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

// Owns the objects that HTMLBodyParts ties together for one build. A test fills html, headers and
// composition first, then reads content, error and tempFile after Build. The same instance can
// build several messages in a row if the test clears what the last one left.
struct HTMLMessage {
  HTMLImport html;
  MessageComposition composition;
  MessageHeaders headers;
  MessageContent content;
  MIMECodec alternative;
  MIMECodec related;
  int32_t charsetMode = 0;
  TextString error;
  ByteString tempFile;

  // Returns the result code of BuildHTMLBody, 0 for success. With skipEmptyPlaintextPart at 1, a
  // message whose plain text is empty gets no text/plain part.
  int Build(uint8_t skipEmptyPlaintextPart = 0) {
    HTMLBodyParts parts{html,        composition, headers,
                        content,     alternative, related,
                        charsetMode, 0,           skipEmptyPlaintextPart,
                        error};
    return BuildHTMLBody(parts, tempFile, true);
  }
  // Rebuilds the message in sending order: the header block, the preamble, the text in memory,
  // then the body file if there is one. It is called after a successful Build, as it reads what
  // Build put into content and headers.
  std::string Text() {
    EXPECT_EQ(0, headers.BuildMessageHeaders(true));
    std::string data(content.BodyPreamble.CStr());
    data.append(content.MessageText.Data(), static_cast<size_t>(content.MessageText.Length()));
    if (!content.MessageFileName.IsEmpty())
      data += test::ReadWholeFile(content.MessageFileName.CStr());
    ByteString plain;
    // The body is stored with its line-start dots doubled for SMTP, so they are undone here,
    // before a reader compares the decoded bytes with the input.
    EXPECT_EQ(0, RemoveLineStartDots(plain, data.data(), static_cast<int32_t>(data.size())));
    return std::string(headers.HeaderBlock().CStr())
        .append(plain.Data(), static_cast<size_t>(plain.Length()));
  }
};

// The part lines both readers give, checked to agree.
std::vector<std::string> Tree(const std::string& text) {
  const auto python = test::ReadBlocksWithPeer({text}, "tree");
  const auto gmime = test::ReadTreesWithGMime({text});
  EXPECT_EQ(1u, python.size());
  EXPECT_EQ(1u, gmime.size());
  // The rows below index the first answer of both readers, so a missing answer ends here with an
  // empty list, which the callers' size checks then report.
  if (python.size() != 1 || gmime.size() != 1) return {};
  const auto lines = test::PeerLinesStarting(python[0], "T ");
  EXPECT_EQ(lines, test::PeerLinesStarting(gmime[0], "T ")) << text;
  EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(python[0], "D "));
  return lines;
}

// Makes the expected row of a leaf part: head has the depth, type, name parameter, file name,
// disposition and encoding, parted by tabs, and the decoded bytes follow in hex. A multipart row
// has "-" in place of the bytes.
std::string Line(const char* head, const std::string& bytes) {
  return std::string(head).append(test::HexText(bytes));
}

TEST(HTMLBody, ImagesAndStyleSheetsBecomeRelatedParts) {
  const std::string dir = test::MakeTempDir("html-body");
  const std::string image = dir + "/pic.gif";
  // A LINK reference that starts with "/" names no local file: the style sheet is named
  // relative to the working folder.
  const std::string css = "html-body-test.css";
  ASSERT_EQ(0, WriteBytesToFile(image.c_str(), "GIF89a-bytes", 12));
  ASSERT_EQ(0, WriteBytesToFile(css.c_str(), "p{}", 3));
  HTMLMessage m;
  ASSERT_EQ(0, m.headers.SetCharset("utf-8"));
  ASSERT_EQ(0, m.headers.From.AssignCStr("s@example.org"));
  // Without this switch the data: URI would stay in the HTML, and the image count checked below
  // would be 1 instead of 2.
  m.html.ConvertImgData2CID = 1;
  const std::string source =
      std::string("<html><head><link rel=\"stylesheet\" href=\"")
          .append(css)
          .append("\"></head><body><p>Hi &amp; bye</p><img src=\"")
          .append(image)
          .append("\"><img src=\"data:image/png;base64,YWJj\"></body></html>");
  ASSERT_EQ(0, m.html.ImportHTML(source.c_str(), 0));
  // The count covers pic.gif and the data: URI. The style sheet is a linked file and is not
  // counted here.
  ASSERT_EQ(2, m.html.ImageCount());
  ASSERT_EQ(0, m.Build()) << m.error.CStr();
  const auto parts = Tree(m.Text());
  // The seven rows are related, alternative, plain text, HTML, two images and the style sheet.
  ASSERT_EQ(7u, parts.size()) << ::testing::PrintToString(parts);
  EXPECT_EQ("0\tmultipart/related\t\t\t\t\t-", parts[0]);
  EXPECT_EQ("1\tmultipart/alternative\t\t\t\t\t-", parts[1]);
  // The paragraph start gives two line breaks in the plain text, and the entity is decoded to a
  // bare ampersand.
  EXPECT_EQ(Line("2\ttext/plain\t\t\t\tquoted-printable\t", "\r\n\r\nHi & bye"), parts[2]);
  // Only the start of the row is compared, since the rewritten HTML holds content ids made from
  // the temporary folder's name.
  EXPECT_EQ(0u, parts[3].find("2\ttext/html\t\t\t\tquoted-printable\t"));
  EXPECT_EQ(Line("1\timage/gif\tpic.gif\tpic.gif\tinline\tbase64\t", "GIF89a-bytes"), parts[4]);
  // YWJj is base64 for "abc". An image from a data: URI has no file name, so both name columns are
  // empty.
  EXPECT_EQ(Line("1\timage/png\t\t\tinline\tbase64\t", "abc"), parts[5]);
  EXPECT_EQ(0u, parts[6].find("1\ttext/css\t")) << parts[6];
  EXPECT_EQ(test::HexText("p{}"), parts[6].substr(parts[6].rfind('\t') + 1));
  // The style sheet was written to the working folder, outside the temporary one, and would
  // otherwise stay there after the run.
  std::filesystem::remove(css);
}

// An empty bold element yields no plain text, so with the flag set just the HTML part is left and
// neither multipart wrapper is needed.
TEST(HTMLBody, SkipEmptyPlaintextPartSendsTheHTMLAlone) {
  HTMLMessage m;
  ASSERT_EQ(0, m.html.ImportHTML("<b></b>", 0));
  ASSERT_EQ(0, m.Build(1)) << m.error.CStr();
  const auto parts = Tree(m.Text());
  // One related part without MultipartAlways: the HTML is the whole body.
  ASSERT_EQ(1u, parts.size());
  EXPECT_EQ(Line("0\ttext/html\t\t\t\tquoted-printable\t", "<b></b>"), parts[0]);
}

// An attachment adds a multipart/mixed level on the outside, so the body parts move one level down
// while the attachment sits at depth 1.
TEST(HTMLBody, AttachmentsWrapTheRelatedBody) {
  HTMLMessage m;
  m.composition.ResetComposition(0);
  ASSERT_EQ(0, m.html.ImportHTML("<p>x</p>", 0));
  ASSERT_EQ(0, m.composition.AddAttachment(""));
  // The data holds a zero byte, so the length 5 is passed explicitly; the row below shows that the
  // zero byte survives.
  ASSERT_EQ(0, m.composition.SetAttachmentData(0, "data\0", 5, "d.bin"));
  ASSERT_EQ(0, m.Build()) << m.error.CStr();
  const auto parts = Tree(m.Text());
  // Without images the related body is its one part, the alternative.
  ASSERT_EQ(5u, parts.size()) << ::testing::PrintToString(parts);
  EXPECT_EQ("0\tmultipart/mixed\t\t\t\t\t-", parts[0]);
  EXPECT_EQ("1\tmultipart/alternative\t\t\t\t\t-", parts[1]);
  EXPECT_EQ(Line("2\ttext/html\t\t\t\tquoted-printable\t", "<p>x</p>"), parts[3]);
  EXPECT_EQ(Line("1\tapplication/octet-stream\td.bin\td.bin\tattachment\tbase64\t",
                 std::string("data\0", 5)),
            parts[4]);
}

// With UseTempFile on, an HTML message with attachments goes into the composer's "fml" file,
// sent after the message text; the whole reads back as the in-memory build does.
TEST(HTMLBody, UseTempFileWritesTheMixedBodyToAFile) {
  std::vector<std::vector<std::string>> trees;
  // The in-memory build runs first, so trees[0] is the plain result and trees[1] the one read back
  // from the file.
  for (uint8_t useTempFile : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(useTempFile));
    HTMLMessage m;
    m.composition.ResetComposition(useTempFile);
    m.html.ConvertImgData2CID = 1;
    ASSERT_EQ(0, m.html.ImportHTML("<p>x</p><img src=\"data:image/gif;base64,R0lGODlh\">", 0));
    ASSERT_EQ(0, m.composition.AddAttachment(""));
    ASSERT_EQ(0, m.composition.SetAttachmentData(0, "data\0", 5, "d.bin"));
    ASSERT_EQ(0, m.Build()) << m.error.CStr();
    EXPECT_EQ(useTempFile ? 0 : 1, m.content.MessageFileName.IsEmpty() ? 1 : 0);
    if (useTempFile) {
      EXPECT_STREQ(m.tempFile.CStr(), m.content.MessageFileName.CStr());
      const std::string name = std::filesystem::path(m.tempFile.CStr()).filename().string();
      EXPECT_EQ(0u, name.find("fml")) << name;
    }
    trees.push_back(Tree(m.Text()));
    // The file can go only after Text has read it, because part of the message exists nowhere
    // else.
    if (useTempFile) DeleteFileNamed(m.tempFile.CStr(), 0);
  }
  // The rows are mixed, related, alternative, plain text, HTML, image and attachment, which puts
  // the image at index 5 and depth 2.
  ASSERT_EQ(7u, trees[0].size()) << ::testing::PrintToString(trees[0]);
  EXPECT_EQ("0\tmultipart/mixed\t\t\t\t\t-", trees[0][0]);
  EXPECT_EQ(Line("2\timage/gif\t\t\tinline\tbase64\t", "GIF89a"), trees[0][5]);
  EXPECT_EQ(trees[0], trees[1]);
}

TEST(HTMLBody, NamedFilesMustBeRegularFiles) {
  const std::string dir = test::MakeTempDir("html-body-dir");
  HTMLMessage m;
  const std::string source = std::string("<img src=\"").append(dir).append("/sub.png\">");
  ASSERT_EQ(0, m.html.ImportHTML(source.c_str(), 0));
  // The folder is created after the import has accepted the name, so the refusal comes from Build,
  // where the file is looked at.
  std::filesystem::create_directory(dir + "/sub.png");
  EXPECT_EQ(283, m.Build());
  EXPECT_EQ(0u, std::string(m.error.CStr()).find("Not a regular file: "));
  HTMLMessage missing;
  ASSERT_EQ(0, missing.html.ImportHTML("<img src=\"no-such-file.png\">", 0));
  EXPECT_EQ(283, missing.Build());
  EXPECT_EQ(0u, std::string(missing.error.CStr()).find("File not found: ")) << missing.error.CStr();
}

// Lets one expected error text match on systems that write paths with either separator.
std::string ForwardSlashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// Every file the HTML names gives its sound result at once: what is no regular file 283 with
// "Not a regular file: ", a missing one "File not found: ", one too large for the message in
// memory 200; the same objects then build the next message undisturbed.
TEST(HTMLBody, NamedFilesGiveTheirResultWithinADeadline) {
  const std::string dir = test::MakeTempDir("html-body-rows");
  const std::string sparse = dir + "/large.gif";
  ASSERT_EQ(0, WriteBytesToFile(sparse.c_str(), "", 0));
  // Three GiB is 3221225472 bytes, above the limit of 2147483647 even before base64 lengthens it.
  // The unsigned 64-bit literal keeps the shift from overflowing an int.
  std::filesystem::resize_file(sparse, 3ull << 30);
  const std::string good = dir + "/good.gif";
  ASSERT_EQ(0, WriteBytesToFile(good.c_str(), "GIF89a", 6));
  std::filesystem::create_directory(dir + "/folder.gif");
  const struct {
    std::string file;
    int code;
    std::string error;
  } rows[] = {
      {dir + "/folder.gif", 283, "Not a regular file: " + dir + "/folder.gif"},
#ifndef _WIN32
      {dir + "/pipe.gif", 283, "Not a regular file: " + dir + "/pipe.gif"},
      {"/dev/zero", 283, "Not a regular file: /dev/zero"},
#endif
      {dir + "/none.gif", 283, "File not found: " + dir + "/none.gif"},
      {sparse, 200,
       "The size of the encoded string is larger than the maximum value (0x7FFFFFFF)."},
  };
#ifndef _WIN32
  // Opening a pipe for reading blocks while it has no writer, and /dev/zero has no end, so a build
  // that simply read these names would hang.
  ASSERT_EQ(0, ::mkfifo((dir + "/pipe.gif").c_str(), 0600));
#endif
  // One object serves every row, so anything a failed build leaves behind would show in the good
  // message that follows it.
  HTMLMessage m;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string source = "<p>x</p><img src=\"" + row.file + "\">";
    ASSERT_EQ(0, m.html.ImportHTML(source.c_str(), 0));
    ASSERT_EQ(1, m.html.ImageCount());
    m.error.Clear();
    // The explicit launch policy starts a thread at once. A deferred task would make wait_for
    // answer "deferred" instead of "ready".
    auto built = std::async(std::launch::async, [&] { return m.Build(); });
    ASSERT_EQ(std::future_status::ready, built.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(row.code, built.get());
    // The full name has the system's separators; a folder's may end with one.
    EXPECT_EQ(0u, ForwardSlashes(m.error.CStr()).find(ForwardSlashes(row.error))) << m.error.CStr();
    EXPECT_TRUE(m.content.MessageText.IsEmpty());
    // The next message from the same objects.
    const std::string next = "<p>y</p><img src=\"" + good + "\">";
    ASSERT_EQ(0, m.html.ImportHTML(next.c_str(), 0));
    m.error.Clear();
    ASSERT_EQ(0, m.Build()) << m.error.CStr();
    const auto parts = Tree(m.Text());
    ASSERT_EQ(5u, parts.size());
    EXPECT_EQ(Line("1\timage/gif\tgood.gif\tgood.gif\tinline\tbase64\t", "GIF89a"), parts[4]);
    // The next row expects MessageText to be empty after its failed build, so this message's text
    // and extra headers must not carry over.
    m.content.MessageText.Clear();
    m.headers.OtherHeaders.Clear();
  }
  std::filesystem::remove(sparse);
}

TEST(HTMLBody, JapaneseModeSendsEveryTextPartInISO2022JP) {
  // The escape ESC $ B selects the two-byte Japanese set, the bytes 0x24 0x22 are one hiragana
  // letter, and ESC ( B returns to ASCII. The source gives the same letter in Shift_JIS as 0x82
  // 0xA0.
  const std::string iso = "\x1b$B$\"\x1b(B";
  for (uint8_t skip : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(skip));
    HTMLMessage m;
    m.charsetMode = 1;
    ASSERT_EQ(0, m.html.ImportHTML(skip ? "<b>\x82\xa0</b>" : "<p>\x82\xa0</p>", 0));
    // The letter also lands in the plain text, so it is emptied by hand to make the skip flag take
    // effect.
    if (skip) m.html.PlainText.Clear();
    ASSERT_EQ(0, m.Build(skip)) << m.error.CStr();
    // The mode is set to 1 before the build and is back at 0 after it.
    EXPECT_EQ(0, m.charsetMode);
    const auto parts = Tree(m.Text());
    const std::string html =
        std::string(skip ? "<b>" : "<p>").append(iso).append(skip ? "</b>" : "</p>");
    // The HTML is the last part whether or not a plain part precedes it. With no rows the string
    // is empty, rfind gives npos, and adding 1 wraps to 0, which substr accepts.
    const std::string last = parts.empty() ? "" : parts.back();
    EXPECT_EQ(test::HexText(html), last.substr(last.rfind('\t') + 1));
    EXPECT_NE(std::string::npos, last.find("text/html")) << last;
  }
}

}  // namespace
}  // namespace tavrel
