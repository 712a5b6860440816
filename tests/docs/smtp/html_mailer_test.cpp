/*
 * Builds messages from HTML with HTMLMailer and checks them as a receiving program would see them.
 * Most tests set up the fields, HTML and attachments, call BuildRawMessage, and let RawMessage
 * join the pieces into one text. Two outside readers then list the parts of that text, and the two
 * lists must be equal, so a mistake that one reader forgives still shows. The order is fixed: the
 * inputs go in first, the build follows, and the headers and body are read only after it. The
 * remaining tests cover defaults, config keys, import errors and builds that run out of memory.
 */
#include "docs/smtp/html_mailer.h"

#include "core/codec/base64.h"
#include "core/file_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "docs/smtp/mailer_test_support.h"
#include "docs/smtp/portable/boundary_text.h"
#include "docs/smtp/portable/smtp_peer_support.h"
#include "platform/codepage.h"
#include "platform/heap.h"
#include "support/hex_text.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::ErrorRecorder;
using test::Set;

// The values come from construction alone, as no reset is called before they are checked. The
// import engine reports to the mailer through its XMLParseEvents base; the cast makes the
// comparison use the address of that base part, which can differ from the address of the whole
// object.
TEST(HTMLMailer, ResetSetsTheEngineUpForHTML) {
  HTMLMailer mailer;
  EXPECT_EQ(0, mailer.UseTempFile);
  EXPECT_EQ(1, mailer.ParseHTML);
  EXPECT_EQ(0, mailer.ConvertImgData2CID);
  EXPECT_FALSE(mailer.ImportEngine.StrictXML);
  EXPECT_FALSE(mailer.ImportEngine.BuildDOM);
  EXPECT_FALSE(mailer.ImportEngine.ValidateLessThanSign);
  EXPECT_TRUE(mailer.ImportEngine.HTMLComments);
  EXPECT_EQ(static_cast<XMLParseEvents*>(&mailer), mailer.ImportEngine.Events);
  // ResetMailer answers 1 on success, unlike the setters here, which answer 0.
  EXPECT_EQ(1, mailer.ResetMailer());
}

TEST(HTMLMailer, ConfigKeys) {
  HTMLMailer mailer;
  // Each row is key, answer before, setting text, answer after, compared letter for letter.
  // OverrideFilename answers in capitals while the other switches answer True or False, and a
  // setting of 1 reads back as True. The tag list is trimmed and loses its empty entries: " script
  // ,,style " becomes "script,style".
  const test::ConfigRow rows[] = {
      {"ConvertImgData2CID", "False", "ConvertImgData2CID=True", "True"},
      {"RemoveStyleContent", "False", "RemoveStyleContent=True", "True"},
      {"SkipEmptyPlaintextPart", "False", "SkipEmptyPlaintextPart=1", "True"},
      {"UseTempFile", "False", "UseTempFile=True", "True"},
      {"ExcludeTags", "", "ExcludeTags= script ,,style ", "script,style"},
      {"OverrideFilename", "FALSE", "OverrideFilename=True", "TRUE"},
      {"AddExtraDot", "True", "AddExtraDot=False", "False"},
  };
  test::ExpectConfigRows(mailer, rows);
}

TEST(HTMLMailer, ImportErrorsAndImageIndexesReachTheEngine) {
  HTMLMailer mailer;
  ErrorRecorder sink;
  mailer.Sink = &sink;
  // An image that can't be embedded doesn't fail the call: the result is 0 and the problem goes to
  // the sink with code -1.
  ASSERT_EQ(0,
            mailer.SetMessageHTML("<p>x</p><img src=\"a.png\"><img src=\"\\\\host\\s\\x.png\">"));
  EXPECT_EQ((std::vector<std::string>{"-1 Local file not embedded: \\\\host\\s\\x.png"}),
            sink.errors);
  // The embedded image's id is its file name with the dot written as 46, its decimal ASCII code,
  // so a.png gives a46png. The refused network path stays in the HTML unchanged and isn't counted
  // as an image.
  EXPECT_STREQ("<p>x</p><img src=\"cid:a46png\"><img src=\"\\\\host\\s\\x.png\">",
               mailer.HTMLText.CStr());
  EXPECT_STREQ("\r\n\r\nx", mailer.PlainText.CStr());
  EXPECT_EQ(1, mailer.ImageCount());
  // Image indexes start at 0, so with one image the index 1 is the first one out of range.
  EXPECT_EQ(169, mailer.SetImageType(1, "image/gif"));
  EXPECT_STREQ("Invalid image index.", mailer.LastErrorText.CStr());
  // A send builds the body first: the image file is missing.
  EXPECT_EQ(283, mailer.DoAction(1));
  // A failed action must hand the mailer back idle.
  EXPECT_EQ(0, mailer.Busy);
  // The sink is declared after the mailer and so is destroyed first; clearing the pointer keeps
  // the mailer from holding the address of a dead object during its own destruction.
  mailer.Sink = nullptr;
}

