/*
 * Checks how traffic is written to a script log: each block of data becomes a quoted expect or
 * send command, depending on its direction. Separate tests cover the test for unpaired line ends
 * and the masking of header values that carry credentials.
 */
#include "core/script_log.h"

#include <string>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

std::string Block(int direction, const std::string& data) {
  TextString out;
  EXPECT_EQ(0, AppendScriptBlock(out, direction, reinterpret_cast<const uint8_t*>(data.data()),
                                 static_cast<uint32_t>(data.size())));
  // Built with the length, so a zero byte in the block would not cut the comparison short.
  return std::string(out.CStr(), out.Length());
}

struct BlockCase {
  int direction;
  std::string data;
  std::string block;
};

TEST(ScriptLog, BlocksOfEachDirectionAndLineEndKind) {
  // Sent data becomes an expect command, received data a send command. A received block with a
  // lone CR or LF is sent as binary with that byte in octal, so "250\n" ends in \012, while a
  // proper CR LF pair stays as it is. Characters special to the script get a backslash. Braces,
  // "|", "~" and bytes outside printable ASCII become three octal digits: 0xFF is \377.
  const BlockCase cases[] = {
      {kTraceSent, "HELO\r\n", "\r\nexpect -exact \"HELO\r\n\"\r\n"},
      {kTraceReceived, "250\n", "\r\nsend -binary \"250\\012\"\r\n"},
      {kTraceReceived, "250\r\n", "\r\nsend -nonewline \"250\r\n\"\r\n"},
      {kTraceReceived, "a\r", "\r\nsend -binary \"a\\015\"\r\n"},
      {kTraceSent, "$5 [x] \"q\" \\", "\r\nexpect -exact \"\\$5 \\[x\\] \\\"q\\\" \\\\\"\r\n"},
      {kTraceSent, std::string("\xFF{|}~\x7F\x01", 7),
       "\r\nexpect -exact \"\\377\\173\\174\\175\\176\\177\\001\"\r\n"},
      {kTraceSent, "", "\r\nexpect -exact \"\"\r\n"},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(c.block, Block(c.direction, c.data)) << c.data;
}

TEST(ScriptLog, OtherDirectionsWriteNothing) {
  // Block also expects result 0, so an unknown direction is skipped and is not an error.
  EXPECT_EQ("", Block(2, "x"));
}

TEST(ScriptLog, RawLineEndsAreLoneCROrLF) {
  struct Case {
    std::string data;
    // True when a CR has no LF right after it or an LF no CR right before it. "\n\r" is thus two
    // lone ends, and in "a\r\n\r" the last CR stands alone.
    bool raw;
  } cases[] = {{"", false},       {"a\r\nb\r\n", false}, {"\n", true},  {"\r", true},
               {"a\r\n\r", true}, {"\n\r", true},        {"abc", false}};
  for (const Case& c : cases)
    EXPECT_EQ(c.raw, HasRawLineEnds(reinterpret_cast<const uint8_t*>(c.data.data()),
                                    static_cast<uint32_t>(c.data.size())))
        << c.data;
}

TEST(ScriptLog, MasksCredentialHeaderValues) {
  struct Case {
    std::string in;
    std::string out;
    bool masked;
  } cases[] = {
      {"GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\nHost: a\r\n\r\n",
       "GET / HTTP/1.1\r\nAuthorization: ********\r\nHost: a\r\n\r\n", true},
      {"proxy-authorization: NTLM abc\r\n", "proxy-authorization: ********\r\n", true},
      {"Cookie: sid=1; x=2\r\nX-Cookie: keep\r\n", "Cookie: ********\r\nX-Cookie: keep\r\n", true},
      {"Host: Authorization: no\r\n", "Host: Authorization: no\r\n", false},
      {"Authorization:\r\n", "Authorization:\r\n", false},
  };
  for (const Case& c : cases) {
    TextString out;
    // The return value tells whether something was masked. An empty value counts as nothing to
    // mask, and the output is filled in either case.
    EXPECT_EQ(c.masked, MaskSensitiveHeaders(reinterpret_cast<const uint8_t*>(c.in.data()),
                                             static_cast<uint32_t>(c.in.size()), out));
    EXPECT_EQ(c.out, std::string(out.CStr(), out.Length()));
  }
}

}  // namespace
}  // namespace tavrel
