/*
 * Runs a plain TCP client against a loopback peer whose behaviour each test picks with the command
 * given to Open, such as ECHO, CHUNKS or HOLD. The client learns of socket activity through window
 * messages or through select, and some tests run both ways and expect the same outcome. PumpUntil
 * lets that activity be handled until a condition holds, while the client records events as text
 * and received data as units for the checks to read. Several settings are accepted only while no
 * connection is open, so tests make them before Open.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/socket_api.h"
#include "support/hex_text.h"

namespace tavrel {
namespace {

using test::Peer;
using test::RecordingClient;

// The peer sends the pieces 150 ms apart and closes; answers the units DataIn saw.
std::vector<std::string> UnitsOf(const std::vector<std::string>& pieces, bool lineMode,
                                 const std::string& eol = "") {
  RecordingClient c;
  c.Buffer.SetLineMode(lineMode);
  if (!eol.empty()) c.SetEOL(eol.data(), static_cast<uint32_t>(eol.size()));
  std::string command = "CHUNKS";
  // Each piece travels as hex because the command separates its pieces with spaces, and raw CR or
  // LF inside one would break it apart.
  for (const std::string& p : pieces) command.append(" ").append(test::HexText(p));
  EXPECT_EQ(0, c.Open(command));
  // Waiting for the disconnect and not for a number of units matters: text without a terminator is
  // delivered only when the peer closes.
  EXPECT_TRUE(c.PumpUntil([&] { return c.disconnected; }));
  return c.units;
}

TEST(TCPConnection, ConnectsSendsAndReceives) {
  RecordingClient c;
  ASSERT_EQ(0, c.Open("ECHO"));
  EXPECT_EQ("Connected 0 OK", c.events.at(0));
  EXPECT_EQ(1, c.Connected);
  EXPECT_NE(0, c.GetLocalPort());
  EXPECT_STREQ("127.0.0.1", c.GetRemoteHost());
  ASSERT_EQ(0, c.SendText("hello\r\n"));
  // Without line mode the echo may arrive in several pieces, so they are joined before comparing.
  ASSERT_TRUE(c.PumpUntil([&] {
    std::string all;
    for (auto& u : c.units) all += u;
    return all == "hello\r\n";
  }));
  EXPECT_EQ(0, c.Connect(false));
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
  EXPECT_TRUE(c.disconnected);
  EXPECT_EQ("Disconnected 0 OK", c.events.back());
}

TEST(TCPConnection, LineTerminatorsSplitAcrossReads) {
  // CR, LF and either pair of them end one line. In the first row "abc\r" ends the line, and the
  // "\n" that opens the next read completes the pair without adding an empty line. Two CRs are two
  // ends, which gives the empty unit in "a\r\rb".
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> units;
  } cases[] = {
      {{"abc\r", "\ndef\r\n"}, {"abc", "def"}},
      {{"a\n\rb\r\n"}, {"a", "b"}},
      {{"a\r\rb"}, {"a", "", "b"}},  // b comes as the rest when the peer closes
      {{"x\ry\r"}, {"x", "y"}},
      {{"one\n", "\rtwo\n"}, {"one", "two"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.units, UnitsOf(c.pieces, true)) << c.pieces[0];
}

TEST(TCPConnection, OwnTerminatorAndNoTerminator) {
  // "q" has no END after it and comes as the rest at the close. With neither line mode nor a
  // terminator, the CR LF stays inside the unit as ordinary data.
  EXPECT_EQ((std::vector<std::string>{"xyz", "q"}), UnitsOf({"xyzENDq"}, false, "END"));
  EXPECT_EQ((std::vector<std::string>{"ab\r\ncd"}), UnitsOf({"ab\r\ncd"}, false));
}

TEST(TCPConnection, SendWithoutConnectionIs10057) {
  RecordingClient c;
  EXPECT_EQ(10057, c.SendRaw("x", 1, 0, false));
  EXPECT_EQ(10057, c.SendBytes("x", 1, false, false));
  // Sending nothing succeeds even without a connection, so callers needn't test for empty data
  // first.
  EXPECT_EQ(0, c.SendBytes("", 0, false, false));
}

TEST(TCPConnection, RefusedConnectReportsTheWinsockText) {
  RecordingClient c;
  c.SetTimeout(5, true);
  EXPECT_EQ(10061, c.ConnectTo("127.0.0.1", test::ClosedPort()));
  ASSERT_FALSE(c.events.empty());
  EXPECT_EQ("Connected 10061 [10061] Connection refused", c.events[0]);
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
}

TEST(TCPConnection, ChecksBeforeAnySocket) {
  RecordingClient c;
  // The checks run in a fixed order, host before port, so the host error appears first although
  // the port is also still zero.
  EXPECT_EQ(102, c.Connect(true));
  EXPECT_STREQ("The RemoteHost address is invalid (0.0.0.0).", c.LastErrorText.CStr());
  c.SetRemoteHost("127.0.0.1");
  EXPECT_EQ(116, c.Connect(true));
  EXPECT_STREQ("RemotePort can't be zero. Please specify a valid service port number.",
               c.LastErrorText.CStr());
  EXPECT_EQ(plat::kInvalidSocket, c.Socket);
  // A port beyond 16 bits would wrap to another service (84467 to 18931).
  for (int32_t port : {84467, 65536, -80}) {
    // If these were cut to 16 bits, 65536 would become 0 and -80 would become 65456, so the range
    // has to be checked on the full value.
    c.SetRemotePort(port);
    EXPECT_EQ(116, c.Connect(true)) << port;
    EXPECT_STREQ("RemotePort is invalid (not from 1 to 65535).", c.LastErrorText.CStr());
    EXPECT_EQ(plat::kInvalidSocket, c.Socket);
  }
}

TEST(TCPConnection, ConnectionTimeoutBoundsTheBlockingConnect) {
  RecordingClient c;
  c.SetTimeout(20, true);
  ASSERT_EQ(0, c.ConfigText("ConnectionTimeout=1", nullptr));
  const uint32_t start = plat::GetTickCount();
  EXPECT_EQ(kResultInterrupted, c.ConnectTo("127.0.0.1", Peer().quietIPv4));
  // The lower limit leaves a little room for the coarse tick count around one second. The upper
  // one shows that ConnectionTimeout ended the wait and not the Timeout of 20 seconds.
  const uint32_t elapsed = plat::GetTickCount() - start;
  EXPECT_GE(elapsed, 900u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_STREQ("Timeout.", c.LastErrorText.CStr());
  EXPECT_EQ(20u, c.GetTimeout());

  // After a connect that succeeds, what follows runs by the Timeout again.
  ASSERT_EQ(0, c.ConnectTo("127.0.0.1", Peer().port4));
  EXPECT_EQ(20000u, c.TimeoutMillis);
  // The deadline has to be armed again for the full Timeout; a deadline still based on the
  // 1-second limit would cut off the first operation after the connect.
  EXPECT_GE(c.TimeoutDeadline - c.TimeoutArmedAt, 20000u);
  c.Connect(false);

  // Without a Timeout the connect still ends by ConnectionTimeout, and none is left running.
  c.SetTimeout(0, true);
  EXPECT_EQ(kResultInterrupted, c.ConnectTo("127.0.0.1", Peer().quietIPv4));
  EXPECT_EQ(0u, c.TimeoutMillis);
  ASSERT_EQ(0, c.ConnectTo("127.0.0.1", Peer().port4));
  EXPECT_EQ(0u, c.TimeoutDeadline);
  c.Connect(false);
}

// Counts what arrives instead of keeping it, and notes whether the system itself reported a
// reset or an abort: in the error word of FD_CLOSE or as the error of a receive.
class CountingClient : public RecordingClient {
 public:
  // The data is counted and dropped without calling the base class, so units stays empty and
  // megabytes aren't kept.
  int OnDataIn(const char*, uint32_t n, int) override {
    received += n;
    return 0;
  }
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    // In a socket notification the low word of lParam is the event and the high word its error
    // code, so a close with a nonzero high word is one the system reports as a failure.
    if (message == kMsgTCPNotify && (lParam & 0xFFFF) == plat::kFdClose && (lParam >> 16) != 0)
      systemReset = true;
    // The base class has to run first: its handling may do the receive that sets LastReceiveError,
    // which is read just after.
    const int result = RecordingClient::OnWindowMessage(message, wParam, lParam);
    if (LastReceiveError == plat::kWsaEConnReset || LastReceiveError == plat::kWsaEConnAborted)
      systemReset = true;
    return result;
  }
  uint64_t received = 0;
  bool systemReset = false;
};

TEST(TCPConnection, AResetIsReportedWithItsError) {
  // The notification Windows gives for a reset or an abort: FD_CLOSE with the error word.
  struct Case {
    int error;
    const char* description;
  } cases[] = {{10054, "[10054] Connection reset by peer"},
               {10053, "[10053] Software caused connection abort"}};
  for (const Case& k : cases) {
    RecordingClient c;
    ASSERT_EQ(0, c.Open("HOLD"));
    // For 10054, which is 0x2746, the word becomes 0x27460020, since FD_CLOSE is 0x20. The cast to
    // unsigned keeps the shift away from the sign bit.
    const intptr_t word = static_cast<intptr_t>((static_cast<uint32_t>(k.error) << 16) |
                                                static_cast<uint32_t>(plat::kFdClose));
    plat::PostWindowMessage(c.Window, kMsgTCPNotify, c.Socket, word);
    ASSERT_TRUE(c.PumpUntil([&] { return c.disconnected; }));
    EXPECT_EQ(test::Cat("Disconnected ", std::to_string(k.error), " ", k.description),
              c.events.back());
    // The Status event comes directly before Disconnected and carries the same code and text, so a
    // host sees the reason in both.
    EXPECT_EQ(
        test::Cat("Status Remote host disconnected. ", std::to_string(k.error), " ", k.description),
        c.events.at(c.events.size() - 2));
    EXPECT_EQ(plat::kInvalidSocket, c.Socket);
  }
}

TEST(TCPConnection, APeerThatResetsAfterTenMegabytesIsNotAnOrderlyClose) {
  const uint32_t sent = 10 << 20;
  int checked = 0;
  for (bool windowMessages : {true, false}) {
    CountingClient c;
    c.UseWindowsMessages = windowMessages;
    ASSERT_EQ(0, c.Open(test::Cat("RESET ", std::to_string(sent))));
    ASSERT_TRUE(c.PumpUntil([&] { return c.disconnected; }, 20000));
    // Wine's Winsock shows the reset only when it lands during a receive; otherwise the
    // receive answers 0 and FD_CLOSE carries no error, and nothing can tell it from a close.
    if (!c.systemReset) continue;
    // Counts the modes in which the system itself reported the reset. The test is skipped only if
    // neither did; one such mode is enough for a real result.
    ++checked;
    EXPECT_EQ("Disconnected 10054 [10054] Connection reset by peer", c.events.back())
        << "window messages " << windowMessages << ", " << c.received << " bytes";
  }
  if (checked == 0)
    GTEST_SKIP() << "NOTE: this system's Winsock (Wine) reported the resets as orderly closes: "
                    "recv answered 0 and FD_CLOSE carried no error";
}

// Checks the pattern i % 251 of the PATTERN peer piece by piece.
class PatternClient : public RecordingClient {
 public:
  // received is the stream offset of the first byte of the piece, so it may only grow after the
  // loop. 251 doesn't divide the power-of-two buffer sizes: losing 2048 bytes would shift the
  // pattern by 40 and be counted in wrong.
  int OnDataIn(const char* data, uint32_t n, int) override {
    for (uint32_t i = 0; i < n; ++i)
      if (static_cast<uint8_t>(data[i]) != (received + i) % 251) ++wrong;
    received += n;
    ++pieces;
    if (n > 2048) largeBytes += n;
    // stopAt is cleared before the data is switched off, so the pause happens once and the
    // transfer can run to its end after it is resumed.
    if (stopAt && received >= stopAt) {
      stopAt = 0;
      SetAcceptData(false);
    }
    return 0;
  }
  uint64_t received = 0, largeBytes = 0, pieces = 0, wrong = 0, stopAt = 0;
};

TEST(TCPConnection, ABulkReceiveWithTheDefaultBufferDrainsInLargeReads) {
  const uint32_t total = 16 << 20;
  for (bool windowMessages : {true, false}) {
    PatternClient c;
    c.UseWindowsMessages = windowMessages;
    EXPECT_EQ(2048u, c.GetMaxLineLength());
    c.stopAt = 1 << 20;  // the host pauses the data once on the way
    ASSERT_EQ(0, c.Open(test::Cat("PATTERN ", std::to_string(total))));
    ASSERT_TRUE(c.PumpUntil([&] { return c.AcceptData == 0; }, 20000));
    const uint64_t paused = c.received;
    // A pause measured on the clock: a wait pass may come back at once.
    const uint32_t pauseStart = plat::GetTickCount();
    while (plat::GetTickCount() - pauseStart < 100) c.WaitEvents(5, c.Window);
    EXPECT_EQ(paused, c.received);  // nothing is delivered while the data is off
    // The pause falls at the end of the piece that crosses 1 MB, so the count may lie above the
    // mark but never below it.
    EXPECT_GE(paused, uint64_t{1} << 20);
    EXPECT_LT(paused, uint64_t{total});
    c.SetAcceptData(true);
    ASSERT_TRUE(c.PumpUntil([&] { return c.disconnected; }, 20000));
    EXPECT_EQ(total, c.received) << "window messages " << windowMessages;
    EXPECT_EQ(0u, c.wrong);
    // Most of the data came in reads far above the buffer's 2048 bytes.
    EXPECT_GT(c.largeBytes, uint64_t{total} / 2) << c.pieces << " pieces";
  }
}

TEST(TCPConnection, RefusedWhileConnected) {
  RecordingClient c;
  ASSERT_EQ(0, c.Open("ECHO"));
  EXPECT_EQ(104, c.Connect(true));
  EXPECT_EQ(101, c.SetRemoteHost("127.0.0.2"));
  EXPECT_EQ(100, c.SetRemotePort(1));
  // The port the system assigned is kept to show that the refused LocalPort setting left the bound
  // port alone. MaxLineLength is checked the same way: 112 is returned and the value stays 2048.
  const int32_t bound = c.GetLocalPort();
  EXPECT_EQ(106, c.ConfigText("LocalPort=4000", nullptr));
  EXPECT_STREQ("You cannot change the LocalPort at this time. A connection is in progress.",
               c.LastErrorText.CStr());
  EXPECT_EQ(bound, c.GetLocalPort());
  EXPECT_EQ(112, c.ConfigText("MaxLineLength=100", nullptr));
  EXPECT_EQ(2048u, c.GetMaxLineLength());
  EXPECT_EQ(287, c.ConfigText("UseWindowsMessages=false", nullptr));
  c.Connect(false);
  // The setting refused above is accepted once the connection is closed, so the refusal depends on
  // the connection and not on the value.
  EXPECT_EQ(0, c.ConfigText("MaxLineLength=100", nullptr));
  EXPECT_EQ(100u, c.GetMaxLineLength());
}

TEST(TCPConnection, SlowReaderForcesWouldBlockRetries) {
  RecordingClient c;
  const uint32_t n = 2 << 20;
  ASSERT_EQ(0, c.Open(test::Cat("SLOW 0.5 ", std::to_string(n))));
  std::string data(n, 'z');
  c.collectReply = true;
  c.Buffer.SetLineMode(true);
  EXPECT_EQ(0, c.SendBytes(data.data(), n, true, false));
  EXPECT_GT(c.progressCalls, 0);
  EXPECT_EQ(0, c.WaitForReply());
  // The peer answers with the number of bytes it took, here "OK 2097152", so data lost or sent
  // twice during the retries would change the reply.
  EXPECT_EQ(test::Cat("OK ", std::to_string(n)), std::string(c.Reply.CStr()));
}

TEST(TCPConnection, InterruptedSendGives301) {
  RecordingClient c;
  // A small output buffer and 8 MB of data make sure that the send is still running when the
  // progress handler interrupts it.
  c.OutBufferSize = 8192;
  ASSERT_EQ(0, c.Open("SLOW 20 1"));
  c.interruptOnProgress = true;
  std::string data(8 << 20, 'z');
  EXPECT_EQ(301, c.SendBytes(data.data(), static_cast<uint32_t>(data.size()), true, false));
  EXPECT_STREQ("Interrupted.", c.LastErrorText.CStr());
}

TEST(TCPConnection, ReplyWaitEndsWithTimeoutAndWithPeerClose) {
  RecordingClient c;
  c.collectReply = true;
  ASSERT_EQ(0, c.Open("HOLD"));
  c.SetTimeout(1, true);
  // The timeout is set after the connection is open, so the clock for the coming wait is started
  // explicitly.
  c.ArmTimeout();
  EXPECT_EQ(301, c.WaitForReply());
  EXPECT_STREQ("Timeout.", c.LastErrorText.CStr());
  c.Connect(false);

  RecordingClient d;
  d.collectReply = true;
  ASSERT_EQ(0, d.Open("QUIT"));
  // No timeout is set by the test for this client; the peer's close ends the wait. Both endings
  // return 301, so the code alone doesn't tell them apart.
  EXPECT_EQ(301, d.WaitForReply());
}

TEST(TCPConnection, ReplyPendingUntilTheLineEnds) {
  RecordingClient c;
  c.collectReply = true;
  c.StopReadingAfterReply = 1;
  c.Buffer.SetLineMode(true);
  // The first piece ends in the middle of a line, so the wait has to go on until the second
  // completes "220 hello". That piece also brings the next reply, which must not replace the
  // first; StopReadingAfterReply switches the data off in time, and the next WaitForReply takes it
  // up again.
  ASSERT_EQ(0, c.Open(test::Cat("CHUNKS ", test::HexText("220 he"), " ", test::HexText("llo\r\n250 next\r\n"))));
  EXPECT_EQ(0, c.WaitForReply());
  EXPECT_STREQ("220 hello", c.Reply.CStr());
  EXPECT_EQ(0, c.AcceptData);  // the second line stays buffered
  EXPECT_EQ(0, c.WaitForReply());
  EXPECT_STREQ("250 next", c.Reply.CStr());
}

TEST(TCPConnection, MaxTransferRateHoldsOverAMegabyte) {
  RecordingClient c;
  const uint32_t total = 1000000;
  ASSERT_EQ(0, c.Open(test::Cat("SINK ", std::to_string(total))));
  c.MaxTransferRate = 100000;
  // A fresh window keeps the bytes sent while opening the connection out of the measurement.
  c.RateWindow = TransferRateWindow();
  std::string piece(4000, 'r');
  const uint32_t start = plat::GetTickCount();
  // The total goes out in 250 pieces of 4000 bytes. The first leaves at once, so 249 of them are
  // held to the rate.
  for (uint32_t sent = 0; sent < total; sent += 4000)
    ASSERT_EQ(0, c.SendBytes(piece.data(), 4000, false, false));
  const double seconds = (plat::GetTickCount() - start) / 1000.0;
  // 996000 bytes after the first piece, at 100000 bytes per second.
  EXPECT_NEAR(9.96, seconds, 0.996);
}

TEST(TCPConnection, IPv6Loopback) {
  if (Peer().port6 == 0) GTEST_SKIP() << "no IPv6 loopback on this system";
  RecordingClient c;
  ASSERT_EQ(0, c.ConfigText("UseIPv6=true", nullptr));
  ASSERT_EQ(0, c.Open("ECHO", Peer().port6, "::1"));
  EXPECT_STREQ("::1", c.GetRemoteHost());
  EXPECT_STREQ("::1", c.GetLocalAddress());
  c.SendText("six\r\n");
  EXPECT_TRUE(c.PumpUntil([&] { return !c.units.empty(); }));
}

TEST(TCPConnection, ScopeIdOfAnIPv6Text) {
  RecordingClient c;
  ASSERT_EQ(0, c.ConfigText("UseIPv6Int=1", nullptr));
  ASSERT_EQ(0, c.SetRemoteHost("fe80::1%12"));
  // The number after "%" is split off as the scope, and the rest is parsed as the address in
  // network order: fe80::1 starts with 0xfe, 0x80 and ends in 1.
  EXPECT_EQ(12u, c.RemoteIPv6.scopeId);
  EXPECT_EQ(0xfe, c.RemoteIPv6.address[0]);
  EXPECT_EQ(0x80, c.RemoteIPv6.address[1]);
  EXPECT_EQ(1, c.RemoteIPv6.address[15]);
}

TEST(TCPConnection, HappyEyeballsLiteralsAndRace) {
  RecordingClient c;
  c.ConfigText("UseIPv6=3", nullptr);
  // An address literal settles the family at once: the IPv4 text sets useIPv6 to 0, the IPv6 text
  // to 1, and neither needs a race.
  c.HappyEyeballsSelect("", "192.0.2.7");
  EXPECT_EQ(1u, c.HappyEyeballs.decided);
  EXPECT_EQ(0u, c.HappyEyeballs.useIPv6);
  c.HappyEyeballsRestore(false);
  c.HappyEyeballsSelect("", "2001:db8::5");
  EXPECT_EQ(1u, c.HappyEyeballs.useIPv6);
  c.HappyEyeballsRestore(false);

  // A host name races; ::1 has nothing on this port, so IPv4 follows and is remembered.
  RecordingClient d;
  d.ConfigText("UseIPv6=3", nullptr);
  d.SetTimeout(5, true);
  ASSERT_EQ(0, d.ConnectTo("localhost", Peer().portOnly4));
  d.PumpUntil([&] { return d.Connected != 0; });
  EXPECT_EQ(1, d.Connected);
  EXPECT_EQ(0, d.IPv6);
  EXPECT_EQ(5000u, d.TimeoutMillis);  // the attempt timeout was put back
  bool triedIPv6 = false, triedIPv4 = false;
  for (auto& l : d.logLines) {
    triedIPv6 |= l == "HappyEyeballs: Try to connect with IPv6 addresses";
    triedIPv4 |= l == "HappyEyeballs: Try to connect with IPv4 addresses";
  }
  EXPECT_TRUE(triedIPv6);
  EXPECT_TRUE(triedIPv4);
  // The failed IPv6 attempt must not surface as a Connected event with an error, so the first
  // event the host sees is the success over IPv4.
  EXPECT_EQ((std::vector<std::string>{"Connected 0 OK"}),
            std::vector<std::string>(d.events.begin(), d.events.begin() + 1));
  d.Connect(false);
  // Clearing the log makes the positions below count from the start of the second connect. That
  // one goes straight to IPv4, because the addresses haven't changed since the first result.
  d.logLines.clear();
  ASSERT_EQ(0, d.ConnectTo("localhost", Peer().portOnly4));
  EXPECT_EQ(
      "HappyEyeballs: Local Address and Remote Address are not changed, reuse the previous "
      "result",
      d.logLines.at(1));
  EXPECT_EQ("HappyEyeballs: Try to connect with IPv4 addresses", d.logLines.at(2));
}

// The window path and the select path give the same events for one conversation.
std::vector<std::string> Conversation(bool windowMessages) {
  RecordingClient c;
  c.UseWindowsMessages = windowMessages;
  c.Buffer.SetLineMode(true);
  EXPECT_EQ(0, c.Open(test::Cat("CHUNKS ", test::HexText("one\r\ntwo\r\n"))));
  EXPECT_TRUE(c.PumpUntil([&] { return c.disconnected; }));
  return c.events;
}

TEST(TCPConnection, SelectPathMatchesWindowPath) {
  const std::vector<std::string> window = Conversation(true);
  const std::vector<std::string> select = Conversation(false);
  EXPECT_EQ(window, select);
  // Comparing the two lists alone would pass if both paths were wrong in the same way, so the
  // exact sequence is checked too, including ReadyToSend before any data.
  EXPECT_EQ(
      (std::vector<std::string>{"Connected 0 OK", "ReadyToSend", "DataIn one 1", "DataIn two 1",
                                "Status Remote host disconnected. 0 OK", "Disconnected 0 OK"}),
      window);
}

TEST(TCPConnection, SecurePortSearch) {
  RecordingClient c;
  // The setting governs the choice of the local port, so it has to be made before Open binds the
  // socket.
  c.ConfigText("ConnectFromSecurePort=true", nullptr);
  ASSERT_EQ(0, c.Open("ECHO"));
  EXPECT_GE(c.GetLocalPort(), 512);
  EXPECT_LE(c.GetLocalPort(), 999);
}

TEST(TCPConnection, RecordsTheConversationAsAScript) {
  RecordingClient c;
  // Recording starts before Open so that the script also covers the opening command.
  c.ConfigText("RecordToString=on", nullptr);
  ASSERT_EQ(0, c.Open("ECHO"));
  c.SendText("Authorization: Basic c2VjcmV0\r\n");
  ASSERT_TRUE(c.PumpUntil([&] { return !c.units.empty(); }));
  const char* answer = nullptr;
  c.ConfigText("RecordToString", &answer);
  const std::string script = answer;
  // Received text is written with its newline as the octal escape \012, while the sent text below
  // keeps real CR LF characters inside the quotes.
  EXPECT_NE(std::string::npos, script.find("\r\nexpect -exact \"ECHO\\012\"\r\n"));
  EXPECT_NE(std::string::npos,
            script.find("\r\nsend -nonewline \"Authorization: ********\r\n\"\r\n"));
  // The credential is masked in the recording only; the search runs over the whole script, so a
  // copy in any other place would be found as well.
  EXPECT_EQ(std::string::npos, script.find("c2VjcmV0"));
}

}  // namespace
}  // namespace tavrel