// The raw message as the provider components join it: the header block, then the message text
// (unstuffed when AddExtraDot is on).
std::string RawMessage(HTMLMailer& mailer) {
  // The preamble and the message text are joined before the dots are removed, so that line starts
  // are judged on the whole body. The message text and the result are copied by length, which
  // keeps any zero bytes in them. The header block is left out of the dot removal.
  std::string text = mailer.GetMessageHeaders();
  std::string body(mailer.BodyPreamble.CStr());
  body.append(mailer.MessageText.Data(), static_cast<size_t>(mailer.MessageText.Length()));
  ByteString plain;
  EXPECT_EQ(0, RemoveLineStartDots(plain, body.data(), static_cast<int32_t>(body.size())));
  return text.append(plain.Data(), static_cast<size_t>(plain.Length()));
}

// Covers the deepest nesting: HTML with an inline image plus an attachment. The paragraph starts
// with a dot, so the dot handling is exercised as well.
TEST(HTMLMailer, RawMessagesReadBackInBothReaders) {
  HTMLMailer mailer;
  ASSERT_EQ(0, Set(mailer, "Charset=utf-8"));
  ASSERT_EQ(0, Set(mailer, "ConvertImgData2CID=True"));
  ASSERT_EQ(0, mailer.Recipients.ParseAddresses("to@example.org", 0));
  ASSERT_EQ(0, mailer.EncodeFrom("from@example.org"));
  ASSERT_EQ(0, mailer.SetMessageHTML("<p>.Hi</p><img src=\"data:image/gif;base64,R0lGODlh\">"));
  // The empty file name only creates row 0; its contents and name come from memory in the next
  // call.
  ASSERT_EQ(0, mailer.AddAttachment(""));
  ASSERT_EQ(0, mailer.SetAttachmentData(0, "att", 3, "a.txt"));
  ASSERT_EQ(0, mailer.BuildRawMessage()) << mailer.LastErrorText.CStr();
  EXPECT_EQ(0, mailer.Composed);
  const std::string raw = RawMessage(mailer);
  const auto python = test::ReadBlocksWithPeer({raw}, "tree");
  const auto gmime = test::ReadTreesWithGMime({raw});
  ASSERT_EQ(1u, python.size());
  ASSERT_EQ(1u, gmime.size());
  const auto parts = test::PeerLinesStarting(python[0], "T ");
  EXPECT_EQ(parts, test::PeerLinesStarting(gmime[0], "T "));
  // Each line holds depth, type, two name fields, disposition, transfer encoding and contents in
  // hex, with a dash for a container. The seven lines are three containers, the plain text, the
  // HTML, the image and the attachment. Depth shows the nesting: the image at 2 lies inside
  // multipart/related at 1, while the attachment at 1 lies directly in the outer multipart/mixed.
  ASSERT_EQ(7u, parts.size()) << raw;
  EXPECT_EQ("0\tmultipart/mixed\t\t\t\t\t-", parts[0]);
  EXPECT_EQ("1\tmultipart/related\t\t\t\t\t-", parts[1]);
  EXPECT_EQ(std::string("2\timage/gif\t\t\tinline\tbase64\t").append(test::HexText("GIF89a")),
            parts[5]);
  EXPECT_EQ(std::string("1\ttext/plain\ta.txt\ta.txt\tattachment\tquoted-printable\t")
                .append(test::HexText("att")),
            parts[6]);
}

