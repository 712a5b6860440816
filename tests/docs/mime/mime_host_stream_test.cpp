// Actions 6 and 7 through host streams served by a plain host callback, as a host program
// serves them through the exported boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/events/host_stream.h"
#include "docs/mime/mime_codec.h"

namespace tavrel {
namespace {

// Plays the host side of a HostStream: Bind ties a Host to HostCallback, and the stream's reads,
// writes, seeks and size queries then arrive there as numbered operations. The first test decodes
// a message from such a stream, then composes a new message that takes the same stream as its part
// and writes to a second host. The second test lets the host claim more bytes than it holds, which
// has to fail both decoding and composing with code 5.
struct Host {
  std::string data;
  int64_t position = 0;
  int64_t claimedSize = -1;  // the size the host reports; -1: the real one
  std::string written;
};

int TAVREL_HOSTAPI HostCallback(void* context, int op, int, void* params[], int lengths[]) {
  Host& h = *static_cast<Host*>(context);
  switch (op) {
    case 500: {
      // Hands out at most 5 bytes a call, so callers must cope with short reads: 100 bytes asked
      // for with 50 left give 5, with 3 left give 3. At the end the count is 0 and the result
      // still 0.
      const int n =
          std::min<int>(std::min(lengths[1], 5), static_cast<int>(h.data.size() - h.position));
      std::memcpy(params[1], h.data.data() + h.position, static_cast<size_t>(n));
      h.position += n;
      lengths[1] = n;
      return 0;
    }
    case 501:
      h.written.append(static_cast<const char*>(params[1]), static_cast<size_t>(lengths[1]));
      return 0;
    case 502: {
      const int32_t origin = *static_cast<int32_t*>(params[2]);
      // The slot is used both ways: it brings the offset and takes back the new position. With 100
      // bytes of data, origin 2 and offset -10 set the position to 90 and return 90.
      int64_t& value = *static_cast<int64_t*>(params[1]);
      h.position = (origin == 1   ? h.position
                    : origin == 2 ? static_cast<int64_t>(h.data.size())
                                  : 0) +
                   value;
      value = h.position;
      return 0;
    }
    case 506:
      *static_cast<int64_t*>(params[1]) =
          h.claimedSize >= 0 ? h.claimedSize : static_cast<int64_t>(h.data.size());
      return 0;
    default:
      return 0;
  }
}

const char kMessage[] =
    "Content-Type: multipart/mixed; boundary=\"h\"\r\n\r\n--h\r\nContent-Type: text/plain\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\naG9zdCBkYXRh\r\n--h--\r\n";

TEST(MIMEHostStream, DecodesAndComposesThroughTheHost) {
  Host in;
  in.data = kMessage;
  HostStream source;
  source.Bind(&in, &HostCallback, 1);
  MIMECodec codec;
  codec.InputStream = &source;
  ASSERT_EQ(0, codec.DoAction(6)) << codec.LastErrorText.CStr();
  ASSERT_EQ(1, codec.PartCount());
  const char* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(0, codec.GetPartDecodedData(0, &data, &length));
  EXPECT_EQ("host data", std::string(data, static_cast<size_t>(length)));

  Host out;
  HostStream target;
  target.Bind(&out, &HostCallback, 2);
  MIMECodec composer;
  composer.Boundary.AssignCStr("o");
  composer.OutputStream = &target;
  ASSERT_EQ(0, composer.SetPartCount(1));
  ASSERT_EQ(0, composer.SetPartInputStream(0, &source));
  // Decoding has moved the source forward; without this rewind the part would not start at the
  // first byte of kMessage.
  source.Seek(0, 0);
  ASSERT_EQ(0, composer.SetPartEncoding(0, 0));
  ASSERT_EQ(0, composer.DoAction(7)) << composer.LastErrorText.CStr();
  // The message goes out unencoded with its own final line break, and one more line break comes
  // before the closing boundary line.
  EXPECT_EQ(
      "--o\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + std::string(kMessage) + "\r\n--o--\r\n",
      out.written);
}

TEST(MIMEHostStream, TruncatedHostStreamFailsWithReadError) {
  Host in;
  in.data = std::string(kMessage).substr(0, 100);
  // The host claims all 136 bytes, without the terminating null, but holds 100, so the data stops
  // inside the name of the part's second header.
  in.claimedSize = static_cast<int64_t>(sizeof kMessage - 1);
  HostStream source;
  source.Bind(&in, &HostCallback, 1);
  MIMECodec codec;
  const char* answer = nullptr;
  // With a missing boundary allowed, the failure below is down to the short read and not to the
  // absent closing line.
  ASSERT_EQ(0, codec.ConfigText("AllowMissingBoundary=true", &answer));
  codec.InputStream = &source;
  EXPECT_EQ(5, codec.DoAction(6));
  EXPECT_STREQ("Can't read from file", codec.LastErrorText.CStr());
  // A part read from a truncated stream while composing fails the same way.
  in.position = 0;
  Host out;
  HostStream target;
  target.Bind(&out, &HostCallback, 2);
  MIMECodec composer;
  composer.OutputStream = &target;
  ASSERT_EQ(0, composer.SetPartCount(1));
  ASSERT_EQ(0, composer.SetPartInputStream(0, &source));
  EXPECT_EQ(5, composer.DoAction(7));
}

}  // namespace
}  // namespace tavrel
