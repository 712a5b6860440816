#include "net/portable/decrypted_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"

namespace tavrel {
namespace {

// Records each unit as "text/flag"; stops the sink when told to.
class Units : public DecryptedDataTarget {
 public:
  int DeliverUnit(const char* data, uint32_t length, int endOfLine) override {
    got.push_back(std::string(data, length) + "/" + std::to_string(endOfLine));
    return got.size() == stopAfter ? 9 : 0;
  }
  std::vector<std::string> got;
  size_t stopAfter = 0;
};

struct Sink {
  explicit Sink(uint32_t capacity, const char* terminator = nullptr) {
    buffer.Reserve(capacity);
    if (terminator) buffer.SetTerminator(terminator, static_cast<uint32_t>(strlen(terminator)));
  }
  int Put(const std::string& data, bool flush) {
    return SinkDecryptedData(buffer, overflow, data.data(), static_cast<uint32_t>(data.size()),
                             flush, units);
  }
  LineBuffer buffer;
  ByteString overflow;
  Units units;
};

TEST(DecryptedSink, TwoLinesOfOneRecordAreTwoUnits) {
  Sink s(2048, "\r\n");
  ASSERT_EQ(0, s.Put("first\r\nsecond\r\nthi", false));
  EXPECT_EQ((std::vector<std::string>{"first/1", "second/1"}), s.units.got);
  // The rest of a line waits for its end, also at a flush.
  ASSERT_EQ(0, s.Put("", true));
  EXPECT_EQ(2u, s.units.got.size());
  ASSERT_EQ(0, s.Put("rd\r\n", true));
  EXPECT_EQ("third/1", s.units.got.back());
}

TEST(DecryptedSink, BlocksWaitFor256BytesUntilTheReceiveEnds) {
  Sink s(2048);
  ASSERT_EQ(0, s.Put(std::string(100, 'a'), false));
  ASSERT_EQ(0, s.Put(std::string(100, 'b'), false));
  EXPECT_TRUE(s.units.got.empty());
  ASSERT_EQ(0, s.Put(std::string(56, 'c'), false));
  ASSERT_EQ(1u, s.units.got.size());
  EXPECT_EQ(std::string(100, 'a') + std::string(100, 'b') + std::string(56, 'c') + "/0",
            s.units.got[0]);
  ASSERT_EQ(0, s.Put("tail", false));
  EXPECT_EQ(1u, s.units.got.size());
  ASSERT_EQ(0, s.Put("", true));
  EXPECT_EQ("tail/0", s.units.got.back());
}

TEST(DecryptedSink, DataBeyondTheBufferWaitsAndFlowsInOrder) {
  // 10000 bytes into a 300-byte buffer: blocks of the buffer's size, nothing lost or reordered.
  Sink s(300);
  std::string data;
  for (int i = 0; i < 10000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  ASSERT_EQ(0, s.Put(data, true));
  std::string joined;
  for (const std::string& u : s.units.got) {
    ASSERT_LE(u.size() - 2, 300u);
    joined += u.substr(0, u.size() - 2);
  }
  EXPECT_EQ(data, joined);
  EXPECT_TRUE(s.overflow.IsEmpty());
  // A line longer than the buffer goes on in pieces marked 0, then its end marked 1.
  Sink lines(16, "\n");
  ASSERT_EQ(0, lines.Put(std::string(40, 'x') + "\nend\n", false));
  EXPECT_EQ((std::vector<std::string>{std::string(16, 'x') + "/0", std::string(16, 'x') + "/0",
                                      std::string(8, 'x') + "/1", "end/1"}),
            lines.units.got);
}

TEST(DecryptedSink, AHandlerThatStopsKeepsTheRest) {
  Sink s(2048, "\n");
  s.units.stopAfter = 1;
  EXPECT_EQ(9, s.Put("a\nb\nc\n", false));
  EXPECT_EQ((std::vector<std::string>{"a/1"}), s.units.got);
  s.units.stopAfter = 0;
  ASSERT_EQ(0, s.Put("", true));
  EXPECT_EQ((std::vector<std::string>{"a/1", "b/1", "c/1"}), s.units.got);
}

TEST(DecryptedSink, AnOverflowThatCannotGrowGives200) {
  Sink s(16);
  plat::SetHeapFailureAfter(0);
  const int rc = s.Put(std::string(100000, 'z'), false);
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(200, rc);
  EXPECT_TRUE(s.overflow.IsEmpty());
}

}  // namespace
}  // namespace tavrel