// On a Japanese system (ANSI code page 932; the test driver runs this there too) the mailer starts
// in CharsetMode 1, elsewhere the host sets it: Shift_JIS fields and HTML go out as ISO-2022-JP
// and read back as the same Japanese text, every text part labelled so.
TEST(HTMLMailer, JapaneseModeSendsISO2022JP) {
  // When the driver names a code page, the test first makes sure the process really runs under it.
  // Otherwise a run meant for 932 could silently take the other branch and never test the
  // automatic start in mode 1.
  if (const char* acp = std::getenv("TAVREL_TEST_ACP")) {
    ASSERT_EQ(plat::GetACP(), static_cast<uint32_t>(std::atoi(acp)));
  }
  HTMLMailer mailer;
  EXPECT_EQ(plat::GetACP() == 932 ? 1 : 0, mailer.CharsetMode);
  if (plat::GetACP() != 932) {
    ASSERT_EQ(0, Set(mailer, "CharsetMode=1"));
  }
  ASSERT_EQ(1, mailer.CharsetMode);
  ASSERT_EQ(0, mailer.Recipients.ParseAddresses("\"\x93\xfa\x96\x7b\" <to@example.org>", 0));
  ASSERT_EQ(0, mailer.EncodeFrom("from@example.org"));
  ASSERT_EQ(0, mailer.EncodeSubject("\x82\xa0 subject"));
  ASSERT_EQ(0, mailer.SetMessageHTML("<p>\x93\xfa\x96\x7b</p>"));
  ASSERT_EQ(0, mailer.BuildRawMessage()) << mailer.LastErrorText.CStr();
  // The build must not change the mode, or a second message from the same mailer would be encoded
  // differently.
  EXPECT_EQ(1, mailer.CharsetMode);
  const std::string raw = RawMessage(mailer);
  const auto headers = test::ReadBlocksWithPeer({raw});
  const auto python = test::ReadBlocksWithPeer({raw}, "tree");
  const auto gmime = test::ReadTreesWithGMime({raw});
  ASSERT_EQ(1u, headers.size());
  ASSERT_EQ(1u, python.size());
  ASSERT_EQ(1u, gmime.size());
  // The input bytes are Shift_JIS, but the reader gives decoded names in UTF-8, so the same name
  // is spelled with other bytes here.
  EXPECT_EQ((std::vector<std::string>{"To\t\xE6\x97\xA5\xE6\x9C\xAC\tto@example.org",
                                      "From\t\tfrom@example.org"}),
            test::PeerLinesStarting(headers[0], "A "))
      << raw;
  // The loop alone would pass on a message with no Subject field; the flag makes a missing one
  // fail.
  bool subject = false;
  for (const auto& header : test::PeerHeaders(headers[0])) {
    if (header.first != "Subject") continue;
    subject = true;
    EXPECT_EQ("\xE3\x81\x82 subject", header.second);
  }
  EXPECT_TRUE(subject) << raw;
  const auto parts = test::PeerLinesStarting(python[0], "T ");
  EXPECT_EQ(parts, test::PeerLinesStarting(gmime[0], "T "));
  ASSERT_EQ(3u, parts.size()) << raw;
  EXPECT_EQ(std::string("1\ttext/html\t\t\t\tquoted-printable\t")
                .append(test::HexText("<p>\x1b$BF|K\\\x1b(B</p>")),
            parts[2]);
  EXPECT_NE(std::string::npos, raw.find("text/html; charset=\"iso-2022-jp\"")) << raw;
  EXPECT_NE(std::string::npos, raw.find("text/plain; charset=\"iso-2022-jp\"")) << raw;
}

