/*
 * Drives host streams against a fake host and checks both sides: what the caller gets back and
 * what the host was asked. A test binds a stream to Host::Callback with a Host as context and a
 * tag. The callback first notes the call, then either fails with a fixed answer or serves the
 * operation from a short text. The later tests turn to HostStreams, the array that owns such
 * streams, and check how resizing treats the streams in it.
 */
#include "core/events/host_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace tavrel {
namespace {

// A host serving one text; it records every call.
struct Host {
  struct Call {
    int op, count;
    uint32_t tag;
    int lengthIn;
  };
  std::vector<Call> calls;
  std::string data = "0123456789";
  int64_t position = 0;
  int answer = 0;
  int reportExtra = 0;
  std::string written;
  int origin = -1;

  static int TAVREL_HOSTAPI Callback(void* context, int op, int count, void* params[],
                                     int lengths[]) {
    Host& h = *static_cast<Host*>(context);
    // Recorded before the operation runs, because a read overwrites lengths[1] with its answer.
    // lengthIn is thus what the stream passed in, and params[0] has to point to the tag on each
    // call.
    h.calls.push_back({op, count, *static_cast<uint32_t*>(params[0]), lengths[1]});
    // A failing host leaves params and lengths as they came, so the stream has only the answer to
    // go by.
    if (h.answer) return h.answer;
    switch (op) {
      case 500: {
        // At the end of the data n is 0, which is how the host reports the end: still a successful
        // call.
        int n = std::min<int>(lengths[1], static_cast<int>(h.data.size() - h.position));
        std::memcpy(params[1], h.data.data() + h.position, static_cast<size_t>(n));
        h.position += n;
        // reportExtra inflates the reported count only; no more bytes are copied than fit.
        lengths[1] = n + h.reportExtra;
        return 0;
      }
      case 501:
        h.written.append(static_cast<const char*>(params[1]), static_cast<size_t>(lengths[1]));
        return 0;
      case 502: {
        h.origin = *static_cast<int32_t*>(params[2]);
        // params[1] works both ways: the offset goes in and the new position comes out. With 10
        // bytes, offset -3 from origin 2 gives 7.
        int64_t& value = *static_cast<int64_t*>(params[1]);
        h.position = (h.origin == 2 ? static_cast<int64_t>(h.data.size()) : 0) + value;
        value = h.position;
        return 0;
      }
      case 506:
        *static_cast<int64_t*>(params[1]) = static_cast<int64_t>(h.data.size());
        return 0;
      default:
        return 0;
    }
  }
};

TEST(HostStream, EachOperationIsOneCallOfTheHost) {
  Host host;
  HostStream s;
  s.Bind(&host, &Host::Callback, (3u << 16) | 43);
  char buffer[4];
  EXPECT_EQ(s.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(s.Write("ab", 2), 2);
  EXPECT_EQ(host.written, "ab");
  EXPECT_EQ(s.Seek(-3, 2), 7);
  EXPECT_EQ(host.origin, 2);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Close(), 0);
  ASSERT_EQ(host.calls.size(), 5u);
  const int ops[] = {500, 501, 502, 506, 504};
  // Only read and write pass a length. The other three operations must send 0, not a leftover from
  // the call before.
  const int lengthsIn[] = {4, 2, 0, 0, 0};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(host.calls[i].op, ops[i]);
    EXPECT_EQ(host.calls[i].count, 0);
    EXPECT_EQ(host.calls[i].tag, (3u << 16) | 43);
    EXPECT_EQ(host.calls[i].lengthIn, lengthsIn[i]);
  }
  // Closing does not change what kind of stream this is.
  EXPECT_TRUE(s.IsHostStream());
}

TEST(HostStream, ReadsUntilTheHostReportsTheEnd) {
  Host host;
  HostStream s;
  s.Bind(&host, &Host::Callback, 1);
  std::string all;
  char buffer[3];
  // Ten bytes in steps of three come as 3, 3, 3 and 1; the next read gives 0 and ends the loop.
  for (int32_t n; (n = s.Read(buffer, 3)) > 0;) all.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(all, host.data);
}

TEST(HostStream, HostFailuresGiveTheFailureValues) {
  Host host;
  host.answer = 5;
  HostStream s;
  s.Bind(&host, &Host::Callback, 1);
  char buffer[4];
  // A failed read or write is no end of the data: the caller sees the failure.
  EXPECT_EQ(s.Read(buffer, 4), -1);
  EXPECT_EQ(s.Write("x", 1), -1);
  EXPECT_EQ(s.Seek(1, 0), -1);
  EXPECT_EQ(s.Size(), 0);
}

TEST(HostStream, CountsBeyondTheBufferAreNotBelieved) {
  Host host;
  host.reportExtra = 100;
  HostStream s;
  s.Bind(&host, &Host::Callback, 1);
  char buffer[4];
  // The host copies 4 bytes but reports 104; the stream has to cut that to the 4 asked for.
  EXPECT_EQ(s.Read(buffer, 4), 4);
  EXPECT_EQ(s.Write("ab", 2), 2);
}

TEST(HostStream, UnboundStreamCallsNothing) {
  HostStream s;
  char buffer[4];
  EXPECT_EQ(s.Read(buffer, 4), 0);
  EXPECT_EQ(s.Write("x", 1), 0);
  // Seek cannot answer 0 here as the others do, since 0 is a valid position.
  EXPECT_EQ(s.Seek(0, 0), -1);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Close(), 0);
}

TEST(HostStreams, ShrinkingDeletesWithoutCallingTheHost) {
  Host host;
  HostStreams streams;
  ASSERT_EQ(streams.Resize(3), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(streams.At(i), nullptr);
    EXPECT_FALSE(streams.At(i)->IsBound());
    streams.At(i)->Bind(&host, &Host::Callback, static_cast<uint32_t>(i));
  }
  HostStream* first = streams.At(0);
  ASSERT_EQ(streams.Resize(1), 0);
  EXPECT_EQ(streams.Count(), 1);
  // The surviving stream keeps its address, so pointers taken from At stay good across a shrink.
  EXPECT_EQ(streams.At(0), first);
  EXPECT_TRUE(host.calls.empty());
  streams.Free();
  EXPECT_EQ(streams.Count(), 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST(HostStreams, GrowthThatRunsOutOfMemoryLeavesTheArrayAsItWas) {
  HostStreams streams;
  ASSERT_EQ(streams.Resize(2), 0);
  HostStream* kept = streams.At(1);
  plat::SetHeapFailureAfter(1);
  // The result is kept aside so that the heap setting is put back before an expectation runs.
  int result = streams.Resize(40);
  plat::SetHeapFailureAfter(-1);
  EXPECT_EQ(result, kResultOutOfMemory);
  EXPECT_EQ(streams.Count(), 2);
  EXPECT_EQ(streams.At(1), kept);
}

}  // namespace
}  // namespace tavrel
