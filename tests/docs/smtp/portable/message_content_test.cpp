/*
 * Checks that MessageContent doubles a dot at the start of a line while text is set and appended,
 * and that RemoveLineStartDots gives the original text back.
 */
#include "docs/smtp/portable/message_content.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(MessageContent, LineStartDotsAreDoubledInAnySplit) {
  // A line starts at the beginning of the text or after a line feed, so the lone carriage return
  // in "line\r.no" starts none.
  const struct {
    std::string text;
    std::string stuffed;
  } cases[] = {
      {".", ".."},
      {"a.b\r\n.\r\n", "a.b\r\n..\r\n"},
      {"..x\n.y\r\nz.", "...x\n..y\r\nz."},
      {"\r\n.\r\n", "\r\n..\r\n"},
      {"line\r.no", "line\r.no"},
      {std::string("\n.\0.", 4), std::string("\n..\0.", 5)},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // At split 2 of "\r\n.\r\n" the line feed and the dot arrive in different calls, so appending
    // must take account of how the stored text ends. The first and last splits pass a zero length
    // to one of the calls.
    for (size_t split = 0; split <= c.text.size(); ++split) {
      MessageContent content;
      ASSERT_EQ(0, content.SetMessageText(c.text.data(), static_cast<int32_t>(split)));
      ASSERT_EQ(0, content.AppendMessageText(c.text.data() + split,
                                             static_cast<int32_t>(c.text.size() - split)));
      EXPECT_EQ(c.stuffed, std::string(content.MessageText.Data(),
                                       static_cast<size_t>(content.MessageText.Length())));
      ByteString back;
      ASSERT_EQ(
          0, RemoveLineStartDots(back, content.MessageText.Data(), content.MessageText.Length()));
      EXPECT_EQ(c.text, std::string(back.Data(), static_cast<size_t>(back.Length())));
    }
  }
}

TEST(MessageContent, ReplacingStartsANewLineAndTheRuleCanBeOff) {
  MessageContent content;
  ASSERT_EQ(0, content.SetMessageText("abc", -1));
  ASSERT_EQ(0, content.AppendMessageText(".d", -1));
  EXPECT_STREQ("abc.d", content.MessageText.CStr());
  // Setting replaces "abc.d" instead of continuing it, so this dot is again the first character of
  // a line.
  ASSERT_EQ(0, content.SetMessageText(".e", -1));
  EXPECT_STREQ("..e", content.MessageText.CStr());
  content.AddExtraDot = 0;
  ASSERT_EQ(0, content.SetMessageText(".f\n.g", -1));
  EXPECT_STREQ(".f\n.g", content.MessageText.CStr());
  const char* text;
  int32_t length;
  content.GetMessageText(&text, &length);
  EXPECT_EQ(5, length);
  content.ClearMessageContent();
  EXPECT_TRUE(content.MessageText.IsEmpty());
}

}  // namespace
}  // namespace tavrel