// Each allocation of a raw message build failed in turn: 200 (or the codec's code), nothing
// leaks, and the next build from the same mailer gives the undisturbed message.
TEST(HTMLMailer, EveryAllocationOfARawBuildMayFail) {
  // Turns the failure injection off however the test is left, including by a failed ASSERT, so
  // that later tests don't inherit it.
  struct Reset {
    ~Reset() { plat::SetHeapFailureAfter(-1); }
  } reset;
  // Makes a fresh mailer for each try and fills it with no limit in force, so that only the build
  // and the header text meet the failure. The result is -1 when the setup itself failed, otherwise
  // the code of the limited build; the returned text comes from the second, unlimited build.
  auto build = [](long allowed, int& result) {
    HTMLMailer mailer;
    std::string text;
    int r = Set(mailer, "Charset=utf-8");
    if (!r) r = Set(mailer, "ConvertImgData2CID=True");
    if (!r) r = mailer.Recipients.ParseAddresses("\"J\xC3\xBCrgen\" <to@example.org>", 0);
    if (!r) r = mailer.EncodeFrom("from@example.org");
    if (!r) r = mailer.EncodeSubject("caf\xC3\xA9");
    // A fixed date and message id make the texts of different tries comparable byte for byte; the
    // boundaries, which would still differ, are taken out before the comparison.
    if (!r) r = mailer.Date.AssignCStr("Mon, 1 Jan 2024 00:00:00 GMT");
    if (!r) r = mailer.MessageId.AssignCStr("fixed-id");
    if (!r) r = mailer.SetMessageHTML("<p>Hi</p><img src=\"data:image/gif;base64,R0lGODlh\">");
    if (!r) r = mailer.AddAttachment("");
    if (!r) r = mailer.SetAttachmentData(0, "att", 3, "a.txt");
    if (r) {
      result = -1;
      return text;
    }
    plat::SetHeapFailureAfter(allowed);
    r = mailer.BuildRawMessage();
    if (!r) {
      // The header text is returned without a result code, so a failure while making it can only
      // be seen in LastErrorCode.
      mailer.GetMessageHeaders();
      r = mailer.LastErrorCode;
    }
    plat::SetHeapFailureAfter(-1);
    result = r;
    // The same mailer builds again undisturbed.
    if (!mailer.BuildRawMessage()) text = test::WithoutBoundaries(RawMessage(mailer));
    return text;
  };
  int result = 0;
  const std::string reference = build(-1, result);
  ASSERT_EQ(0, result);
  ASSERT_FALSE(reference.empty());
  // Counted after the reference build, so blocks that a first build allocates and keeps for the
  // process belong to the baseline and don't look like leaks.
  const long live = plat::HeapLiveBlocks();
  int failures = 0;
  int inARow = 0;
  // Raises the number of allowed allocations by one per try. A single success doesn't end the
  // search, since a later try may still fail; ten successes in a row do, and 4000 bounds the loop.
  for (long allowed = 0; allowed < 4000 && inARow < 10; ++allowed) {
    const std::string again = build(allowed, result);
    EXPECT_EQ(live, plat::HeapLiveBlocks()) << "after " << allowed;
    EXPECT_EQ(reference, again) << "after " << allowed;
    if (result) {
      EXPECT_TRUE(result == 200 || result == kMIMEInvalidPart) << result << " after " << allowed;
      ++failures;
      inARow = 0;
    } else {
      ++inARow;
    }
  }
  // Guards against an injection that never took effect, in which case every try would succeed and
  // the loop would prove nothing.
  EXPECT_GT(failures, 20);
  // Fails when the loop ended at the bound of 4000 instead of reaching builds that have all the
  // memory they need.
  EXPECT_EQ(10, inARow);
}

// The number of "Content-Id: <id>" lines in the message.
size_t ContentIdCount(const std::string& raw, const std::string& id) {
  size_t n = 0;
  const std::string line = "Content-Id: <" + id + ">\r\n";
  // The closing bracket and line end belong to the pattern, so an id that is only the beginning of
  // a longer one isn't counted.
  for (size_t at = raw.find(line); at != std::string::npos; at = raw.find(line, at + 1)) ++n;
  return n;
}

