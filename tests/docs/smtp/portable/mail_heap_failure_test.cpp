// Allocation failures at every step of building an outgoing message: each ends with 200 (or the
// codec's code), never a crash or a leak, and the next build gives the undisturbed message.
#include <gtest/gtest.h>

#include <string>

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

Built Build() {
  Built built;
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
  if (!r) r = headers.BuildMessageHeaders(true);
  built.result = r;
  if (!r) {
    built.block = headers.HeaderBlock().CStr();
    built.text.assign(content.MessageText.Data(),
                      static_cast<size_t>(content.MessageText.Length()));
  }
  return built;
}

// The block and text with the generated boundary replaced by "B".
std::string WithoutBoundary(const Built& built) {
  std::string all = built.block + built.text;
  const size_t at = built.block.find("boundary=\"");
  if (at == std::string::npos) return all;
  const size_t start = at + 10;
  const std::string boundary = built.block.substr(start, built.block.find('"', start) - start);
  std::string out;
  size_t from = 0;
  for (size_t p = all.find(boundary); p != std::string::npos; p = all.find(boundary, from)) {
    out.append(all, from, p - from).append("B");
    from = p + boundary.size();
  }
  return out.append(all, from, std::string::npos);
}

TEST(MailHeapFailure, EveryAllocationMayFail) {
  const Built reference = Build();
  ASSERT_EQ(0, reference.result);
  HeapFailureReset reset;
  const long live = plat::HeapLiveBlocks();
  int failures = 0;
  int successes = 0;
  for (long allowed = 0; allowed < 600; ++allowed) {
    plat::SetHeapFailureAfter(allowed);
    const Built built = Build();
    plat::SetHeapFailureAfter(-1);
    EXPECT_EQ(live, plat::HeapLiveBlocks()) << "after " << allowed;
    if (built.result) {
      ++failures;
      EXPECT_TRUE(built.result == 200 || built.result == kMIMEInvalidPart)
          << built.result << " after " << allowed;
      continue;
    }
    EXPECT_EQ(WithoutBoundary(reference), WithoutBoundary(built)) << "after " << allowed;
    ++successes;
    const Built again = Build();
    EXPECT_EQ(WithoutBoundary(reference), WithoutBoundary(again));
  }
  EXPECT_GT(failures, 20);
  EXPECT_GT(successes, 0);
}

}  // namespace
}  // namespace tavrel
