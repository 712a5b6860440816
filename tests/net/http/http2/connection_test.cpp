/*
 * Checks the client side of an HTTP/2 connection against a scripted peer, with no real socket. A
 * Session ties a ScriptOwner to an HTTP2Connection: server bytes go in through owner.Receive, and
 * what the client writes comes back out as parsed frames from owner.TakeFrames. Most tests open a
 * stream first, call TakeFrames to discard the preface and request, then feed frames and compare
 * events, body, windows and answers. The windows, the header tables and the stream number live in
 * the connection, so the order of the calls within one test matters. Faults that end a request are
 * kept as rows of one table and run by a single test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http/http2/hpack_coding.h"
#include "net/http/http2/hpack_story.h"
#include "net/http/http2/http2_connection.h"
#include "net/http/http2/http2_names.h"
#include "net/http/http2/script_owner.h"
#include "platform/clock.h"

namespace tavrel {
namespace {

using test::FrameBytes;
using test::HexToBytes;
using test::ScriptOwner;
using test::SentFrame;
using test::ServerHeaders;
using test::Setting;
using test::U32;

// Copies by length and not up to the first NUL, so bytes inside the string cannot cut it short.
std::string Str(const ByteString& s) {
  return std::string(s.CStr(), s.Length());
}

// The member order matters: connection is built from owner, so owner has to be constructed first
// and destroyed last. The pointer back is set in the constructor body, when both exist. A copied
// Session would still point at the first one's connection, so each test makes its own.
struct Session {
  ScriptOwner owner;
  HTTP2Connection connection{owner};
  ServerHeaders server;

  Session() { owner.connection = &connection; }

  // Sends the preface only on the first call, so a test can call Open again for the next stream on
  // the same connection. With endStream the request is a GET that closes the client's side at
  // once; without it, a POST whose body is still to come. An ASSERT that fails in here returns
  // from Open alone, and the calling test runs on.
  void Open(bool endStream = true, std::vector<std::string> extra = {}) {
    if (!connection.PrefaceSent) {
      ASSERT_EQ(0, connection.SendPreface());
    }
    // The list is flat, names and values by turns, so extra must hold an even number of strings.
    StringList list;
    std::vector<std::string> fields = {
        ":method",       endStream ? "GET" : "POST", ":scheme", "http", ":path", "/", ":authority",
        "127.0.0.1:8080"};
    fields.insert(fields.end(), extra.begin(), extra.end());
    for (const auto& f : fields) list.Append(f.data(), static_cast<int32_t>(f.size()));
    ASSERT_EQ(0, connection.OpenStream(list, endStream));
  }
  // Builds the response head as one complete HEADERS frame. The stream number is read from the
  // connection at the time of the call, so call this after Open; after a second Open it addresses
  // stream 3.
  std::string Head(const std::string& status = "200", bool endStream = false,
                   std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> fields = {{":status", status}};
    fields.insert(fields.end(), more.begin(), more.end());
    return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders | (endStream ? kHTTP2FlagEndStream : 0),
                      connection.Stream.StreamId, server.Block(fields));
  }
};

TEST(HTTP2Connection, PrefaceOpensWithThreeSettingsAndTheWindowUpdate) {
  Session s;
  s.Open();
  ASSERT_EQ(0, s.owner.sent.compare(0, 24, "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"));
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ(kHTTP2Settings, frames[0].type);
  // Settings 2, 3 and 4 are ENABLE_PUSH, MAX_CONCURRENT_STREAMS and INITIAL_WINDOW_SIZE. Push is
  // switched off here, which is why a PUSH_PROMISE counts as a fault further down.
  EXPECT_EQ(Setting(2, 0) + Setting(3, 100) + Setting(4, 2097152), frames[0].payload);
  EXPECT_EQ(kHTTP2WindowUpdate, frames[1].type);
  EXPECT_EQ(0u, frames[1].stream);
  EXPECT_EQ(U32(2097152), frames[1].payload);
  EXPECT_EQ(kHTTP2Headers, frames[2].type);
  EXPECT_EQ(kHTTP2FlagEndHeaders | kHTTP2FlagEndStream, frames[2].flags);
  EXPECT_EQ(1u, frames[2].stream);
  // SETTINGS changes only the windows of streams. The connection's window starts at 65535 by the
  // protocol and grows only by WINDOW_UPDATE, which gives 65535 + 2097152 = 2162687.
  EXPECT_EQ(65535 + 2097152, s.connection.ConnectionReceiveWindow);
  EXPECT_EQ(kStreamHalfClosedLocal, s.connection.Stream.State);
  // The request header block decodes to the list, names in lower case.
  HPACKTable table;
  StringList fields;
  TextString error;
  ASSERT_EQ(0, HPACKDecodeHeaderBlock(reinterpret_cast<const uint8_t*>(frames[2].payload.data()), 0,
                                      static_cast<int32_t>(frames[2].payload.size()), table, 4096,
                                      fields, error));
  // Four fields, each a name and a value, give 8 items; item 6 is therefore the name of the fourth
  // field.
  EXPECT_EQ(8, fields.Count());
  EXPECT_STREQ(":authority", fields.Item(6));
  bool logged = false;
  for (const auto& l : s.owner.logs)
    logged |= l == "3|HTTP2|Send HTTP/2 Frame type is SettingsFrame(4).";
  EXPECT_TRUE(logged);
}

TEST(HTTP2Connection, AResponseWithSettingsPingAndBody) {
  Session s;
  s.Open();
  s.owner.TakeFrames();
  std::string in = FrameBytes(kHTTP2Settings, 0, 0, Setting(3, 128) + Setting(1, 256)) +
                   FrameBytes(kHTTP2Ping, 0, 0, "abcdefgh") +
                   s.Head("200", false, {{"content-type", "text/plain"}}) +
                   FrameBytes(kHTTP2Data, 0, 1, "hello ") +
                   FrameBytes(kHTTP2Data, kHTTP2FlagEndStream, 1, "world");
  // Split at every byte: the frames come out the same.
  for (char c : in) ASSERT_EQ(0, s.owner.Receive(std::string(1, c)));
  EXPECT_EQ(
      (std::vector<std::string>{":status: 200", "content-type: text/plain", "<head>", "<end>"}),
      s.owner.events);
  EXPECT_EQ("hello world", s.owner.body);
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  // Only the SETTINGS and the PING need an answer. The 11 body bytes are far too few to make the
  // connection give back any window.
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(kHTTP2Settings, frames[0].type);
  EXPECT_EQ(kHTTP2FlagAck, frames[0].flags);
  EXPECT_EQ("", frames[0].payload);
  EXPECT_EQ(kHTTP2Ping, frames[1].type);
  EXPECT_EQ(kHTTP2FlagAck, frames[1].flags);
  // A PING is acknowledged with the same 8 bytes it carried, which lets the sender match the two.
  EXPECT_EQ("abcdefgh", frames[1].payload);
  // Setting 3 limits the streams the client may open; setting 1 limits the table its header
  // encoder may use. The latter shows up on the wire only with the next header block.
  EXPECT_EQ(128, s.connection.MaxConcurrentStreams);
  EXPECT_EQ(256, s.connection.EncoderTable.MaxSize);
  // Closed takes both ends: the client ended its side with the GET, the server with the last DATA
  // frame.
  EXPECT_EQ(kStreamClosed, s.connection.Stream.State);
  // A finished stream is not reset; the next one is 3 and its block opens with the size update.
  EXPECT_EQ(0, s.connection.CloseStream());
  EXPECT_TRUE(s.owner.TakeFrames().empty());
  s.Open();
  frames = s.owner.TakeFrames();
  // One frame only, since the preface is not sent a second time.
  ASSERT_EQ(1u, frames.size());
  // Client streams have odd numbers, so 3 follows 1. In the size update, 0x3f fills its 5-bit
  // prefix with 31, 0xe1 adds 97 and 0x01 adds 1 * 128, in all 256.
  EXPECT_EQ(3u, frames[0].stream);
  // 0x3f 0xe1 0x01: the size update to 256.
  EXPECT_EQ(HexToBytes("3fe101"), frames[0].payload.substr(0, 3));
}

TEST(HTTP2Connection, FramesInPiecesThatNeverLineUpWithThem) {
  // Pieces of these sizes end inside frame headers, inside payloads and on frame ends; a frame
  // without payload (SETTINGS ACK, an empty DATA) is completed by the header alone.
  for (size_t piece : {size_t{1}, size_t{4}, size_t{9}, size_t{10}, size_t{7000}, size_t{16384},
                       size_t{16396}, size_t{100000}}) {
    // A new session for each piece size, so that windows, header tables and half-read frames do
    // not carry over from the size before.
    Session s;
    s.Open();
    s.owner.TakeFrames();
    std::string body;
    // The leading SETTINGS ACK is nine header bytes and nothing else, and calls for no answer.
    std::string in = FrameBytes(kHTTP2Settings, kHTTP2FlagAck, 0, "") + s.Head();
    for (int i = 0; i < 5; ++i) {
      // Payloads of 16384, 16381, 16378, 16375 and 16372 bytes. The first is the largest the
      // client accepts, and the shrinking by 3 keeps moving the frame ends against the piece ends.
      std::string part(16384 - static_cast<size_t>(i) * 3, static_cast<char>('a' + i));
      // Marks each part with its number. The first part thus starts with a NUL byte, which would
      // expose any handling of the body as a C string.
      part[0] = static_cast<char>(i);
      body += part;
      in += FrameBytes(kHTTP2Data, 0, 1, part);
      // An empty DATA frame without END_STREAM must neither end the stream nor disturb the frame
      // after it.
      if (i == 2) in += FrameBytes(kHTTP2Data, 0, 1, "");
    }
    in += FrameBytes(kHTTP2Data, kHTTP2FlagEndStream, 1, "end");
    body += "end";
    // substr clamps at the end, so the last piece may be shorter. With 100000 the whole input, a
    // little over 81893 bytes, comes in one call.
    for (size_t at = 0; at < in.size(); at += piece)
      ASSERT_EQ(0, s.owner.Receive(in.substr(at, piece))) << piece;
    EXPECT_EQ(body.size(), s.owner.body.size()) << piece;
    // Compared inside EXPECT_TRUE, so a mismatch prints the piece size and not two bodies of 81893
    // bytes.
    EXPECT_TRUE(body == s.owner.body) << piece;
    EXPECT_EQ((std::vector<std::string>{":status: 200", "<head>", "<end>"}), s.owner.events)
        << piece;
    EXPECT_EQ(kStreamClosed, s.connection.Stream.State) << piece;
  }
}

TEST(HTTP2Connection, AnOversizedFrameAfterAWaitingHeaderIsRefused) {
  // The header arrives in two pieces, the second with payload bytes behind it.
  Session s;
  s.Open();
  s.owner.TakeFrames();
  std::string in = s.Head() + FrameBytes(kHTTP2Data, 0, 1, std::string(20000, 'x'));
  const size_t head = s.Head().size();
  // Leaves 4 of the 9 header bytes of the DATA frame waiting in the connection.
  ASSERT_EQ(0, s.owner.Receive(in.substr(0, head + 4)));
  // Five of these 100 bytes complete the header and 95 are payload. The length of 20000 is above
  // 16384, so the frame is refused from its header, without waiting for the other payload bytes.
  EXPECT_EQ(kHTTP2FrameSizeError, s.owner.Receive(in.substr(head + 4, 100)));
  EXPECT_NE(std::string::npos, Str(s.connection.LastErrorText).find("FRAME_SIZE_ERROR"));
}

TEST(HTTP2Connection, HeaderBlockSplitMidFieldOverContinuation) {
  Session s;
  s.Open();
  std::string block =
      s.server.Block({{":status", "200"}, {"x-long", std::string(300, 'z')}}, false);
  // The two end flags travel apart: END_STREAM sits on HEADERS, END_HEADERS on the last
  // CONTINUATION. The cuts at bytes 10 and 110 mean the block has to be joined before it can be
  // decoded, and the stream's end may be reported only after the head.
  std::string in = FrameBytes(kHTTP2Headers, kHTTP2FlagEndStream, 1, block.substr(0, 10)) +
                   FrameBytes(kHTTP2Continuation, 0, 1, block.substr(10, 100)) +
                   FrameBytes(kHTTP2Continuation, kHTTP2FlagEndHeaders, 1, block.substr(110));
  ASSERT_EQ(0, s.owner.Receive(in));
  EXPECT_EQ((std::vector<std::string>{":status: 200", "x-long: " + std::string(300, 'z'), "<head>",
                                      "<end>"}),
            s.owner.events);
}

TEST(HTTP2Connection, UploadGoesOutInFrameSizedPiecesAndWaitsForCredit) {
  Session s;
  // The POST form leaves the client's side open, as SendBody needs.
  s.Open(false);
  s.owner.TakeFrames();
  std::string body(40960, 'b');
  ASSERT_EQ(0, s.connection.SendBody(body.data(), static_cast<int32_t>(body.size()), true));
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  // 40960 = 16384 + 16384 + 8192. The body is below the initial window of 65535, so it goes out
  // without waiting for the server.
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ(16384u, frames[0].payload.size());
  EXPECT_EQ(16384u, frames[1].payload.size());
  EXPECT_EQ(8192u, frames[2].payload.size());
  EXPECT_EQ(0u, frames[0].flags);
  // Only the last piece may carry END_STREAM; a DATA frame after it would be refused.
  EXPECT_EQ(kHTTP2FlagEndStream, frames[2].flags);

  // Past the peer's 65535: the send waits for WINDOW_UPDATE, and a new INITIAL_WINDOW_SIZE
  // moves the open stream's window by the difference.
  Session w;
  w.Open(false);
  w.owner.TakeFrames();
  // Queued before the send, to be taken in only when SendBody runs out of credit. Each DATA byte
  // uses up both the stream's and the connection's window, so both have to be raised before the
  // rest can go.
  w.owner.incoming.push_back(FrameBytes(kHTTP2Settings, 0, 0, Setting(4, 65535 + 20000)));
  w.owner.incoming.push_back(FrameBytes(kHTTP2WindowUpdate, 0, 0, U32(50000)));
  std::string big(80000, 'u');
  // The first 65535 bytes use up both windows. The SETTINGS lifts the stream's window to 20000 but
  // leaves the connection's at 0, so a second wait is needed; after the WINDOW_UPDATE the
  // remaining 14465 bytes go out.
  ASSERT_EQ(0, w.connection.SendBody(big.data(), static_cast<int32_t>(big.size()), true));
  size_t total = 0;
  for (const SentFrame& f : w.owner.TakeFrames()) {
    if (f.type == kHTTP2Data) total += f.payload.size();
  }
  // Summed over the frames, because the places where credit runs out decide how the body is cut.
  EXPECT_EQ(80000u, total);
  EXPECT_EQ(2, w.owner.pumps);
  // 5535 is left on the stream.
  EXPECT_EQ(65535 + 20000 - 80000, w.connection.Stream.SendWindow);
  // 35535 is left on the connection, which SETTINGS did not touch.
  EXPECT_EQ(65535 + 50000 - 80000, w.connection.ConnectionSendWindow);

  // No credit and nothing arriving: the wait ends with 301.
  Session n;
  n.Open(false);
  // 4465 bytes more than the initial window, so the send cannot finish on the credit it starts
  // with.
  std::string more(70000, 'n');
  EXPECT_EQ(301, n.connection.SendBody(more.data(), static_cast<int32_t>(more.size()), true));
}

TEST(HTTP2Connection, AnEmptyBodyStillEndsTheStream) {
  Session s;
  s.Open(false);
  s.owner.TakeFrames();
  // With no bytes to send there must still be a frame, since END_STREAM is a flag that needs a
  // frame to carry it. Without it the server would go on waiting for the body.
  ASSERT_EQ(0, s.connection.SendBody("", 0, true));
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(kHTTP2Data, frames[0].type);
  EXPECT_EQ(kHTTP2FlagEndStream, frames[0].flags);
  EXPECT_EQ("", frames[0].payload);
  EXPECT_EQ(kStreamHalfClosedLocal, s.connection.Stream.State);
}

TEST(HTTP2Connection, ReceiveWindowIsGivenBackAtHalf) {
  Session s;
  s.Open();
  ASSERT_EQ(0, s.owner.Receive(s.Head()));
  // Drops the preface and request, so that only the answers to the DATA frames are counted below.
  s.owner.TakeFrames();
  const std::string chunk(16384, 'd');
  std::vector<SentFrame> updates;
  // 64 * 16384 = 1048576, which takes the stream's window from 2097152 to exactly half, so the
  // update is due on the last round and not before.
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(0, s.owner.Receive(FrameBytes(kHTTP2Data, 0, 1, chunk)));
    for (const SentFrame& f : s.owner.TakeFrames()) {
      f.type == kHTTP2WindowUpdate ? updates.push_back(f) : void();
    }
    if (i == 62) {
      // 63 * 16384 bytes: below half of 2097152 not reached yet.
      EXPECT_TRUE(updates.empty());
    }
  }
  // After 1048576 bytes: the stream's update of 1048576.
  ASSERT_EQ(1u, updates.size());
  // The stream reaches its half before the connection does, because the connection's window is
  // larger by 65535.
  EXPECT_EQ(1u, updates[0].stream);
  EXPECT_EQ(U32(1048576), updates[0].payload);
  // Frames 65 to 72. The stream's window is full again after frame 64, so these eight can bring
  // only the connection's update.
  for (int i = 0; i < 8; ++i) s.owner.Receive(FrameBytes(kHTTP2Data, 0, 1, chunk));
  for (const SentFrame& f : s.owner.TakeFrames()) {
    f.type == kHTTP2WindowUpdate ? updates.push_back(f) : void();
  }
  // The connection window (65535 + 2097152) fell to 1048576 or below: back to 2097152.
  ASSERT_EQ(2u, updates.size());
  // Stream 0 stands for the connection as a whole. After 67 frames its window is 1064959, still
  // above half; after 68 it is 1048575, and the update of 1048577 brings it back to 2097152.
  EXPECT_EQ(0u, updates[1].stream);
  // First at or below 1048576 after 68 frames.
  EXPECT_EQ(U32(2097152 - (65535 + 2097152 - 68 * 16384)), updates[1].payload);
  // Counts the body as well, so window handling that loses or repeats data would show.
  EXPECT_EQ(72u * 16384, s.owner.body.size());
}

TEST(HTTP2Connection, AnswersToTheFramesInHandGoOutInOneWrite) {
  Session s;
  s.Open();
  ASSERT_EQ(0, s.owner.Receive(s.Head()));
  s.owner.TakeFrames();
  // 128 frames of 16384 bytes: the stream's window is given back twice, the connection's once;
  // then SETTINGS and PING to acknowledge.
  std::string in;
  // 128 * 16384 is exactly the stream window announced in the preface. The server may therefore
  // send all of it before it sees any update, and the updates can wait until the whole input has
  // been handled.
  for (int i = 0; i < 128; ++i) in += FrameBytes(kHTTP2Data, 0, 1, std::string(16384, 'd'));
  in += FrameBytes(kHTTP2Settings, 0, 0, Setting(3, 50)) + FrameBytes(kHTTP2Ping, 0, 0, "12345678");
  // Counted from here, as the preface and the request have already caused writes.
  const int before = s.owner.writes;
  ASSERT_EQ(0, s.owner.Receive(in));
  EXPECT_EQ(before + 1, s.owner.writes);
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  // The order is that of the causes: the stream's update after frame 64, the connection's after
  // frame 68, the stream's again after frame 128, then the two acknowledgements. After frame 68
  // the connection has 60 frames to go, 983040 bytes, which do not reach its half again.
  ASSERT_EQ(5u, frames.size());
  EXPECT_EQ(kHTTP2WindowUpdate, frames[0].type);
  EXPECT_EQ(1u, frames[0].stream);
  EXPECT_EQ(kHTTP2WindowUpdate, frames[1].type);
  EXPECT_EQ(0u, frames[1].stream);
  EXPECT_EQ(kHTTP2WindowUpdate, frames[2].type);
  EXPECT_EQ(1u, frames[2].stream);
  EXPECT_EQ(kHTTP2Settings, frames[3].type);
  EXPECT_EQ(kHTTP2FlagAck, frames[3].flags);
  EXPECT_EQ(kHTTP2Ping, frames[4].type);
  EXPECT_EQ(kHTTP2FlagAck, frames[4].flags);
  // A protocol fault's GOAWAY follows the answers already due, in the same write.
  ASSERT_EQ(kHTTP2ProtocolError, s.owner.Receive(FrameBytes(kHTTP2Ping, 0, 0, "abcdefgh") +
                                                 FrameBytes(kHTTP2Data, 0, 2, "x")));
  // The DATA frame names stream 2, which the client did not open and which fails the connection.
  // The PING before it was in order, so its answer must not be lost with the failure.
  EXPECT_EQ(before + 2, s.owner.writes);
  frames = s.owner.TakeFrames();
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(kHTTP2Ping, frames[0].type);
  EXPECT_EQ(kHTTP2Goaway, frames[1].type);
}

TEST(HTTP2Connection, KeepalivePingAfterTheInterval) {
  Session s;
  // Set before Open, so the interval already holds when the connection starts.
  s.connection.KeepaliveInterval = 30;
  s.Open();
  s.owner.TakeFrames();
  // Just after opening, the 30 seconds have not passed, so the check succeeds without sending
  // anything.
  EXPECT_EQ(0, s.connection.CheckKeepalive());
  EXPECT_TRUE(s.owner.TakeFrames().empty());
  // Moves the start back by 31 seconds in place of sleeping. The interval is given in seconds, the
  // tick count in milliseconds.
  s.connection.KeepaliveStart = plat::GetTickCount() - 31000;
  EXPECT_EQ(0, s.connection.CheckKeepalive());
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(kHTTP2Ping, frames[0].type);
  // No ACK flag: this is the client's own question and not the answer to a PING. The payload has
  // to be 8 bytes, as the protocol allows no other length.
  EXPECT_EQ(0u, frames[0].flags);
  EXPECT_EQ(8u, frames[0].payload.size());
}

TEST(HTTP2Connection, ClosingAnOpenStreamResetsItOnce) {
  Session s;
  s.Open(false);
  s.owner.TakeFrames();
  // The POST has not ended on either side, so the server has to be told to stop. Error code 8 is
  // CANCEL.
  EXPECT_EQ(0, s.connection.CloseStream());
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(kHTTP2RstStream, frames[0].type);
  EXPECT_EQ(U32(8), frames[0].payload);
  // The stream's frames that still arrive are dropped; connection frames are still answered.
  EXPECT_EQ(0, s.owner.Receive(s.Head() + FrameBytes(kHTTP2Data, 0, 1, "late") +
                               FrameBytes(kHTTP2Settings, 0, 0, "")));
  EXPECT_TRUE(s.owner.events.empty());
  frames = s.owner.TakeFrames();
  // Only the SETTINGS is answered. The late head and body cause neither an event nor a second
  // reset.
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(kHTTP2FlagAck, frames[0].flags);
  // Sending RST_STREAM on a closed stream is refused.
  s.connection.Stream.State = kStreamClosed;
  EXPECT_EQ(1, s.connection.Stream.SendRstStream());
  EXPECT_EQ("PROTOCOL_ERROR: Send RstStream Frame with error state CLOSED.",
            Str(s.connection.LastErrorText));
}

TEST(HTTP2Connection, SentFieldsWithLineBreaksAreRefused) {
  Session s;
  // Called directly, because Open would also send a valid request and the stream number would move
  // on.
  ASSERT_EQ(0, s.connection.SendPreface());
  s.owner.TakeFrames();
  StringList list;
  for (const char* f : {":method", "GET", "x-bad", "a\r\nb"}) list.AppendCStr(f);
  // The check comes before anything is written, so a refused list leaves no part of a frame on the
  // wire.
  EXPECT_EQ(1, s.connection.OpenStream(list, true));
  EXPECT_TRUE(s.owner.TakeFrames().empty());
  // Connection-specific fields are dropped, the rest lower-cased.
  StringList ok;
  for (const char* f :
       {":method", "GET", "Connection", "close", "TE", "gzip", "TE", "trailers", "X-Mixed", "v"})
    ok.AppendCStr(f);
  // Uses the same connection again: a refused list does not fail it.
  ASSERT_EQ(0, s.connection.OpenStream(ok, true));
  // Five fields go in. Connection is dropped, and so is TE with gzip, as HTTP/2 allows that field
  // only with the value trailers. What stays is :method, te and x-mixed.
  ASSERT_EQ(3, s.connection.Stream.HeaderFields.Count());
  EXPECT_EQ("te", Str(s.connection.Stream.HeaderFields.GetAt(1)->Name));
  EXPECT_EQ("x-mixed", Str(s.connection.Stream.HeaderFields.GetAt(2)->Name));
}

TEST(HTTP2Connection, GoawayLetsALowerStreamFinishAndTakesNoNewOne) {
  Session s;
  s.Open();
  // Last stream 1 and error code 0. Stream 1 is not above the last stream, so the server still
  // means to answer it.
  ASSERT_EQ(0, s.owner.Receive(FrameBytes(kHTTP2Goaway, 0, 0, U32(1) + U32(0))));
  EXPECT_FALSE(s.connection.AcceptsNewStream());
  ASSERT_EQ(0, s.owner.Receive(s.Head("204", true)));
  // The GOAWAY itself must leave no error behind on a request that finishes normally.
  EXPECT_EQ(0, s.connection.LastErrorCode);
  EXPECT_TRUE(s.owner.ended);
  s.connection.CloseStream();
  StringList list;
  list.AppendCStr(":method");
  list.AppendCStr("GET");
  // With the connection closing, the request gets code 162 and not a protocol error, the same code
  // as for a stream the server has reset.
  EXPECT_EQ(162, s.connection.OpenStream(list, true));
}

TEST(HTTP2Connection, BytesReceivedInsideASendWaitForTheFramesInHand) {
  // A SETTINGS frame whose ACK send pumps in a PING: the PING's answer follows the ACK whole.
  Session s;
  s.Open();
  s.owner.TakeFrames();
  // These bytes arrive while the client is in the middle of writing, as happens when a send lets
  // incoming data through.
  s.owner.feedDuringSend = FrameBytes(kHTTP2Ping, 0, 0, "nestedPG");
  ASSERT_EQ(0, s.owner.Receive(FrameBytes(kHTTP2Settings, 0, 0, Setting(3, 5))));
  EXPECT_EQ(0, s.owner.receiveResult);
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  // Were the PING handled at once, inside the send, its answer could land within the ACK or ahead
  // of it.
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(kHTTP2Settings, frames[0].type);
  EXPECT_EQ(kHTTP2Ping, frames[1].type);
  EXPECT_EQ("nestedPG", frames[1].payload);
  // No stray bytes remain behind the two whole frames.
  EXPECT_TRUE(s.owner.sent.empty());

  // A DATA frame whose send takes in a SETTINGS frame: the ACK goes out after the DATA.
  Session u;
  u.Open(false);
  u.owner.TakeFrames();
  // The same nesting, started from SendBody and not from Receive.
  u.owner.feedDuringSend = FrameBytes(kHTTP2Settings, 0, 0, "");
  std::string body(1000, 'd');
  ASSERT_EQ(0, u.connection.SendBody(body.data(), static_cast<int32_t>(body.size()), true));
  frames = u.owner.TakeFrames();
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(kHTTP2Data, frames[0].type);
  // The payload is compared whole, so an ACK written into the middle of the DATA frame would be
  // noticed.
  EXPECT_EQ(body, frames[0].payload);
  EXPECT_EQ(kHTTP2Settings, frames[1].type);
  EXPECT_EQ(kHTTP2FlagAck, frames[1].flags);
}

// Scripted server faults, one row each: the frames after the client's HEADERS on stream 1,
// the code, and a part of the text.
struct Fault {
  const char* name;
  // Called with the open session, so a row can encode headers with its server, ask for a head or
  // change the connection before the bytes arrive. As a plain function pointer it accepts only
  // lambdas without captures.
  std::string (*frames)(Session&);
  // Expected as the connection's last error and, except for 162, also as the result of Receive and
  // as the code in the GOAWAY.
  int code;
  // Searched for inside the error text, so a row may give only the part that tells it from other
  // faults.
  const char* text;
};

// Shows that the limit on the header list must count decoded size: a few bytes on the wire can
// name the same large table entry again and again.
std::string BigEntryThenIndexes(Session& s) {
  std::string block = HexToBytes("40") + s.server.Block({}, false);
  ByteString length;
  // Writes the value's length as an HPACK integer with a 7-bit prefix: 4000 does not fit below
  // 127, so further bytes follow. The top bit stays 0, which marks the value as not Huffman-coded.
  HPACKEncodeInteger(4000, 7, length);
  // 0x40 is a literal that is added to the table under a new name, 0x01 the name's length and 0x78
  // the name x. The entry counts 1 + 4000 + 32 = 4033 bytes, which just fits the 4096-byte table.
  block = HexToBytes("400178") + Str(length) + std::string(4000, 'v');
  // The static table has 61 entries, so the newest dynamic one has index 62, written as the single
  // byte 0xbe (0x80 + 62). 16000 of those times 4033 bytes make 64528000.
  std::string first = FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1,
                                 s.server.Block({{":status", "200"}}, false) + block);
  // Then 16000 indexes of that entry: a list of over 60 MiB from 16 KiB.
  return first + FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders | kHTTP2FlagEndStream, 1,
                            std::string(16000, '\xbe'));
}

// Apart from 162, the codes are those of the HTTP/2 standard: 1 protocol, 3 flow control, 6 frame
// size, 9 compression and 11 enhance your calm. The texts are matched character by character, so a
// message changed in the connection has to be changed here too.
const Fault kFaults[] = {
    {"RstStreamCancel", [](Session&) { return FrameBytes(kHTTP2RstStream, 0, 1, U32(8)); }, 162,
     "HTTP/2 Protocol Error: Stream reset. The stream was no longer needed. Error code 0x8 "
     "(CANCEL)."},
    {"GoawayBelowTheStream",
     [](Session&) { return FrameBytes(kHTTP2Goaway, 0, 0, U32(0) + U32(2) + "busy"); }, 162,
     "did not process the stream. The endpoint encountered an unexpected internal error. Error "
     "code 0x2 (INTERNAL_ERROR)."},
    {"GoawayOnAStream", [](Session&) { return FrameBytes(kHTTP2Goaway, 0, 1, U32(0) + U32(0)); }, 1,
     "PROTOCOL_ERROR: Receive GoAway Frame with StreamIdentifier is not 0."},
    {"SettingsAckWithPayload",
     [](Session&) { return FrameBytes(kHTTP2Settings, kHTTP2FlagAck, 0, Setting(3, 1)); }, 6,
     "FRAME_SIZE_ERROR: Receive Settings Frame with Ack Flags but payloadLen is 6 not 0."},
    {"PingSevenBytes", [](Session&) { return FrameBytes(kHTTP2Ping, 0, 0, "1234567"); }, 6,
     "FRAME_SIZE_ERROR: Receive Ping Frame with PadLen 7 different from Ping Frame PadLen should "
     "be 8."},
    {"PingOnAStream", [](Session&) { return FrameBytes(kHTTP2Ping, 0, 1, "12345678"); }, 1,
     "PROTOCOL_ERROR: Receive Ping Frame with StreamIdentifier is not 0."},
    {"WindowUpdateZero", [](Session&) { return FrameBytes(kHTTP2WindowUpdate, 0, 0, U32(0)); }, 1,
     "PROTOCOL_ERROR: Receive WindowUpdata Frame with WindowIncrement is 0."},
    {"WindowUpdateLength",
     [](Session&) { return FrameBytes(kHTTP2WindowUpdate, 0, 0, U32(1) + "x"); }, 6,
     "FRAME_SIZE_ERROR: Receive WindowUpdate Frame with PadLen 5 different from PadLen should be "
     "4."},
    {"ConnectionWindowOverflow",
     [](Session&) { return FrameBytes(kHTTP2WindowUpdate, 0, 0, U32(0x7FFFFFFF)); }, 3,
     "FLOW_CONTROL_ERROR"},
    {"StreamWindowOverflow",
     [](Session&) { return FrameBytes(kHTTP2WindowUpdate, 0, 1, U32(0x7FFFFFFF)); }, 3,
     "FLOW_CONTROL_ERROR"},
    {"InitialWindowTooLarge",
     [](Session&) { return FrameBytes(kHTTP2Settings, 0, 0, Setting(4, 0x80000000u)); }, 3,
     "FLOW_CONTROL_ERROR"},
    {"DataPastTheWindow",
     [](Session& s) {
       // Lowered by hand so that 101 bytes go one past the window; with the announced size it
       // would take more than 2 MiB.
       s.connection.Stream.ReceiveWindow = 100;
       // The head has to come first, or the DATA frame would fail for arriving before it.
       return s.Head() + FrameBytes(kHTTP2Data, 0, 1, std::string(101, 'x'));
     },
     3, "FLOW_CONTROL_ERROR: Receive Data Frame of 101 bytes beyond the receive window."},
    {"DataOnAnEvenStream", [](Session&) { return FrameBytes(kHTTP2Data, 0, 2, "x"); }, 1,
     "PROTOCOL_ERROR: Receive DataFrame on stream 2, which this client did not open."},
    {"DataOnAnIdleStream", [](Session&) { return FrameBytes(kHTTP2Data, 0, 3, "x"); }, 1,
     "PROTOCOL_ERROR: Receive DataFrame on stream 3, which this client did not open."},
    {"DataOnStreamZero", [](Session&) { return FrameBytes(kHTTP2Data, 0, 0, "x"); }, 1,
     "PROTOCOL_ERROR: Receive Data Frame with StreamIdentifier is 0."},
    {"DataBeforeTheHead", [](Session&) { return FrameBytes(kHTTP2Data, 0, 1, "x"); }, 1,
     "PROTOCOL_ERROR: Receive Data Frame before the response head."},
    {"FrameOver16384",
     [](Session&) { return FrameBytes(kHTTP2Data, 0, 1, "").replace(0, 3, "\x00\x40\x01", 3); }, 6,
     "FRAME_SIZE_ERROR: Receive DataFrame with payloadLen 16385 above 16384."},
    {"MaxFrameSizeTooSmall",
     [](Session&) { return FrameBytes(kHTTP2Settings, 0, 0, Setting(5, 16383)); }, 1,
     "PROTOCOL_ERROR: Receive Settings Frame with SETTINGS_MAX_FRAME_SIZE 16383 outside"},
    {"MaxFrameSizeTooLarge",
     [](Session&) { return FrameBytes(kHTTP2Settings, 0, 0, Setting(5, 16777216)); }, 1,
     "SETTINGS_MAX_FRAME_SIZE 16777216 outside"},
    {"EnablePush", [](Session&) { return FrameBytes(kHTTP2Settings, 0, 0, Setting(2, 1)); }, 1,
     "SETTINGS_ENABLE_PUSH"},
    {"PushPromise",
     [](Session& s) {
       // The payload is the promised stream's number, 2, followed by the promised request's header
       // block.
       return FrameBytes(kHTTP2PushPromise, kHTTP2FlagEndHeaders, 1,
                         U32(2) + s.server.Block({{":method", "GET"}}));
     },
     1, "PROTOCOL_ERROR: Receive PushPromise Frame, but enable accept PushPromise ia false."},
    {"SizeUpdateOver4096",
     [](Session&) {
       // 0x3f gives 31, 0xe2 adds 98 and 0x1f adds 31 * 128 = 3968: together 4097, one above the
       // limit.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, HexToBytes("3fe21f88"));
     },
     9, "COMPRESSION_ERROR: Table size update 4097 above the limit 4096."},
    {"IndexZero",
     [](Session&) { return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, HexToBytes("80")); },
     9, "COMPRESSION_ERROR: Header index 0 is not in the table."},
    {"Index200",
     [](Session&) {
       // 0xff is an indexed field with its 7-bit prefix full, 127, and 0x49 adds 73, giving 200.
       // With nothing added to the table yet, the indexes stop at 61.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, HexToBytes("ff49"));
     },
     9, "COMPRESSION_ERROR: Header index 200 is not in the table."},
    {"TruncatedLiteral",
     [](Session&) {
       // After 0x88 (:status 200) comes a literal whose name claims 10 bytes while only 4 are left
       // in the block.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, HexToBytes("88400a61626364"));
     },
     9, "COMPRESSION_ERROR: Bad header literal."},
    {"IntegerOverflow",
     [](Session&) {
       // The five bytes after the prefix carry 35 bits, all set, which is more than a 32-bit index
       // can hold.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, HexToBytes("ffffffffff7f"));
     },
     9, "COMPRESSION_ERROR: Truncated header index."},
    {"HuffmanEos",
     [](Session&) {
       // 0x41 takes its name from index 1, and 0x84 announces a Huffman value of 4 bytes. They
       // hold 32 one bits, and 30 of those are the end-of-string code, which must not occur within
       // a value.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, HexToBytes("884184ffffffff"));
     },
     9, "COMPRESSION_ERROR: Bad header literal."},
    {"OneMegabyteList", BigEntryThenIndexes, 9, "COMPRESSION_ERROR: Header list too large."},
    {"UpperCaseName",
     [](Session& s) {
       // HTTP/2 field names must be in lower case. The row sends a valid :status first, so the
       // name alone is at fault.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1,
                         s.server.Block({{":status", "200"}, {"X-Upper", "1"}}));
     },
     1, "PROTOCOL_ERROR: Receive a malformed header field X-Upper."},
    {"LineBreakInValue",
     [](Session& s) {
       // Passed on as header text, this value would turn into a second header line.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1,
                         s.server.Block({{":status", "200"}, {"x-a", "1\r\nx: 2"}}));
     },
     1, "malformed header field x-a."},
    {"RequestPseudoHeader",
     [](Session& s) {
       // :path belongs to requests; :status is the only pseudo-header a response may have.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1,
                         s.server.Block({{":status", "200"}, {":path", "/"}}));
     },
     1, "malformed header field :path."},
    {"PseudoAfterRegular",
     [](Session& s) {
       // Both fields are valid by themselves. What fails is the order, since pseudo-headers have
       // to come before the regular ones.
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1,
                         s.server.Block({{"x-a", "1"}, {":status", "200"}}));
     },
     1, "malformed header field :status."},
    {"ConnectionField",
     [](Session& s) {
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1,
                         s.server.Block({{":status", "200"}, {"connection", "close"}}));
     },
     1, "malformed header field connection."},
    {"NoStatus",
     [](Session& s) {
       return FrameBytes(kHTTP2Headers, kHTTP2FlagEndHeaders, 1, s.server.Block({{"x-a", "1"}}));
     },
     1, "without :status"},
    {"BadPaddedPriority",
     [](Session&) {
       // One byte of pad length (2), four of stream dependency and one of weight leave a single
       // byte, 0x88. Two bytes of padding do not fit into that.
       return FrameBytes(kHTTP2Headers,
                         kHTTP2FlagEndHeaders | kHTTP2FlagPadded | kHTTP2FlagPriority, 1,
                         HexToBytes("02800000030f88"));
     },
     1, "PROTOCOL_ERROR: Receive HeadersFrame have padLength more than dataLength"},
    {"InterleavedFrame",
     [](Session& s) {
       // Without END_HEADERS the block stays open, and until it ends only CONTINUATION on the same
       // stream may follow. Even a PING on stream 0 breaks that rule.
       std::string block = s.server.Block({{":status", "200"}});
       return FrameBytes(kHTTP2Headers, 0, 1, block) + FrameBytes(kHTTP2Ping, 0, 0, "12345678");
     },
     1,
     "PROTOCOL_ERROR: Receive PingFrame on stream 0 while a header block waits for CONTINUATION."},
    {"ContinuationOnAnotherStream",
     [](Session& s) {
       // The right frame type on the wrong stream: stream 1 has the open block, the CONTINUATION
       // names 3.
       std::string block = s.server.Block({{":status", "200"}});
       return FrameBytes(kHTTP2Headers, 0, 1, block) +
              FrameBytes(kHTTP2Continuation, kHTTP2FlagEndHeaders, 3, "");
     },
     1, "waits for CONTINUATION"},
    {"ContinuationWithoutHeaders",
     [](Session&) { return FrameBytes(kHTTP2Continuation, kHTTP2FlagEndHeaders, 1, ""); }, 1,
     "PROTOCOL_ERROR: Send Continuation Frame with error state HALFCLOSED_LOCAL."},
    {"PendingBlockBound",
     [](Session&) {
       // With the 16 CONTINUATION frames this makes 17 * 16384 = 278528 bytes. Sixteen frames
       // reach 262144, exactly 256 KiB, and the last one goes past it. END_HEADERS is not set on
       // any of them, so the limit has to apply while the block is still being collected.
       std::string in = FrameBytes(kHTTP2Headers, 0, 1, std::string(16384, '\x88'));
       for (int i = 0; i < 16; ++i)
         in += FrameBytes(kHTTP2Continuation, 0, 1, std::string(16384, '\x88'));
       return in;
     },
     11, "ENHANCE_YOUR_CALM: Receive a header block above 256 KiB."},
    {"PriorityOnStreamZero",
     [](Session&) { return FrameBytes(kHTTP2Priority, 0, 0, U32(1) + "\x10"); }, 1,
     "PROTOCOL_ERROR"},
};

TEST(HTTP2Connection, ServerFaultsFailTheRequestWithTheirCodeAndText) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    // A new session for each row, because a failed connection takes no further request.
    Session s;
    s.Open();
    s.owner.TakeFrames();
    // Built after Open, since the rows rely on stream 1 being open and may change the connection.
    const std::string in = fault.frames(s);
    int result = s.owner.Receive(in);
    // A stream reset is no connection failure: it ends the response and leaves its code.
    if (fault.code == 162) {
      EXPECT_EQ(0, result);
      EXPECT_TRUE(s.owner.ended);
      EXPECT_FALSE(s.connection.Failed);
    } else {
      EXPECT_EQ(fault.code, result);
      EXPECT_TRUE(s.connection.Failed);
      // The server hears why, in a GOAWAY.
      std::vector<SentFrame> frames = s.owner.TakeFrames();
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ(kHTTP2Goaway, frames.back().type);
      // The GOAWAY names 0 as the last stream, as the client has handled no stream opened by the
      // server, followed by the code of the fault.
      EXPECT_EQ(U32(0) + U32(static_cast<uint32_t>(fault.code)), frames.back().payload);
    }
    EXPECT_EQ(fault.code, s.connection.LastErrorCode);
    EXPECT_NE(std::string::npos, Str(s.connection.LastErrorText).find(fault.text))
        << Str(s.connection.LastErrorText);
    // Rows with 162 are exempt, because a reset stream leaves the connection free for the next
    // request. After any other fault a new stream must be refused.
    EXPECT_FALSE(s.connection.AcceptsNewStream() && fault.code != 162);
  }
}

TEST(HTTP2Connection, ARefusedBodyResetsItsStreamAndTheReaderStaysInStep) {
  Session s;
  s.Open();
  s.owner.TakeFrames();
  // Makes the owner refuse body bytes with an error of its own; the connection is to give up the
  // stream and not itself.
  s.owner.refuseBody = 302;
  // The head, three DATA frames and a PING in one piece, then the stream's trailers.
  const std::string in = s.Head() + FrameBytes(kHTTP2Data, 0, 1, "first") +
                         FrameBytes(kHTTP2Data, 0, 1, "second") +
                         FrameBytes(kHTTP2Data, kHTTP2FlagEndStream, 1, "third") +
                         FrameBytes(kHTTP2Ping, 0, 0, "pingpong");
  // Stops 3 bytes short of the end, inside the PING's payload. Losing count while skipping the
  // refused DATA would garble this PING.
  EXPECT_EQ(0, s.owner.Receive(in.substr(0, in.size() - 3)));
  EXPECT_EQ(0, s.owner.Receive(in.substr(in.size() - 3)));
  // One refusal for three DATA frames: once the owner has refused, the rest are dropped without
  // asking it again.
  EXPECT_EQ(1, s.owner.refusals);
  EXPECT_EQ((std::vector<std::string>{":status: 200", "<head>", "<end>"}), s.owner.events);
  EXPECT_FALSE(s.connection.Failed);
  // Refusing the body is the client's choice, so it leaves no connection error.
  EXPECT_EQ(0, s.connection.LastErrorCode);
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  ASSERT_EQ(2u, frames.size());
  // Code 8, CANCEL, goes out for the stream, and the PING behind the dropped frames still gets its
  // answer.
  EXPECT_EQ(kHTTP2RstStream, frames[0].type);
  EXPECT_EQ(1u, frames[0].stream);
  EXPECT_EQ(U32(8), frames[0].payload);
  EXPECT_EQ(kHTTP2Ping, frames[1].type);
  EXPECT_EQ(kHTTP2FlagAck, frames[1].flags);
  // The reset stream is not reset again, and the next stream works.
  EXPECT_EQ(0, s.connection.CloseStream());
  EXPECT_TRUE(s.owner.TakeFrames().empty());
  s.owner.refuseBody = 0;
  s.Open();
  s.owner.TakeFrames();
  EXPECT_EQ(0, s.owner.Receive(s.Head() + FrameBytes(kHTTP2Data, kHTTP2FlagEndStream, 3, "ok")));
  // Exactly these two bytes, so nothing of stream 1's refused body has been kept.
  EXPECT_EQ("ok", s.owner.body);
}

TEST(HTTP2Connection, ConnectionFramesBetweenRequestsAreHandled) {
  Session s;
  s.Open();
  ASSERT_EQ(0, s.owner.Receive(s.Head("200", true)));
  s.connection.CloseStream();
  s.owner.TakeFrames();
  // No stream is open now; these frames concern the connection and have to be handled all the
  // same.
  ASSERT_EQ(0, s.owner.Receive(FrameBytes(kHTTP2Settings, 0, 0, Setting(4, 1000)) +
                               FrameBytes(kHTTP2Ping, 0, 0, "pingpong") +
                               FrameBytes(kHTTP2WindowUpdate, 0, 0, U32(5))));
  std::vector<SentFrame> frames = s.owner.TakeFrames();
  // The SETTINGS and the PING are acknowledged; a WINDOW_UPDATE has no answer.
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(1000, s.connection.PeerInitialWindowSize);
  EXPECT_EQ(65535 + 5, s.connection.ConnectionSendWindow);
  StringList list;
  list.AppendCStr(":method");
  list.AppendCStr("GET");
  ASSERT_EQ(0, s.connection.OpenStream(list, true));
  EXPECT_EQ(3u, s.connection.Stream.StreamId);
  // A new stream starts from the peer's latest initial window, here 1000 and not the default
  // 65535.
  EXPECT_EQ(1000, s.connection.Stream.SendWindow);
}

}  // namespace
}  // namespace tavrel