// Raw messages of the class for a table of bodies and headers: both readers give the same tree
// without defects, the decoded header fields are the inputs, and every cid: of the HTML names
// exactly one part.
TEST(HTMLMailer, RawMessageRowsReadBackAlike) {
  const std::string dir = test::MakeTempDir("html-mailer-rows");
  const std::string gif = dir + "/a.gif";
  const std::string png = dir + "/b.png";
  const std::string css = dir + "/s.css";
  ASSERT_EQ(0, WriteBytesToFile(gif.c_str(), "GIF89a-a", 8));
  ASSERT_EQ(0, WriteBytesToFile(png.c_str(), "\x89PNG\r\n\x1a\n", 8));
  ASSERT_EQ(0, WriteBytesToFile(css.c_str(), "p{color:red}", 12));
  std::string many;
  for (int i = 0; i < 100; ++i) many += (i ? ", r" : "r") + std::to_string(i) + "@example.org";
  const std::string data = "data:image/gif;base64,R0lGODlh";
  // The column parts counts containers too. Two images and a style sheet give two containers, two
  // texts and three files, 7 in all. The data image used twice gives 5, because both uses share
  // one part. An attachment adds itself and one more container to the five parts of a message with
  // one image.
  const struct {
    const char* name;
    const char* charset;
    std::string html;
    std::string recipients;
    const char* subject;
    bool skipEmptyPlaintext;
    bool attachment;
    size_t parts;
    size_t addresses;
  } rows[] = {
      {"html alone", "utf-8", "<b>bold</b>", "to@example.org", "s", true, false, 1, 1},
      {"html with text", "utf-8", "<p>Hi</p>", "to@example.org", "s", false, false, 3, 1},
      {"two images and a style sheet", "utf-8",
       "<link rel=\"stylesheet\" href=\"" + css + "\"><img src=\"" + gif + "\"><img src=\"" + png +
           "\">",
       "to@example.org", "s", false, false, 7, 1},
      {"one data image twice", "utf-8",
       "<p>x</p><img src=\"" + data + "\"><img src=\"" + data + "\">", "to@example.org", "s", false,
       false, 5, 1},
      {"images with attachments", "utf-8", "<p>x</p><img src=\"" + gif + "\">", "to@example.org",
       "s", false, true, 7, 1},
      {"utf-8 headers", "utf-8", "<p>x</p>", "\"J\xC3\xBCrgen M\xC3\xBCller\" <j@example.org>",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln",
       false, false, 3, 1},
      {"iso-8859-1 headers", "iso-8859-1", "<p>x</p>", "\"J\xFCrgen\" <j@example.org>",
       "Gr\xFC\xDF"
       "e",
       false, false, 3, 1},
      {"100 recipients", "utf-8", "<p>x</p>", many, "s", false, false, 3, 100},
  };
  // The messages are collected first and given to each reader in one call, so the index in every
  // result list is the row number.
  std::vector<std::string> raws;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HTMLMailer mailer;
    ASSERT_EQ(0, Set(mailer, std::string("Charset=") + row.charset));
    ASSERT_EQ(0, Set(mailer, "ConvertImgData2CID=True"));
    if (row.skipEmptyPlaintext) {
      ASSERT_EQ(0, Set(mailer, "SkipEmptyPlaintextPart=True"));
    }
    ASSERT_EQ(0, mailer.Recipients.ParseAddresses(row.recipients.c_str(), 0));
    ASSERT_EQ(0, mailer.EncodeFrom("from@example.org"));
    ASSERT_EQ(0, mailer.EncodeSubject(row.subject));
    ASSERT_EQ(0, mailer.SetMessageHTML(row.html.c_str()));
    // SetMessageHTML has filled PlainText from the HTML; only when it's emptied can the skip
    // setting leave the text part out.
    if (row.skipEmptyPlaintext) mailer.PlainText.Clear();
    if (row.attachment) {
      ASSERT_EQ(0, mailer.AddAttachment(""));
      // The length 4 includes the zero byte, so the attachment is binary data and not just text.
      ASSERT_EQ(0, mailer.SetAttachmentData(0, "att\0", 4, "a.bin"));
    }
    ASSERT_EQ(0, mailer.BuildRawMessage()) << mailer.LastErrorText.CStr();
    const std::string raw = RawMessage(mailer);
    EXPECT_EQ(0, mailer.LastErrorCode);
    // Every cid: the HTML holds names one part.
    const std::string html = mailer.HTMLText.CStr();
    for (size_t at = html.find("cid:"); at != std::string::npos; at = html.find("cid:", at + 1)) {
      // The id runs from behind "cid:" to the closing quote. For cid:a46png the quote is 10
      // characters after the start, and 10 - 4 gives the length 6.
      const std::string id = html.substr(at + 4, html.find('"', at) - at - 4);
      EXPECT_EQ(1u, ContentIdCount(raw, id)) << id;
    }
    raws.push_back(raw);
  }
  const auto headers = test::ReadBlocksWithPeer(raws);
  const auto python = test::ReadBlocksWithPeer(raws, "tree");
  const auto gmime = test::ReadTreesWithGMime(raws);
  ASSERT_EQ(raws.size(), headers.size());
  ASSERT_EQ(raws.size(), python.size());
  ASSERT_EQ(raws.size(), gmime.size());
  for (size_t i = 0; i < raws.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const auto parts = test::PeerLinesStarting(python[i], "T ");
    EXPECT_EQ(parts, test::PeerLinesStarting(gmime[i], "T ")) << raws[i];
    EXPECT_EQ(rows[i].parts, parts.size()) << ::testing::PrintToString(parts);
    // The line starting with D carries the number of defects the reader found, so a lone 0 means
    // the message was parsed without complaint.
    EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(python[i], "D "));
    EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(headers[i], "D "))
        << raws[i];
    // The prefix includes the field name, which keeps the From address out of the count.
    const auto addresses = test::PeerLinesStarting(headers[i], "A To\t");
    EXPECT_EQ(rows[i].addresses, addresses.size());
  }
  // The decoded display names and subjects of the non-ASCII rows.
  EXPECT_EQ((std::vector<std::string>{"J\xC3\xBCrgen M\xC3\xBCller\tj@example.org"}),
            test::PeerLinesStarting(headers[5], "A To\t"));
  EXPECT_EQ((std::vector<std::string>{"J\xC3\xBCrgen\tj@example.org"}),
            test::PeerLinesStarting(headers[6], "A To\t"));
  // Rows 5 and 6 are the two with non-ASCII headers; a row inserted above them in the table shifts
  // these numbers and the two name checks before.
  for (size_t i : {size_t{5}, size_t{6}}) {
    for (const auto& header : test::PeerHeaders(headers[i])) {
      if (header.first != "Subject") continue;
      // The literals are split before the letter e because a hex escape takes in every hex digit
      // that follows it. Both rows are expected in UTF-8, although the second went in as
      // ISO-8859-1 with one byte per letter.
      EXPECT_EQ(i == 5 ? "Gr\xC3\xBC\xC3\x9F"
                         "e aus K\xC3\xB6ln"
                       : "Gr\xC3\xBC\xC3\x9F"
                         "e",
                header.second);
    }
  }
}

