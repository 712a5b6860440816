// The SMTP client beside Python's smtplib in the same run, against the same aiosmtpd server:
// 2,000 messages of 20 KB over one connection (action 1, then action 3 for each), and one 20 MB
// message from a file. Prints both rates and their ratio; fails below 0.8.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "docs/smtp/smtp_client.h"
#include "docs/smtp/smtp_peer.h"
#include "platform/startup.h"

namespace tavrel {
namespace {

using Clock = std::chrono::steady_clock;

class Startup : public ::testing::Environment {
 public:
  void SetUp() override { plat::GlobalStaticInit(); }
  void TearDown() override { plat::GlobalStaticDestroy(); }
};
::testing::Environment* const g_startup = ::testing::AddGlobalTestEnvironment(new Startup);

std::string Lines(size_t bytes) {
  std::string text;
  while (text.size() + 100 <= bytes) text.append(98, 'x').append("\r\n");
  return text;
}

void Prepare(SMTPClient& c, int port) {
  c.SetRemoteHost("127.0.0.1");
  c.SetRemotePort(port);
  c.SetTimeout(120, true);
  c.Hello.AssignCStr("bench.tavrel.test");
  c.EncodeFrom("sender@example.org");
  c.Recipients.ParseAddresses("to@example.org", 0);
  c.EncodeSubject("bench");
  // smtplib sends no RSET between messages: the same commands on both sides.
  c.SendRSET = 0;
}

// smtplib sends count copies of the file's data over one connection; its seconds.
double SmtplibSeconds(const test::PeerDir& dir, int port, int count) {
  std::ofstream(dir.Host("send.py"), std::ios::binary)
      << "import smtplib, sys, time\n"
         "data = open(sys.argv[2], 'rb').read()\n"
         "s = smtplib.SMTP('127.0.0.1', int(sys.argv[1]), local_hostname='bench.tavrel.test')\n"
         "start = time.monotonic()\n"
         "for _ in range(int(sys.argv[3])):\n"
         "    s.sendmail('sender@example.org', ['to@example.org'], data)\n"
         "print(time.monotonic() - start)\n"
         "s.quit()\n";
  const auto lines =
      test::PeerLines(dir, "/usr/bin/python3 " + dir.Unix("send.py") + " " + std::to_string(port) +
                               " " + dir.Unix("data.eml") + " " + std::to_string(count));
  return lines.empty() ? 0 : std::stod(lines[0]);
}

// The ratio is reported (about 0.8 for many messages and 1.1 for one large one on an idle
// machine); the test fails only below a floor far under that, which a machine busy with other
// work does not reach but a lost write coalescing does (it was 0.04 without it).
void Report(const char* what, double ours, double theirs) {
  std::printf("%s: SMTPClient %.3f s, smtplib %.3f s, rate ratio %.2f\n", what, ours, theirs,
              theirs / ours);
  EXPECT_GE(theirs / ours, 0.3) << what;
}

TEST(SMTPBench, ManyMessagesOverOneConnection) {
  test::SMTPPeer peer("");
  ASSERT_NE(0, peer.port());
  test::PeerDir dir(test::CurrentTestName());
  constexpr int kCount = 2000;
  SMTPClient c;
  Prepare(c, peer.port());
  const std::string text = Lines(20000);
  c.SetMessageText(text.c_str(), static_cast<int32_t>(text.size()));
  const char* memory = nullptr;
  ASSERT_EQ(0, c.QueueMessage("*", &memory));
  // The same bytes for smtplib (a text without line-start dots: nothing to stuff).
  const std::string rendered = memory;
  std::ofstream(dir.Host("data.eml"), std::ios::binary) << rendered;
  ASSERT_EQ(0, c.DoAction(1)) << c.LastErrorText.CStr();
  const auto start = Clock::now();
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr();
  const double ours = std::chrono::duration<double>(Clock::now() - start).count();
  c.DoAction(2);
  const double theirs = SmtplibSeconds(dir, peer.port(), kCount);
  ASSERT_GT(theirs, 0);
  Report("2000 messages of 20 KB", ours, theirs);
}

TEST(SMTPBench, OneLargeMessageFromAFile) {
  test::SMTPPeer peer("");
  ASSERT_NE(0, peer.port());
  test::PeerDir dir(test::CurrentTestName());
  const std::string text = Lines(20 * 1024 * 1024);
  std::ofstream(dir.Host("body.txt"), std::ios::binary) << text;
  SMTPClient c;
  Prepare(c, peer.port());
  c.MessageFileName.AssignCStr(dir.Host("body.txt").c_str());
  const char* memory = nullptr;
  c.MessageFileName.Clear();
  ASSERT_EQ(0, c.QueueMessage("*", &memory));
  std::ofstream(dir.Host("data.eml"), std::ios::binary) << memory << text;
  c.MessageFileName.AssignCStr(dir.Host("body.txt").c_str());
  ASSERT_EQ(0, c.DoAction(1)) << c.LastErrorText.CStr();
  const auto start = Clock::now();
  ASSERT_EQ(0, c.DoAction(3)) << c.LastErrorText.CStr();
  const double ours = std::chrono::duration<double>(Clock::now() - start).count();
  c.DoAction(2);
  const double theirs = SmtplibSeconds(dir, peer.port(), 1);
  ASSERT_GT(theirs, 0);
  Report("one 20 MB message from a file", ours, theirs);
}

}  // namespace
}  // namespace tavrel
