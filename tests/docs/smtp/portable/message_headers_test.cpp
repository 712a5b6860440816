/*
 * Builds header blocks from MessageHeaders and checks their text, their order and what a separate
 * mail reader makes of them. A test fills the public fields, directly or through the Encode and
 * Set methods, then builds, and reads the result as one block or by header index. Each build
 * replaces the header list of the one before, so values needed later are copied into strings
 * first. The tests of automatic ids and dates depend on the order of display builds, sending
 * builds and resets, because these decide which generated value is kept. The last tests collect
 * many blocks and hand them to the reader in one call, matching answers to cases by index.
 */
#include "docs/smtp/portable/message_headers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "docs/smtp/portable/smtp_peer_support.h"

namespace tavrel {
namespace {

// Mode 1 makes the build fall back to an unquoted iso-2022-jp Content-Type when no charset is set.
class JapaneseHeaders : public MessageHeaders {
 public:
  int32_t MessageCharsetMode() const override { return 1; }
};

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void. After a
// failed build the caller still gets whatever block there is.
std::string Block(MessageHeaders& headers, bool forSending = false) {
  EXPECT_EQ(0, headers.BuildMessageHeaders(forSending));
  return headers.HeaderBlock().CStr();
}

std::vector<std::string> Names(const MessageHeaders& headers) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < headers.HeaderCount(); ++i) names.push_back(headers.HeaderName(i));
  return names;
}

// Gives each optional header something to print; kinds 0, 1 and 2 are To, Cc and Bcc. A failed
// ASSERT here leaves only this helper, and the calling test runs on with half-filled fields.
void FillEveryField(MessageHeaders& h) {
  ASSERT_EQ(0, h.Recipients.ParseAddresses("to@example.org", 0));
  ASSERT_EQ(0, h.Recipients.ParseAddresses("cc@example.org", 1));
  ASSERT_EQ(0, h.Recipients.ParseAddresses("bcc@example.org", 2));
  ASSERT_EQ(0, h.EncodeFrom("Sender <sender@example.org>"));
  ASSERT_EQ(0, h.EncodeSubject("Greetings"));
  ASSERT_EQ(0, h.EncodeReplyTo("reply@example.org"));
  ASSERT_EQ(0, h.ReadReceiptTo.AssignCStr("receipt@example.org"));
  ASSERT_EQ(0, h.DeliveryNotificationTo.AssignCStr("delivery@example.org"));
  h.Priority = 2;
  h.Importance = 1;
  h.Sensitivity = 3;
  // Bcc rows alone print nothing; without this flag the Bcc header is left out of the block.
  h.AddBCcHeader = true;
  ASSERT_EQ(0, h.OtherHeaders.AssignCStr("X-Extra: one"));
}

TEST(MessageHeaders, EmptyFieldsGiveASingleLineBreak) {
  MessageHeaders h;
  // Id and date start as "*", which asks the build to generate them. Both have to be emptied, or
  // the block would hold two headers.
  ASSERT_EQ(0, h.MessageId.AssignCStr(""));
  ASSERT_EQ(0, h.Date.AssignCStr(""));
  EXPECT_EQ("\r\n", Block(h));
  EXPECT_EQ(0, h.HeaderCount());
}

TEST(MessageHeaders, HeadersFollowTheirFixedOrder) {
  MessageHeaders h;
  FillEveryField(h);
  ASSERT_EQ(0, h.SetCharset("utf-8"));
  Block(h);
  EXPECT_EQ((std::vector<std::string>{"To", "From", "Subject", "Reply-To", "Date", "Message-Id",
                                      "Cc", "Bcc", "Disposition-Notification-To",
                                      "Return-Receipt-To", "Priority", "Importance", "Sensitivity",
                                      "X-Extra", "Content-Type"}),
            Names(h));
  // Index 10 follows from the list above, counted from 0 at To. Priority 2 prints as Urgent,
  // Importance 1 as High and Sensitivity 3 as Company-Confidential.
  EXPECT_STREQ("Urgent", h.HeaderValue(10));
  EXPECT_STREQ("High", h.HeaderValue(11));
  EXPECT_STREQ("Company-Confidential", h.HeaderValue(12));
  EXPECT_STREQ("text/plain; charset=\"utf-8\"", h.HeaderValue(14));
  h.AddBCcHeader = false;
  // None of 4, 0 and -1 has a text to print, so the three headers vanish instead of appearing
  // empty. The exact list below also shows that a second build does not append to the first.
  h.Priority = 4;
  h.Importance = 0;
  h.Sensitivity = -1;
  Block(h);
  EXPECT_EQ((std::vector<std::string>{"To", "From", "Subject", "Reply-To", "Date", "Message-Id",
                                      "Cc", "Disposition-Notification-To", "Return-Receipt-To",
                                      "X-Extra", "Content-Type"}),
            Names(h));
}