// With no HTML set, the body is the plain text alone, and the encoding named in the saved headers
// decides its form. The second header checks that letter case and extra spaces don't matter.
TEST(HTMLMailer, PlainRawMessagesHonourTheirSavedEncoding) {
  const std::string text(200, 'x');
  for (const char* header :
       {"Content-Transfer-Encoding: base64", "Content-Transfer-Encoding:  BASE64 ",
        "Content-Transfer-Encoding: 7bit"}) {
    SCOPED_TRACE(header);
    HTMLMailer mailer;
    ASSERT_EQ(0, mailer.SetHeadersText(header));
    ASSERT_EQ(0, mailer.PlainText.Assign(text.data(), static_cast<int32_t>(text.size())));
    ASSERT_EQ(0, mailer.BuildRawMessage());
    const std::string body(mailer.MessageText.CStr());
    if (std::string(header).find("7bit") != std::string::npos) {
      EXPECT_EQ(text, body);
      continue;
    }
    // The 200 bytes become 268 base64 characters, so the text has to be wrapped; the first break
    // comes after 64.
    EXPECT_EQ(64u, body.find("\r\n"));
    ByteString decoded(body.c_str());
    // Decodes in place: the buffer holds the base64 text before the call and the original bytes
    // after it.
    ASSERT_EQ(0, Base64Decode(decoded, false, true, true));
    EXPECT_EQ(text, std::string(decoded.CStr()));
  }
}

}  // namespace
}  // namespace tavrel
