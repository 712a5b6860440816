// Allocation failures at every step of building an outgoing message: each ends with 200 (or the
// codec's code), never a crash or a leak, and the next build gives the undisturbed message.
#include <gtest/gtest.h>

#include <string>

#include "docs/smtp/portable/boundary_text.h"
#include "docs/smtp/portable/html_body.h"
#include "docs/smtp/portable/message_composition.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

struct HeapFailureReset {
  ~HeapFailureReset() { plat::SetHeapFailureAfter(-1); }
};

struct Built {
  int result = 0;
  std::string block;
  std::string text;
};

// The header block built for sending and the message text, after the steps' result r.
Built Finish(int r, MessageHeaders& headers, const MessageContent& content) {
  Built built;
  if (!r) r = headers.BuildMessageHeaders(true);
  built.result = r;
  if (!r) {
    built.block = headers.HeaderBlock().CStr();
    built.text.assign(content.MessageText.Data(),
                      static_cast<size_t>(content.MessageText.Length()));
  }
  return built;
}

Built Build() {
  MessageHeaders headers;
  MessageContent content;
  MessageComposition composition;
  composition.ResetComposition(0);
  int32_t mode = 0;
  ByteString temp;
  TextString error;
  const std::string big(3000, '\xAB');
  int r = headers.SetCharset("utf-8");
  if (!r) r = headers.Recipients.ParseAddresses("\"A, B\" <a@example.org>, c@example.org", 0);
  if (!r) r = headers.Recipients.ParseAddresses("d@example.org", 1);
  if (!r) r = headers.From.AssignCStr("Sender <s@example.org>");
  if (!r) r = headers.Subject.AssignCStr("caf\xC3\xA9 subject");
  if (!r) r = headers.Date.AssignCStr("Mon, 1 Jan 2024 00:00:00 GMT");
  if (!r) r = headers.MessageId.AssignCStr("fixed-id");
  if (!r) r = composition.SetHeadersText("X-Host: 1\r\n more");
  if (!r) r = composition.SetBodyText("body\r\n.\r\n", 0);
  if (!r) r = composition.AddAttachment("");
  if (!r)
    r = composition.SetAttachmentData(0, big.data(), static_cast<int32_t>(big.size()), "b.bin");
  if (!r) r = composition.ComposeMessage(headers, content, mode, 0, temp, nullptr, error);
  return Finish(r, headers, content);
}

// An HTML message as BuildRawMessage makes it: the import, then the body in memory (an image from
// a data: URI, an attachment) and the header block.
Built BuildHTML() {
  HTMLImport html;
  MessageHeaders headers;
  MessageContent content;
  MessageComposition composition;
  MIMECodec alternative;
  MIMECodec related;
  composition.ResetComposition(0);
  int32_t mode = 0;
  ByteString temp;
  TextString error;
  html.ConvertImgData2CID = 1;
  int r = headers.SetCharset("utf-8");
  if (!r) r = headers.Recipients.ParseAddresses("\"J\xC3\xBCrgen\" <j@example.org>", 0);
  if (!r) r = headers.From.AssignCStr("s@example.org");
  if (!r) r = headers.Subject.AssignCStr("caf\xC3\xA9 report");
  if (!r) r = headers.Date.AssignCStr("Mon, 1 Jan 2024 00:00:00 GMT");
  if (!r) r = headers.MessageId.AssignCStr("fixed-id");
  if (!r)
    r = html.ImportHTML(
        "<p>.Hi &amp; caf\xC3\xA9</p><img src=\"data:image/gif;base64,R0lGODlh\"><pre> x</pre>", 0);
  if (!r) r = composition.AddAttachment("");
  if (!r) r = composition.SetAttachmentData(0, "att\0x", 5, "a.bin");
  HTMLBodyParts parts{html, composition, headers, content, alternative, related, mode, 0, 0, error};
  if (!r) r = BuildHTMLBody(parts, temp, true);
  return Finish(r, headers, content);
}

std::string WithoutBoundary(const Built& built) {
  return test::WithoutBoundaries(built.block + built.text);
}

TEST(MailHeapFailure, EveryAllocationMayFail) {
  for (Built (*build)() : {&Build, &BuildHTML}) {
    const Built reference = build();
    ASSERT_EQ(0, reference.result);
    HeapFailureReset reset;
    const long live = plat::HeapLiveBlocks();
    int failures = 0;
    int successes = 0;
    // Past the last allocation every build succeeds: twenty in a row end the run.
    int inARow = 0;
    for (long allowed = 0; allowed < 4000 && inARow < 20; ++allowed) {
      plat::SetHeapFailureAfter(allowed);
      const Built built = build();
      plat::SetHeapFailureAfter(-1);
      EXPECT_EQ(live, plat::HeapLiveBlocks()) << "after " << allowed;
      if (built.result) {
        ++failures;
        inARow = 0;
        EXPECT_TRUE(built.result == 200 || built.result == kMIMEInvalidPart)
            << built.result << " after " << allowed;
        continue;
      }
      EXPECT_EQ(WithoutBoundary(reference), WithoutBoundary(built)) << "after " << allowed;
      ++successes;
      ++inARow;
      const Built again = build();
      EXPECT_EQ(WithoutBoundary(reference), WithoutBoundary(again));
    }
    EXPECT_GT(failures, 20);
    EXPECT_EQ(20, inARow);
  }
}

}  // namespace
}  // namespace tavrel