// The default Content-Type is held back only by a header spelled exactly "Content-Type". The
// lower-case spelling does not count, so in that row the default is still added after it and
// becomes the last header.
TEST(MessageHeaders, DefaultContentTypeFollowsModeCharsetAndExactName) {
  const struct {
    bool japanese;
    const char* charset;
    const char* other;
    const char* contentType;  // the last header's value; null: no Content-Type added
  } cases[] = {
      {false, "", "", nullptr},
      {false, "iso-8859-1", "", "text/plain; charset=\"iso-8859-1\""},
      {true, "", "", "text/plain; charset=iso-2022-jp"},
      {false, "utf-8", "content-type: text/html", "text/plain; charset=\"utf-8\""},
      {false, "utf-8", "Content-Type: text/html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " " + c.other);
    JapaneseHeaders japanese;
    MessageHeaders plain;
    // The tests go through a base reference so that the build has to reach MessageCharsetMode by
    // virtual call.
    MessageHeaders& h = c.japanese ? static_cast<MessageHeaders&>(japanese) : plain;
    ASSERT_EQ(0, h.SetCharset(c.charset));
    ASSERT_EQ(0, h.OtherHeaders.AssignCStr(c.other));
    // With the id off, Date is the last header whenever no Content-Type follows, which is what the
    // null row checks.
    ASSERT_EQ(0, h.MessageId.AssignCStr(""));
    Block(h);
    const std::string last = h.HeaderCount() ? h.HeaderName(h.HeaderCount() - 1) : "";
    if (!c.contentType) {
      EXPECT_EQ("Date", last);
    } else {
      EXPECT_STREQ(c.contentType, h.HeaderValue(h.HeaderCount() - 1));
    }
  }
}

// A leading line break turns OtherHeaders into the whole block: none of the filled fields is
// printed, and no Content-Type is added for the charset.
TEST(MessageHeaders, OtherHeadersStartingWithALineBreakStandAlone) {
  MessageHeaders h;
  FillEveryField(h);
  ASSERT_EQ(0, h.SetCharset("utf-8"));
  ASSERT_EQ(0, h.OtherHeaders.AssignCStr("\r\nX-Only: 1\r\nX-Also: 2\r\n\r\n\n"));
  EXPECT_EQ("X-Only: 1\r\nX-Also: 2\r\n\r\n", Block(h));
  // The build also tidies the stored field. The run of breaks at its end shrinks to one, while the
  // leading break stays, so the next build takes the same path.
  EXPECT_STREQ("\r\nX-Only: 1\r\nX-Also: 2\r\n", h.OtherHeaders.CStr());
}

TEST(MessageHeaders, OtherHeadersSplitFoldAndRefuseALeadingFold) {
  // One blank after the colon is dropped and further ones belong to the value. Blank lines are
  // skipped, a lone carriage return becomes a blank, and a header without a value is left out. A
  // line that has no valid name is folded onto the header before it, so "no colon here" becomes
  // "\r\n no colon here" in X-A. As the first line it has nothing to join, and the result is 202.
  const struct {
    const char* other;
    int result;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"X-A: one\r\n two\r\n\tthree", 0, {{"X-A", "one\r\n two\r\n\tthree"}}},
      {"X-A:no-space\nX-B:  two spaces", 0, {{"X-A", "no-space"}, {"X-B", " two spaces"}}},
      {"X-A: one\r\n\r\n\nX-B: two", 0, {{"X-A", "one"}, {"X-B", "two"}}},
      {"X-A: one\r\nno colon here", 0, {{"X-A", "one\r\n no colon here"}}},
      {"X-A: one\r\nBad Name: x", 0, {{"X-A", "one\r\n Bad Name: x"}}},
      {"X-A: one\rX-B: two", 0, {{"X-A", "one X-B: two"}}},
      {"X-A: a\0b", 0, {{"X-A", "a"}}},
      {"no colon first\r\nX-A: one", 202, {}},
      {" folded first", 202, {}},
      {": empty name", 202, {}},
      {"X-Empty:\r\nX-B: b", 0, {{"X-B", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    MessageHeaders h;
    // The field is assigned as a C string, so the row with a NUL is already cut to "X-A: a" before
    // any splitting.
    ASSERT_EQ(0, h.OtherHeaders.AssignCStr(c.other));
    // Called without a build, so the list holds just the headers from this text and no Date or
    // Message-Id shifts the indexes.
    EXPECT_EQ(c.result, h.AddOtherHeaders());
    if (c.result) {
      // A full build must refuse the same text instead of sending a block without these headers.
      EXPECT_EQ(kResultBadHeaderSetting, h.BuildMessageHeaders(false));
      continue;
    }
    ASSERT_EQ(static_cast<int32_t>(c.pairs.size()), h.HeaderCount());
    for (int32_t i = 0; i < h.HeaderCount(); ++i) {
      EXPECT_EQ(c.pairs[static_cast<size_t>(i)].first, h.HeaderName(i));
      EXPECT_EQ(c.pairs[static_cast<size_t>(i)].second, h.HeaderValue(i));
    }
  }
  EXPECT_STREQ("OtherHeaders must start with a header line.", kTextOtherHeadersStart);
}

// The name ends up inside the Content-Type header, so quotes, blanks, separators, line breaks and
// bytes above ASCII are refused. The empty name is accepted and means no charset.
TEST(MessageHeaders, CharsetSettingRefusesNamesOutsideTheTokenCharacters) {
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {
      {"utf-8", true},
      {"ISO-8859-1", true},
      {"Shift_JIS", true},
      {"", true},
      {"utf-8\r\nBcc: x", false},
      {"a b", false},
      {"\"utf-8\"", false},
      {"x?y", false},
      {"x;y", false},
      {"x\ty", false},
      {"x\x80", false},
      {"x=y", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageHeaders h;
    // A known earlier value shows that a refused name leaves the setting as it was.
    ASSERT_EQ(0, h.SetCharset("us-ascii"));
    EXPECT_EQ(c.accepted ? 0 : 202, h.SetCharset(c.name));
    EXPECT_STREQ(c.accepted ? c.name : "us-ascii", h.Charset.CStr());
  }
}

TEST(MessageHeaders, GeneratedIdsUseTheChosenDigestAndTheSendersDomain) {
  // The algorithm name is matched without regard to case, and an unknown one gives 40 digits like
  // SHA1. The digit count is two per digest byte: 16 bytes of MD5 give 32.
  const struct {
    const char* algorithm;
    size_t digits;
  } cases[] = {{"md5", 32}, {"MD5", 32}, {"sha256", 64}, {"SHA1", 40}, {"other", 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algorithm);
    MessageHeaders h;
    ASSERT_EQ(0, h.MessageIdAlgorithm.AssignCStr(c.algorithm));
    // The domain must come from inside the angle brackets; the display name and the trailing word
    // must not leak into the id.
    ASSERT_EQ(0, h.From.AssignCStr("\"Sender\" <sender@mail.example.org> extra"));
    ByteString first;
    ByteString second;
    ASSERT_EQ(0, h.GenerateMessageId(first));
    ASSERT_EQ(0, h.GenerateMessageId(second));
    const std::regex form(std::string("<[0-9a-f]{").append(std::to_string(c.digits)) +
                          "}@mail\\.example\\.org>");
    EXPECT_TRUE(std::regex_match(first.CStr(), form)) << first.CStr();
    EXPECT_TRUE(std::regex_match(second.CStr(), form)) << second.CStr();
    EXPECT_STRNE(first.CStr(), second.CStr());
    // The stored form keeps a leading "*" to mark the id as generated, so the next call makes a
    // new one. GetMessageIdText leaves the mark out.
    EXPECT_EQ(std::string("*").append(second.CStr()), h.MessageId.CStr());
    EXPECT_STREQ(second.CStr(), h.GetMessageIdText());
  }
}

TEST(MessageHeaders, HostIdsAreCompleted) {
  // Missing brackets are added, and the sender's domain is appended only when the id has no "@".
  // With no domain in From, "abc" becomes just "<abc>". An empty id stays empty.
  const struct {
    const char* from;
    const char* id;
    const char* value;
  } cases[] = {
      {"a@example.org", "<x@y.org>", "<x@y.org>"},
      {"a@example.org", "abc", "<abc@example.org>"},
      {"a@example.org", "<abc", "<abc@example.org>"},
      {"a@example.org", "abc@host", "<abc@host>"},
      {"a@example.org", "<abc@host", "<abc@host>"},
      {"no domain", "abc", "<abc>"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    MessageHeaders h;
    ASSERT_EQ(0, h.From.AssignCStr(c.from));
    ASSERT_EQ(0, h.MessageId.AssignCStr(c.id));
    ByteString value;
    ASSERT_EQ(0, h.GenerateMessageId(value));
    EXPECT_STREQ(c.value, value.CStr());
    // The completed id is written back to the field, so later calls see the final form.
    EXPECT_STREQ(c.value, h.MessageId.CStr());
  }
}

TEST(MessageHeaders, DisplayBuildsOfAnAutomaticIdCarryAFreshValidOne) {
  MessageHeaders h;
  ASSERT_EQ(0, h.From.AssignCStr("s@example.org"));
  // With only From set the headers are From, Date and Message-Id, which puts the id at index 2.
  Block(h);
  const std::string first = h.HeaderValue(2);
  Block(h);
  const std::string second = h.HeaderValue(2);
  EXPECT_STREQ("Message-Id", h.HeaderName(2));
  EXPECT_TRUE(std::regex_match(first, std::regex("<[0-9a-f]{40}@example\\.org>"))) << first;
  EXPECT_NE(first, second);
  // A display build leaves the bare "*" in place, so its id is thrown away and the next build
  // makes another.
  EXPECT_STREQ("*", h.MessageId.CStr());
  // A sending build stores the id it used. The display build after it must show the id that went
  // out and not a fresh one.
  Block(h, true);
  const std::string sent = h.HeaderValue(2);
  Block(h);
  EXPECT_EQ(sent, h.HeaderValue(2));
  EXPECT_EQ(sent, h.GetMessageIdText());
}

TEST(MessageHeaders, AutomaticDateIsKeptForDisplayAndRenewedAfterSending) {
  MessageHeaders h;
  Block(h);
  // Nothing but the automatic fields is set, so Date comes first, at index 0.
  const std::string first = h.HeaderValue(0);
  EXPECT_TRUE(std::regex_match(
      first, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9][0-9]? "
                        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                        "[0-9]{2}:[0-9]{2}:[0-9]{2} GMT")))
      << first;
  // The date counts whole seconds. Waiting longer than one makes sure that a regenerated date
  // would differ, both for the equality just below and for the inequality after the reset.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Block(h);
  EXPECT_EQ(first, h.HeaderValue(0));
  EXPECT_EQ(first, h.GetDate());
  Block(h, true);
  // The reset puts "*" back in place of a generated date, so the next message gets the current
  // time. The date set by the caller further down is not generated and survives the same call.
  h.ResetAutomaticDate();
  EXPECT_STREQ("*", h.Date.CStr());
  Block(h, true);
  EXPECT_NE(first, h.HeaderValue(0));
  ASSERT_EQ(0, h.SetDate("Mon, 1 Jan 2024 00:00:00 +0000"));
  h.ResetAutomaticDate();
  Block(h);
  EXPECT_STREQ("Mon, 1 Jan 2024 00:00:00 +0000", h.HeaderValue(0));
}

TEST(MessageHeaders, ResetAndClearRestoreTheInitialFields) {
  MessageHeaders h;
  FillEveryField(h);
  ASSERT_EQ(0, h.SetCharset("utf-8"));
  h.SetMaxHeaderLength(100);
  // Clears what belongs to one message, while charset and line length stay as settings for the
  // next. The full reset below returns those to their defaults too.
  h.ClearMessageFields();
  EXPECT_EQ(0, h.Recipients.RowCount());
  EXPECT_STREQ("*", h.Date.CStr());
  EXPECT_STREQ("*", h.MessageId.CStr());
  EXPECT_TRUE(h.From.IsEmpty() && h.OtherHeaders.IsEmpty() && h.ReadReceiptTo.IsEmpty());
  EXPECT_EQ(0, h.Priority + h.Importance + h.Sensitivity);
  EXPECT_STREQ("utf-8", h.Charset.CStr());
  // SetMaxHeaderLength is passed on to the recipient list, which folds its own headers; the two
  // limits must move together, from 100 back to 72.
  EXPECT_EQ(100, h.Recipients.LineLimit);
  h.ResetMessageHeaders();
  EXPECT_TRUE(h.Charset.IsEmpty());
  EXPECT_STREQ("SHA1", h.MessageIdAlgorithm.CStr());
  EXPECT_EQ(72, h.MaxHeaderLength);
  EXPECT_EQ(72, h.Recipients.LineLimit);
  EXPECT_FALSE(h.AddBCcHeader);
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  // A text of blanks only has no first position, and calling substr with npos would throw. For "
  // ab " first is 1 and last is 2, so two characters are taken.
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The A lines with the display names trimmed: the word encoding of a quoted name leaves a fold
// inside the quotes, which readers keep as a blank.
std::vector<std::string> TrimmedAddresses(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : test::PeerLinesStarting(lines, "A ")) {
    // A line reads field, tab, name, tab, address. Only the part between the two tabs is changed.
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    std::string name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    // The name may begin with a tab written as a backslash and a t. It has to go first, since
    // Trimmed knows only real blanks and tabs.
    if (name.rfind("\\t", 0) == 0) name = name.substr(2);
    kept.push_back(line.substr(0, tab1 + 1) + Trimmed(name) + line.substr(tab2));
  }
  return kept;
}

TEST(MessageHeaders, PythonReadsTheFieldsBack) {
  MessageHeaders ascii;
  FillEveryField(ascii);
  ASSERT_EQ(0,
            ascii.Recipients.ParseAddresses("\"Doe, Jane\" <jane@example.org>, b@example.org", 1));
  ASSERT_EQ(0, ascii.OtherHeaders.AssignCStr("X-Fold: a\r\n b\r\nX-Two: c\nplain continuation"));
  ASSERT_EQ(0, ascii.SetCharset("utf-8"));
  MessageHeaders h;
  ASSERT_EQ(0, h.SetCharset("utf-8"));
  ASSERT_EQ(0, h.Recipients.ParseAddresses(
                   "\"J\xC3\xBCrgen M\xC3\xBCller\" <j@example.org>, plain@example.org", 0));
  ASSERT_EQ(0, h.EncodeFrom("\"Caf\xC3\xA9\" <cafe@example.org>"));
  // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
  // would become part of \x9F.
  ASSERT_EQ(0, h.EncodeSubject("Gr\xC3\xBC\xC3\x9F"
                               "e aus K\xC3\xB6ln, a long subject line that "
                               "has to be folded at least once to fit"));
  ASSERT_EQ(0, h.OtherHeaders.AssignCStr("X-Note: \xC3\xA9t\xC3\xA9"));
  const std::string asciiBlock = Block(ascii);
  const std::string block = Block(h);
  const auto answers = test::ReadBlocksWithPeer({asciiBlock, block});
  ASSERT_EQ(2u, answers.size());
  EXPECT_EQ(
      (std::vector<std::string>{"To\t\tto@example.org", "From\tSender\tsender@example.org",
                                "Reply-To\t\treply@example.org", "Cc\tDoe, Jane\tjane@example.org",
                                "Cc\t\tb@example.org", "Bcc\t\tbcc@example.org"}),
      test::PeerLinesStarting(answers[0], "A "));
  const auto asciiHeaders = test::PeerHeaders(answers[0]);
  // The 15 headers of the fixed order, with X-Extra replaced by X-Fold and X-Two, make 16. The new
  // ones take indexes 13 and 14.
  ASSERT_EQ(16u, asciiHeaders.size()) << asciiBlock;
  EXPECT_EQ("X-Fold", asciiHeaders[13].first);
  EXPECT_EQ("a b", asciiHeaders[13].second);
  // The last line of OtherHeaders has no colon, so it was folded onto X-Two and reads back as part
  // of its value.
  EXPECT_EQ("c plain continuation", asciiHeaders[14].second);
  EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(answers[0], "D "));

  const auto& lines = answers[1];
  EXPECT_EQ(
      (std::vector<std::string>{"To\tJ\xC3\xBCrgen M\xC3\xBCller\tj@example.org",
                                "To\t\tplain@example.org", "From\tCaf\xC3\xA9\tcafe@example.org"}),
      TrimmedAddresses(lines))
      << block;
  const auto headers = test::PeerHeaders(lines);
  // To, From, Subject, Date, Message-Id, X-Note and Content-Type.
  ASSERT_EQ(7u, headers.size()) << block;
  EXPECT_EQ("Subject", headers[2].first);
  EXPECT_EQ(
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln, a long subject line that has to be folded at "
      "least once to fit",
      headers[2].second);
  EXPECT_EQ("X-Note", headers[5].first);
  EXPECT_EQ("\xC3\xA9t\xC3\xA9", headers[5].second);
  for (const auto& answer : answers) {
    EXPECT_EQ((std::vector<std::string>{"ok"}), test::PeerLinesStarting(answer, "P "));
    EXPECT_EQ((std::vector<std::string>{"0"}), test::PeerLinesStarting(answer, "B "));
  }
}

// True when every encoded word of the block stands between blanks (or a line's ends), as
// RFC 2047 readers require, and none lies inside a quoted string.
bool EncodedWordsStandAlone(const std::string& block) {
  bool quoted = false;
  for (size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    // The blank line ends the headers, and nothing after it is looked at.
    if (c == '\r' && block.compare(i, 4, "\r\n\r\n") == 0) break;
    if (c == '"' && (i == 0 || block[i - 1] != '\\')) quoted = !quoted;
    // An open quote carries over only to a folded line, so an unpaired quote in one header cannot
    // affect the next.
    if (c == '\n')
      quoted = quoted && i + 1 < block.size() && (block[i + 1] == ' ' || block[i + 1] == '\t');
    if (block.compare(i, 2, "=?") != 0) continue;
    // The search for the end starts behind the question marks that close the charset and the
    // encoding. In "=?utf-8?q?=C3=A9?=" the text itself begins with "=", and an earlier start
    // would take "?=" before C3 for the end.
    const size_t end = block.find("?=", block.find('?', block.find('?', i + 2) + 1) + 1);
    if (end == std::string::npos) return false;
    // The ends of the block count as a blank and a line end, so that a word standing there passes.
    const char before = i ? block[i - 1] : ' ';
    const char after = end + 2 < block.size() ? block[end + 2] : '\r';
    if (quoted || (before != ' ' && before != '\t' && before != ':') ||
        (after != ' ' && after != '\t' && after != '\r'))
      return false;
    // Moves to the final "=" of the word; the loop's own step then goes past it.
    i = end + 1;
  }
  return true;
}

TEST(MessageHeaders, EncodedWordsStandAloneOutsideQuotedNames) {
  using Lines = std::vector<std::string>;
  // Blanks between two neighbouring encoded words are dropped by readers. The Subject with several
  // accented groups therefore comes back whole only if such a blank is carried inside a word.
  const struct {
    const char* field;
    const char* value;
    Lines addresses;   // "display<TAB>address" as the reader decodes them
    const char* text;  // the decoded value of a text field
  } cases[] = {
      {"From",
       "\"J\xC3\xBCrgen M\xC3\xBCller\" <j@example.org>",
       {"J\xC3\xBCrgen M\xC3\xBCller\tj@example.org"},
       nullptr},
      {"From",
       "\"M\xC3\xBCller, Hans \\\"HM\\\"\" <h@example.org>",
       {"M\xC3\xBCller, Hans \"HM\"\th@example.org"},
       nullptr},
      {"From", "\"Caf\xC3\xA9\"<c@example.org>", {"Caf\xC3\xA9\tc@example.org"}, nullptr},
      {"From", "J\xC3\xBCrgen <j@example.org>", {"J\xC3\xBCrgen\tj@example.org"}, nullptr},
      {"From",
       "Herr J\xC3\xBCrgen Sch\xC3\xB6n <j@example.org>",
       {"Herr J\xC3\xBCrgen Sch\xC3\xB6n\tj@example.org"},
       nullptr},
      {"To",
       "\"\xC3\xA9\" <a@example.org>, \"plain\" <b@example.org>, \xC3\xB6 <c@example.org>",
       {"\xC3\xA9\ta@example.org", "plain\tb@example.org", "\xC3\xB6\tc@example.org"},
       nullptr},
      {"Subject",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln",
       {},
       "Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln"},
      {"Subject",
       "Er sagte \"Gr\xC3\xBC\xC3\x9F"
       "e\" heute",
       {},
       "Er sagte \"Gr\xC3\xBC\xC3\x9F"
       "e\" heute"},
      {"Subject",
       "\xC3\xA9\xC3\xA9 \xC3\xA8 x \xC3\xA0",
       {},
       "\xC3\xA9\xC3\xA9 \xC3\xA8 x \xC3\xA0"},
      {"Subject", "(\xC3\xA9)", {}, "(\xC3\xA9)"},
  };
  std::vector<std::string> blocks;
  for (const auto& c : cases) {
    MessageHeaders h;
    ASSERT_EQ(0, h.SetCharset("utf-8"));
    // Without date and id the field under test leads the block, so a Subject is found at index 0
    // below.
    ASSERT_EQ(0, h.Date.AssignCStr(""));
    ASSERT_EQ(0, h.MessageId.AssignCStr(""));
    const std::string field = c.field;
    if (field == "From") {
      // The raw text is assigned, which leaves all encoding to the build.
      ASSERT_EQ(0, h.From.AssignCStr(c.value));
    } else if (field == "To") {
      ASSERT_EQ(0, h.Recipients.ParseAddresses(c.value, 0));
    } else {
      ASSERT_EQ(0, h.Subject.AssignCStr(c.value));
    }
    blocks.push_back(Block(h));
  }
  const auto answers = test::ReadBlocksWithPeer(blocks);
  ASSERT_EQ(std::size(cases), answers.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(blocks[i]);
    EXPECT_TRUE(EncodedWordsStandAlone(blocks[i]));
    EXPECT_EQ((Lines{"0"}), test::PeerLinesStarting(answers[i], "D "));
    Lines addresses;
    for (const std::string& line : test::PeerLinesStarting(answers[i], "A "))
      addresses.push_back(line.substr(line.find('\t') + 1));
    EXPECT_EQ(cases[i].addresses, addresses);
    if (cases[i].text) {
      const auto headers = test::PeerHeaders(answers[i]);
      ASSERT_LE(1u, headers.size());
      EXPECT_EQ(cases[i].text, headers[0].second);
    }
  }
}

// Puts line breaks, blank lines and NULs into one field at a time. The reader must find just the
// expected header names, so the text may neither start a header of its own nor end the block
// early.
TEST(MessageHeaders, NoFieldAddsAHeaderOrEndsTheBlock) {
  using Names = std::vector<std::string>;
  // The length is given because a plain literal would end at the first NUL. The 23 bytes are the
  // 22 written ones and the closing NUL.
  const std::string nul("a\0\r\nBcc: x@example.net", 23);
  const struct {
    const char* field;
    std::string value;
    Names names;
  } cases[] = {
      {"Subject", "hi\r\nBcc: evil@example.net", {"To", "From", "Subject"}},
      {"Subject", "hi\r\n.\r\n", {"To", "From", "Subject"}},
      {"Subject", "hi\r\n\r\nbody", {"To", "From", "Subject"}},
      {"Subject", "a\r\n \r\nX-Injected: y", {"To", "From", "Subject"}},
      {"Subject", "a\r\n\t\r\n", {"To", "From", "Subject"}},
      {"Subject", nul, {"To", "From", "Subject"}},
      {"From", "s@example.org\nBcc: x@example.net", {"To", "From"}},
      {"ReplyTo", "r@example.org\rBcc: x@example.net", {"To", "From", "Reply-To"}},
      {"ReadReceiptTo",
       "x@example.org\r\nBcc: y@example.net",
       {"To", "From", "Disposition-Notification-To"}},
      {"DeliveryNotificationTo", "\r\n\r\n", {"To", "From", "Return-Receipt-To"}},
      {"MessageId", "abc\r\nBcc: x@example.net", {"To", "From", "Message-Id"}},
      {"Date", "x\r\n\r\nbody", {"To", "From", "Date"}},
      {"RowName", "N\r\nBcc: x@example.net", {"To", "From"}},
      {"RowAddress", "t@example.org\r\n.\r\n", {"To", "From"}},
      {"OtherHeaders", "X-A: 1\r\n\r\nBcc: b@example.net", {"To", "From", "X-A", "Bcc"}},
      {"OtherHeaders", "X-A: 1\r\n \r\nX-B: 2", {"To", "From", "X-A", "X-B"}},
      {"OtherHeaders", "X-A: 1\r\n\r\n", {"To", "From", "X-A"}},
      {"OtherHeaders", std::string("X-A: v\0\r\nX-B: w", 15), {"To", "From", "X-A", "X-B"}},
      {"Charset", "utf-8\r\nBcc: x@example.net", {"To", "From", "Subject"}},
  };
  std::vector<std::string> blocks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    MessageHeaders h;
    // Each message starts from the same To and From, so another name in the answer comes from the
    // field under test.
    ASSERT_EQ(0, h.Recipients.ParseAddresses("t@example.org", 0));
    ASSERT_EQ(0, h.From.AssignCStr("s@example.org"));
    ASSERT_EQ(0, h.Date.AssignCStr(""));
    ASSERT_EQ(0, h.MessageId.AssignCStr(""));
    const std::string field = c.field;
    const int32_t length = static_cast<int32_t>(c.value.size());
    // Null stands for the recipient row fields and the charset, which are set through their own
    // methods below.
    TextString* text = field == "Subject"                  ? &h.Subject
                       : field == "From"                   ? &h.From
                       : field == "ReplyTo"                ? &h.ReplyTo
                       : field == "ReadReceiptTo"          ? &h.ReadReceiptTo
                       : field == "DeliveryNotificationTo" ? &h.DeliveryNotificationTo
                       : field == "MessageId"              ? &h.MessageId
                       : field == "Date"                   ? &h.Date
                       : field == "OtherHeaders"           ? &h.OtherHeaders
                                                           : nullptr;
    if (text) {
      // Assign takes a length, so bytes behind a NUL reach the field too; AssignCStr would hide
      // them.
      ASSERT_EQ(0, text->Assign(c.value.data(), length));
    } else if (field == "RowName") {
      ASSERT_EQ(0, h.Recipients.SetName(0, c.value.c_str()));
    } else if (field == "RowAddress") {
      ASSERT_EQ(0, h.Recipients.SetAddress(0, c.value.c_str()));
    } else {
      // The refused name leaves the charset empty, which is why no Content-Type is expected. The
      // accented Subject makes the build handle non-ASCII text in that state.
      EXPECT_EQ(202, h.SetCharset(c.value.c_str()));
      ASSERT_EQ(0, h.Subject.AssignCStr("caf\xC3\xA9"));
    }
    blocks.push_back(Block(h));
  }
  const auto answers = test::ReadBlocksWithPeer(blocks);
  ASSERT_EQ(std::size(cases), answers.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(blocks[i]);
    Names names;
    for (const auto& header : test::PeerHeaders(answers[i])) names.push_back(header.first);
    // OtherHeaders may name headers of its own, so Bcc is expected in that row. Its blank line is
    // dropped and does not end the block.
    EXPECT_EQ(cases[i].names, names);
    EXPECT_EQ((Names{"0"}), test::PeerLinesStarting(answers[i], "B "));
    EXPECT_EQ((Names{"ok"}), test::PeerLinesStarting(answers[i], "P "));
  }
}

}  // namespace
}  // namespace tavrel
