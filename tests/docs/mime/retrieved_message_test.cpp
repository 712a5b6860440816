/*
 * Feeds lines to a RetrievedMessageHandler and checks what it passes to its owner, its target
 * stream and its accumulated texts. The handler moves from replies to headers to body: the tests
 * set State to enter a message, an empty line ends the headers, and a lone dot ends the message
 * and brings back the reply state. RecordingOwner stores the calls in lists, which the tests
 * compare in order.
 */
#include "docs/mime/retrieved_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/mime/header_words.h"
#include "docs/mime/mime_test_support.h"

namespace tavrel {
namespace {

// Answers 0 to each notification, so the owner never asks the handler to stop, and a failure seen
// in a test comes from the handler or its target.
class RecordingOwner : public RetrievedMessageOwner {
 public:
  int OnDataIn(const char* line, int32_t length, bool) override {
    replies.emplace_back(line, static_cast<size_t>(length));
    return 0;
  }
  int ReportError(int32_t code, const char* text) override {
    errors.push_back(std::to_string(code) + std::string(" ") + text);
    return 0;
  }
  int64_t MessageSize() override { return size; }
  int OnHeader(const char* name, const char* value) override {
    shown.push_back(std::string(name) + std::string(": ") + value);
    return 0;
  }
  int OnHeaderRaw(const char* name, const char* value) override {
    raw.push_back(std::string(name) + std::string(": ") + value);
    return 0;
  }
  int OnEndOfHeaders() override {
    ++endOfHeaders;
    return 0;
  }
  int OnTransfer(int32_t, int64_t, int32_t percent, const char* line, int32_t length,
                 bool) override {
    lines.emplace_back(line, static_cast<size_t>(length));
    percents.push_back(percent);
    return 0;
  }
  int OnEndOfMessage() override {
    ++endOfMessage;
    return 0;
  }
  std::vector<std::string> replies, errors, shown, raw, lines;
  std::vector<int32_t> percents;
  int endOfHeaders = 0;
  int endOfMessage = 0;
  int64_t size = 0;
};

// Drops the result of OnLine, so the lines after a failed one are still delivered; a test that
// needs the code calls OnLine itself.
void Feed(RetrievedMessageHandler& handler, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    handler.OnLine(line.data(), static_cast<int32_t>(line.size()), true);
}

TEST(RetrievedMessage, DotStuffingAndTheEndLine) {
  RecordingOwner owner;
  owner.size = 40;
  RetrievedMessageHandler handler(owner);
  test::SplitStream target;
  // Taking 3 bytes a call makes the handler repeat its writes until a line is through.
  target.writePiece = 3;
  handler.Target = &target;
  handler.WriteMessage = handler.AccumulateMessage = handler.AccumulateHeaders = true;
  handler.OnLine("+OK", 3, true);
  handler.State = RetrievedMessageHandler::kStateHeaders;
  // One leading dot is removed, so ".." becomes "." and ".body" becomes "body", while "." alone
  // ends the message. The last line then counts as a reply again.
  Feed(handler, {"Subject: hi", "", "..", ".body", "x", ".", "+OK next"});
  EXPECT_EQ((std::vector<std::string>{"+OK", "+OK next"}), owner.replies);
  EXPECT_EQ("Subject: hi\r\n\r\n.\r\nbody\r\nx\r\n", target.written);
  EXPECT_EQ(target.written, std::string(handler.MessageText.CStr()));
  // The empty line that ends the headers goes to the target and the message text, but not to the
  // header text.
  EXPECT_STREQ("Subject: hi\r\n", handler.HeaderText.CStr());
  EXPECT_EQ(1, owner.endOfHeaders);
  EXPECT_EQ(1, owner.endOfMessage);
  EXPECT_EQ((std::vector<std::string>{".", "body", "x"}), owner.lines);
  EXPECT_GT(owner.percents.back(), 0);
  EXPECT_EQ(RetrievedMessageHandler::kStateReplies, handler.State);
}

TEST(RetrievedMessage, LoneDotKeptOnlyWithBothFlags) {
  // The two low bits give the four combinations of the flags. Only 3 sets both: the dot is then
  // delivered as a second line and the message stays open.
  for (int flags = 0; flags < 4; ++flags) {
    RecordingOwner owner;
    RetrievedMessageHandler handler(owner);
    handler.State = RetrievedMessageHandler::kStateBody;
    handler.KeepLoneDot = flags & 1;
    handler.KeepLoneDotToo = flags & 2;
    Feed(handler, {"a", "."});
    EXPECT_EQ(flags == 3 ? 0 : 1, owner.endOfMessage) << flags;
    EXPECT_EQ(flags == 3 ? 2u : 1u, owner.lines.size()) << flags;
  }
  // A "." in the headers ends headers and message at once.
  RecordingOwner owner;
  RetrievedMessageHandler handler(owner);
  handler.State = RetrievedMessageHandler::kStateHeaders;
  Feed(handler, {"To: a", "."});
  EXPECT_EQ(1, owner.endOfHeaders);
  EXPECT_EQ(1, owner.endOfMessage);
}

TEST(RetrievedMessage, JapaneseSubjectIsShownDecoded) {
  const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";
  ByteString word;
  ASSERT_EQ(0, EncodeISO2022JPWord(word, sjis.c_str()));
  RecordingOwner owner;
  RetrievedMessageHandler handler(owner);
  handler.CharsetMode = 1;
  handler.State = RetrievedMessageHandler::kStateHeaders;
  const std::string subject = std::string("Subject: ") + word.CStr();
  const std::string folded = std::string(" ") + word.CStr();
  // Only the subject and its folded line are shown decoded; the folded line has no name of its
  // own, hence the bare colon. X-Other stays encoded, and the raw notification keeps even the
  // subject as it came.
  Feed(handler, {subject, folded, std::string("X-Other: ") + std::string(word.CStr()), ""});
  ASSERT_EQ(3u, owner.shown.size());
  EXPECT_EQ("Subject: " + sjis, owner.shown[0]);
  EXPECT_EQ(": " + sjis, owner.shown[1]);
  EXPECT_EQ("X-Other: " + std::string(word.CStr()), owner.shown[2]);
  EXPECT_EQ(subject, owner.raw[0]);
  // The body is taken from ISO-2022-JP to Shift_JIS, as the headers announced it.
  Feed(handler, {"\x1B$BF|\x1B(B"});
  // The escape sequences around the character are dropped, and its JIS bytes 46 7C become 93 FA,
  // the first character of sjis.
  EXPECT_EQ("\x93\xFA", owner.lines.back());
}

TEST(RetrievedMessage, WithoutTheWriteFlagNothingReachesTheTarget) {
  RecordingOwner owner;
  RetrievedMessageHandler handler(owner);
  test::SplitStream target;
  handler.Target = &target;
  handler.State = RetrievedMessageHandler::kStateHeaders;
  Feed(handler, {"A: b", "", "body", "."});
  // The target is set but WriteMessage is not, so only the owner hears of the header and the body
  // line.
  EXPECT_TRUE(target.written.empty());
  EXPECT_EQ(1u, owner.raw.size());
  EXPECT_EQ(1u, owner.lines.size());
}

TEST(RetrievedMessage, FailingWritesAreReportedAndTheTransferGoesOn) {
  RecordingOwner owner;
  RetrievedMessageHandler handler(owner);
  test::SplitStream target;
  target.writePiece = 0;
  handler.Target = &target;
  handler.WriteMessage = true;
  handler.State = RetrievedMessageHandler::kStateBody;
  // A target that takes nothing makes OnLine return a nonzero code, but the handler stays usable
  // for the next line.
  EXPECT_NE(0, handler.OnLine("x", 1, true));
  Feed(handler, {"y", "."});
  // One error each for "x" and "y"; the closing dot writes nothing and still ends the message.
  EXPECT_EQ(2u, owner.errors.size());
  EXPECT_EQ("7 Error writing to LocalFile", owner.errors[0]);
  EXPECT_EQ(1, owner.endOfMessage);
}

}  // namespace
}  // namespace tavrel
