/*
 * Checks the HTTP/2 frame classes in both directions and the name and message helpers beside them.
 * The first test fills frames field by field, writes them as hex and compares them with the output
 * of a Python script run as a separate process, then reads some of that script's frames back into
 * fields. The second feeds hand-made hex to Read and looks at the result code, the decoded fields
 * and, for padding errors, the text left in LastErrorText. The last covers name tables, message
 * templates, connection-specific headers and the stream id check.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "net/http/http2/hpack_story.h"
#include "net/http/http2/http2_frame.h"
#include "net/http/http2/http2_names.h"
#include "support/peer_command.h"
#include "support/test_paths.h"

namespace tavrel {
namespace {

using test::BytesToHex;
using test::HexToBytes;

// Copies by length, because frame bytes may include zeros, at which a copy from the pointer alone
// would stop.
std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

// Uses EXPECT rather than ASSERT since gtest's fatal assertions need a void function. A failed
// write is therefore reported here, and the caller goes on with whatever bytes came out.
std::string WriteHex(HTTP2Frame& frame) {
  ByteString out;
  EXPECT_EQ(0, frame.Write(out));
  return BytesToHex(Str(out));
}

// Hands back Read's own code, so that tests can expect refusals too: below, 0 is success, 1 a
// protocol error and 6 a frame whose length does not fit.
int ReadHex(HTTP2Frame& frame, const std::string& hex) {
  std::string bytes = HexToBytes(hex);
  return frame.Read(reinterpret_cast<const uint8_t*>(bytes.data()),
                    static_cast<int32_t>(bytes.size()));
}

// Our frames next to python3-hyperframe's serialisation of the same frames, and each of its
// frames read back into our fields.
TEST(HTTP2Frames, ByteEqualToHyperframe) {
  const std::string dir = test::PeerTempDir("frames");
  const std::string out = dir + "/frames.txt";
  const std::string script =
      test::PeerPath(std::string(TAVREL_SOURCE_DIR) + "/tests/net/http/http2/frames_peer.py");
  // The script gets the output path as PeerPath gives it, while this process opens the same file
  // under its own path.
  ASSERT_EQ(0, test::RunPeerCommand("/usr/bin/python3 " + script + " " + test::PeerPath(out)));
  std::string text;
  ASSERT_TRUE(test::ReadFile(out, text));
  std::map<std::string, std::string> peer;
  std::istringstream lines(text);
  // The file is pairs of name and hex split by white space. A name that came twice would overwrite
  // its entry and show up as a count below 18.
  std::string name, hex;
  while (lines >> name >> hex) peer[name] = hex;
  // The comparison further down walks the peer's map, so a frame missing from it would go
  // unchecked without this count.
  ASSERT_EQ(18u, peer.size());

  std::map<std::string, std::string> ours;
  {
    DataFrame f;
    f.StreamId = 1;
    f.Flags = kHTTP2FlagEndStream;
    f.Data.AssignCStr("hello");
    ours["data"] = WriteHex(f);
  }
  {
    DataFrame f;
    f.StreamId = 3;
    // Only the pad length is set, not the PADDED flag, so matching the peer's padded frame rests
    // on Write adding that flag itself.
    f.PadLength = 3;
    f.Data.AssignCStr("abcdef");
    ours["data-padded"] = WriteHex(f);
  }
  {
    DataFrame f;
    f.StreamId = 1;
    // 70000 is 0x011170, so all three bytes of the frame header's length field are in use; a
    // 16-bit length would lose the leading 01.
    f.Data.AppendRepeated('x', 70000);
    ours["data-large"] = WriteHex(f);
  }
  {
    HeadersFrame f;
    f.StreamId = 1;
    f.Flags = kHTTP2FlagEndHeaders | kHTTP2FlagEndStream;
    // The explicit length fits a fragment that is raw header-block bytes, not text; the frame
    // classes carry it without decoding it.
    f.Fragment.Assign("\x82\x86\x84", 3);
    ours["headers"] = WriteHex(f);
  }
  {
    HeadersFrame f;
    f.StreamId = 5;
    f.Flags = kHTTP2FlagEndHeaders | kHTTP2FlagPriority;
    f.PadLength = 2;
    // The top bit is the exclusive flag and the rest names stream 3. The field keeps both
    // together, as the read-back below expects the whole 0x80000003.
    f.StreamDependency = 0x80000003;
    // This is the byte on the wire; HTTP/2 takes the weight to be one more, here 16.
    f.Weight = 15;
    f.Fragment.Assign("\x82\x87", 2);
    ours["headers-padded-priority"] = WriteHex(f);
  }
  {
    PriorityFrame f;
    f.StreamId = 7;
    f.StreamDependency = 1;
    f.Weight = 200;
    ours["priority"] = WriteHex(f);
  }
  {
    RstSteamFrame f;
    f.StreamId = 1;
    f.ErrorCode = 8;
    ours["rst"] = WriteHex(f);
  }
  {
    SettingsFrame f;
    ours["settings-empty"] = WriteHex(f);
    SettingsFrame ack;
    ack.Flags = kHTTP2FlagAck;
    ours["settings-ack"] = WriteHex(ack);
    SettingsFrame two;
    two.Value(kSettingsMaxConcurrentStreams) = 100;
    two.Value(kSettingsInitialWindowSize) = 2097152;
    ours["settings"] = WriteHex(two);
    // After the write, Payload holds six bytes for each setting, a 2-byte id and a 4-byte value:
    // 0003 with 0x64 = 100, then 0004 with 0x200000 = 2097152.
    EXPECT_EQ("000300000064000400200000", BytesToHex(Str(two.Payload)));
    // Zero is a real value here, distinct from a setting left unset. The frame is also written a
    // second time, so payload left over from the first write would break the match.
    two.Value(kSettingsEnablePush) = 0;
    ours["settings-three"] = WriteHex(two);
  }
  {
    PushPromishFrame f;
    f.StreamId = 1;
    f.Flags = kHTTP2FlagEndHeaders;
    f.PromisedStreamId = 2;
    f.Fragment.Assign("\x82", 1);
    ours["push"] = WriteHex(f);
  }
  {
    PingFrame f;
    // PING carries exactly eight bytes of opaque data.
    f.OpaqueData.AssignCStr("01234567");
    ours["ping"] = WriteHex(f);
    f.Flags = kHTTP2FlagAck;
    ours["ping-ack"] = WriteHex(f);
  }
  {
    GoawayFrame f;
    f.LastStreamId = 5;
    f.ErrorCode = 1;
    f.DebugData.AssignCStr("bye");
    ours["goaway"] = WriteHex(f);
  }
  {
    WindowUpdateFrame f;
    // StreamId stays at its default here, for the window of the whole connection; the next write
    // sets it to 3 for a single stream.
    f.WindowSizeIncrement = 2097152;
    ours["window"] = WriteHex(f);
    f.StreamId = 3;
    f.WindowSizeIncrement = 1;
    ours["window-stream"] = WriteHex(f);
  }
  {
    ContinuationFrame f;
    f.StreamId = 1;
    f.Flags = kHTTP2FlagEndHeaders;
    f.Fragment.Assign("\x84\x85", 2);
    ours["continuation"] = WriteHex(f);
  }
  // A name we did not write makes ours[key] an empty string, so it fails here with the name
  // printed.
  for (const auto& [key, value] : peer) EXPECT_EQ(value, ours[key]) << key;

  // Read back the peer's frames.
  DataFrame data;
  ASSERT_EQ(0, ReadHex(data, peer["data-padded"]));
  EXPECT_EQ("abcdef", Str(data.Data));
  EXPECT_EQ(3u, data.PadLength);
  EXPECT_EQ(3u, data.StreamId);
  // Read runs again on a used frame. Data must be replaced, not extended: 70000 bytes, not 70006.
  ASSERT_EQ(0, ReadHex(data, peer["data-large"]));
  EXPECT_EQ(70000, data.Data.Length());
  HeadersFrame headers;
  ASSERT_EQ(0, ReadHex(headers, peer["headers-padded-priority"]));
  EXPECT_EQ("8287", BytesToHex(Str(headers.Fragment)));
  EXPECT_EQ(0x80000003u, headers.StreamDependency);
  EXPECT_EQ(15u, headers.Weight);
  SettingsFrame settings;
  ASSERT_EQ(0, ReadHex(settings, peer["settings-three"]));
  EXPECT_EQ(0u, settings.Value(kSettingsEnablePush));
  EXPECT_EQ(2097152u, settings.Value(kSettingsInitialWindowSize));
  // A setting absent from the frame reads as the unset marker, which is how callers tell it from
  // the zero sent for push.
  EXPECT_EQ(kHTTP2SettingUnset, settings.Value(kSettingsMaxFrameSize));
  PushPromishFrame push;
  ASSERT_EQ(0, ReadHex(push, peer["push"]));
  EXPECT_EQ(2u, push.PromisedStreamId);
  EXPECT_EQ("82", BytesToHex(Str(push.Fragment)));
  GoawayFrame goaway;
  ASSERT_EQ(0, ReadHex(goaway, peer["goaway"]));
  EXPECT_EQ(5u, goaway.LastStreamId);
  EXPECT_EQ(1u, goaway.ErrorCode);
  EXPECT_EQ("bye", Str(goaway.DebugData));
  WindowUpdateFrame window;
  ASSERT_EQ(0, ReadHex(window, peer["window"]));
  EXPECT_EQ(2097152u, window.WindowSizeIncrement);
}

TEST(HTTP2Frames, ReadingChecksPaddingAndMasksTheReservedBit) {
  DataFrame data;
  // PADDED, pad length 3, length 10: 6 data bytes.
  ASSERT_EQ(0, ReadHex(data,
                       "00000a000880000001"
                       "03616263646566000000"));
  // The 10-byte payload is one pad length byte, six data bytes and three of padding: 10 - 1 - 3 =
  // 6.
  EXPECT_EQ(6, data.Data.Length());
  EXPECT_EQ(1u, data.StreamId);  // the reserved bit is dropped
  // Pad length 10 with length 10.
  DataFrame bad;
  // The pad length byte itself takes one of the ten, so at most nine bytes of padding could
  // follow.
  EXPECT_EQ(1, ReadHex(bad, "00000a0008000000010a616263646566000000"));
  EXPECT_EQ("PROTOCOL_ERROR: Receive Data Frame with PadLength 10 more than dataLen -1.",
            Str(bad.LastErrorText));
  // HEADERS with PADDED and PRIORITY: pad length + 6 must fit.
  HeadersFrame headers;
  // Payload of 7: pad length 1, four bytes of dependency, one of weight, one of padding. 1 + 6 = 7
  // just fits and leaves an empty fragment; in the next frame 2 + 6 = 8 does not.
  EXPECT_EQ(0, ReadHex(headers,
                       "000007012c000000010180000003"
                       "0f00"));
  EXPECT_EQ(0, headers.Fragment.Length());
  HeadersFrame badHeaders;
  EXPECT_EQ(1, ReadHex(badHeaders,
                       "000007012c000000010280000003"
                       "0f00"));
  EXPECT_EQ("PROTOCOL_ERROR: Receive HeadersFrame have padLength more than dataLength",
            Str(badHeaders.LastErrorText));
  // An unknown setting is read and ignored; a length not a multiple of 6 is refused.
  SettingsFrame settings;
  EXPECT_EQ(0, ReadHex(settings,
                       "00000c040000000000"
                       "000800000001"
                       "000500004000"));
  EXPECT_EQ(16384u, settings.Value(kSettingsMaxFrameSize));
  SettingsFrame odd;
  EXPECT_EQ(6, ReadHex(odd,
                       "000005040000000000"
                       "0008000000"));
  // A frame shorter than its fields.
  RstSteamFrame rst;
  // Four payload bytes follow, but the header declares three. The declared length decides, and an
  // error code needs four.
  EXPECT_EQ(6, ReadHex(rst, "00000303000000000100000008"));
  GoawayFrame goaway;
  EXPECT_EQ(6, ReadHex(goaway, "00000407000000000000000005"));
  WindowUpdateFrame window;
  EXPECT_EQ(6, ReadHex(window, "00000408000000000000"));  // header says 4, 2 bytes there
}

TEST(HTTP2Names, TablesAndTemplates) {
  const char* states[] = {"IDLE",
                          "OPENED",
                          "RESERVED_LOCAL",
                          "RESERVED_REMOTE",
                          "HALFCLOSED_REMOTE",
                          "HALFCLOSED_LOCAL",
                          "CLOSED",
                          "UNKNOWN"};
  // Index 7 is already past the seven named states, so both ends of the range are tried together
  // with -1 below.
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(states[i], HTTP2StreamStateName(i));
  EXPECT_STREQ("UNKNOWN", HTTP2StreamStateName(-1));
  const char* types[] = {"DataFrame",         "HeadersFrame",      "PriorityFrame", "RstSteamFrame",
                         "SettingsFrame",     "PushPromishFrame",  "PingFrame",     "GoawayFrame",
                         "WindowUpdateFrame", "ContinuationFrame", "UnKnownFrame"};
  // The index is the frame type number on the wire, 0 to 9; 10 is the first without a name.
  for (uint32_t i = 0; i < 11; ++i) EXPECT_STREQ(types[i], HTTP2FrameTypeName(i));
  ByteString name;
  // The number is kept in hex even when the code has no name of its own: 0x1e falls back to
  // INTERNAL_ERROR. Each call replaces what name held.
  HTTP2ErrorCodeName(0x1e, name);
  EXPECT_EQ("0x1e (INTERNAL_ERROR)", Str(name));
  HTTP2ErrorCodeName(0, name);
  EXPECT_EQ("0x0 (INTERNAL_ERROR)", Str(name));
  HTTP2ErrorCodeName(8, name);
  EXPECT_EQ("0x8 (CANCEL)", Str(name));
  HTTP2ErrorCodeName(10, name);
  EXPECT_EQ("0xa (CONNECT_ERROR)", Str(name));
  HTTP2ErrorCodeName(13, name);
  EXPECT_EQ("0xd (HTTP_1_1_REQUIRED)", Str(name));
  EXPECT_STREQ("The stream was no longer needed.", HTTP2ErrorCodeText(8));
  EXPECT_STREQ("The endpoint did not received a timely response to a SETTINGS frame.",
               HTTP2ErrorCodeText(4));
  EXPECT_STREQ("The endpoint encountered an unexpected internal error.", HTTP2ErrorCodeText(2));
  EXPECT_STREQ("The endpoint encountered an unexpected internal error.", HTTP2ErrorCodeText(0));
  ByteString text;
  // A placeholder may occur more than once and in any order; the next call swaps the two arguments
  // and replaces the old text.
  HTTP2FormatMessage2(text, "{0}-{1}-{0}", "a", "b");
  EXPECT_EQ("a-b-a", Str(text));
  HTTP2FormatMessage2Ints(text, "{1}/{0}", 7, -3);
  EXPECT_EQ("-3/7", Str(text));
  HTTP2FormatErrorCode(text, "code {0}", 255);
  EXPECT_EQ("code 0xff", Str(text));
  HTTP2FormatMessageInt(text, "n={0}", 42);
  EXPECT_EQ("n=42", Str(text));

  // Names compare without regard to case, but the hyphen counts, so "keepalive" passes. "te"
  // depends on its value: "trailers" in either case is allowed, "gzip" is not.
  struct Case {
    const char* name;
    const char* value;
    bool specific;
  } cases[] = {{"Connection", "close", true},
               {"Keep-Alive", "300", true},
               {"keepalive", "1", false},
               {"Proxy-Connection", "x", true},
               {"Transfer-Encoding", "chunked", true},
               {"upgrade", "h2c", true},
               {"te", "trailers", false},
               {"TE", "Trailers", false},
               {"te", "gzip", true},
               {"accept", "*/*", false}};
  for (const Case& c : cases)
    EXPECT_EQ(c.specific, IsConnectionSpecificHeader(c.name, c.value)) << c.name;

  EngineBase connection;
  // A new frame has stream id 0, which a DATA frame must not use. The error text lands on the
  // connection object, not on the frame.
  DataFrame onZero;
  EXPECT_EQ(1, HTTP2CheckStreamId(onZero, connection));
  EXPECT_EQ("PROTOCOL_ERROR", Str(connection.LastErrorText));
  onZero.StreamId = 1;
  EXPECT_EQ(0, HTTP2CheckStreamId(onZero, connection));
}

}  // namespace
}  // namespace tavrel
