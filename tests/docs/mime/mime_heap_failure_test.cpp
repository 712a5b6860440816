// Allocation failures at every step of composing and decoding: each ends with a code, never a
// crash or a leak, and a run that succeeds gives the same message as without failures.
#include <gtest/gtest.h>

#include <string>

#include "docs/mime/mime_codec.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

// Runs composing and decoding under a heap limit set by plat::SetHeapFailureAfter and checks what
// each run leaves behind. Compose and Decode keep their codec local, so its blocks are due back on
// return, and they pass on the first nonzero code. One test compares runs under rising limits with
// a reference made without a limit; the other decodes 3000 parts under limits growing by about
// half. A limit outlasts the call that sets it, so -1 lifts it after each step, and this guard
// does so when a test leaves early.
struct HeapFailureReset {
  ~HeapFailureReset() { plat::SetHeapFailureAfter(-1); }
};

int Compose(std::string& out) {
  MIMECodec codec;
  // A fixed boundary keeps the output the same from run to run, which the byte comparison with the
  // reference needs.
  codec.Boundary.AssignCStr("fixed");
  codec.MessageHeaders.AssignCStr("Subject: heap");
  int r = codec.SetPartCount(3);
  const std::string big(5000, '\xAB');
  if (!r) r = codec.SetPartDecodedString(0, "text body\r\n", 11);
  if (!r) r = codec.SetPartDecodedString(1, big.data(), static_cast<int32_t>(big.size()));
  if (!r) r = codec.SetAttachmentDefaults(1, "\xC3\xA9t\xC3\xA9.bin");
  if (!r) r = codec.SetPartDecodedString(2, "del\x7F", 4);
  if (!r) r = codec.DoAction(4);
  if (!r) out.assign(codec.Message.Data(), static_cast<size_t>(codec.Message.Length()));
  return r;
}

int Decode(const std::string& message, std::string& summary) {
  MIMECodec codec;
  codec.CodePage = 65001;
  codec.DecodeMessageHeaders = 1;
  codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
  int r = codec.DoAction(0);
  for (int32_t i = 0; !r && i < codec.PartCount(); ++i) {
    const char* data = nullptr;
    int32_t length = 0;
    r = codec.GetPartDecodedData(i, &data, &length);
    // Each part adds one name:length; item, so equal summaries mean the same number of parts with
    // the same names and decoded lengths.
    if (!r) summary += std::string(codec.Part(i)->Name.CStr()) + ":" + std::to_string(length) + ";";
  }
  return r;
}

TEST(MIMEHeapFailure, EveryAllocationMayFail) {
  std::string reference;
  ASSERT_EQ(0, Compose(reference));
  std::string referenceSummary;
  ASSERT_EQ(0, Decode(reference, referenceSummary));
  HeapFailureReset reset;
  int failures = 0;
  int successes = 0;
  // Counted after the unlimited runs, so that a block they keep for good is not taken for a leak.
  const long live = plat::HeapLiveBlocks();
  for (long allowed = 0; allowed < 400; ++allowed) {
    std::string out;
    plat::SetHeapFailureAfter(allowed);
    const int composed = Compose(out);
    plat::SetHeapFailureAfter(-1);
    if (composed == 0) {
      EXPECT_EQ(reference, out) << allowed;
    }
    std::string summary;
    // Decodes the reference rather than out, so that decoding is tested even where composing
    // failed.
    plat::SetHeapFailureAfter(allowed);
    const int decoded = Decode(reference, summary);
    plat::SetHeapFailureAfter(-1);
    if (decoded == 0) {
      EXPECT_EQ(referenceSummary, summary) << allowed;
    }
    (composed == 0 && decoded == 0 ? successes : failures) += 1;
    EXPECT_EQ(live, plat::HeapLiveBlocks()) << allowed;
  }
  EXPECT_GT(failures, 10);
  EXPECT_GT(successes, 10);
}

// A message of many parts whose records cannot all be had: the decoding ends with 200 and its
// text wherever the heap runs out, and gives back every block it took.
TEST(MIMEHeapFailure, ManyPartsRunningOutOfMemoryFailWith200) {
  std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  for (int i = 0; i < 3000; ++i) {
    message += "--b\r\nContent-Id: <";
    message += std::to_string(i);
    message += ">\r\n\r\nx\r\n";
  }
  message += "--b--\r\n";
  HeapFailureReset reset;
  const long live = plat::HeapLiveBlocks();
  int failed = 0;
  // The limits run 1, 2, 4, 7, 11, 17 and so on up to 27308, 24 rounds in all. Without the + 1,
  // integer division would hold the limit at 1 for ever.
  for (long allowed = 1; allowed < 40000; allowed = allowed * 3 / 2 + 1) {
    int result;
    std::string text;
    {
      // The codec must be gone before the live blocks are counted, so its error text is copied out
      // first.
      MIMECodec codec;
      codec.Message.Assign(message.data(), static_cast<int32_t>(message.size()));
      plat::SetHeapFailureAfter(allowed);
      result = codec.DoAction(0);
      plat::SetHeapFailureAfter(-1);
      text = codec.LastErrorText.CStr();
      if (result == 0) {
        EXPECT_EQ(3000, codec.PartCount()) << allowed;
      }
    }
    if (result != 0) {
      ++failed;
      EXPECT_EQ(kResultOutOfMemory, result) << allowed;
      EXPECT_EQ("Out of memory.", text) << allowed;
    }
    EXPECT_EQ(live, plat::HeapLiveBlocks()) << allowed;
  }
  EXPECT_GT(failed, 10);
}

}  // namespace
}  // namespace tavrel
