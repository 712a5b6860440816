// The resolver object under Wine: look-ups through Winsock, the adapters Wine reports, the DNS
// client functions, and (inside a mount namespace whose /etc/resolv.conf names a loopback DNS
// server the test starts) names served by that server.
#include "net/network_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "net/portable/dns_record_text.h"
#include "platform/host_lookup_api.h"
#include "support/peer_lines.h"
#include "support/sleep_at_least.h"

namespace tavrel {
namespace {

using test::Cat;

// Turns each event into one line of text, so a test can compare order and content together. In
// completions, "async" marks an event with a request handle and "now" one whose handle is 0.
class RecordingInfo : public NetworkInfo {
 public:
  RecordingInfo() { Init(); }
  int OnRequestComplete(uintptr_t request, int code, const char* description) override {
    completions.push_back(
        Cat(request ? "async " : "now ", std::to_string(code), " ", std::string(description)));
    return 0;
  }
  int OnError(int code, const char* description) override {
    errors.push_back(Cat(std::to_string(code), " ", std::string(description)));
    return 0;
  }
  int OnDNSRecord(const char* name, int32_t type, int32_t ttl, int32_t length, const char* section,
                  const char* data, const char*) override {
    records.push_back(Cat(std::string(name), "|", std::to_string(type), "|", std::to_string(ttl),
                          "|", std::to_string(length), "|", std::string(section), "|",
                          std::string(data)));
    return 0;
  }
  // Counts all completions since the object was made, as the list is not emptied between look-ups:
  // after one answer, the next look-up has to wait for 2. With 5000 ms it makes up to 500 rounds
  // of ten pumps without waiting and one sleep of at least 10 ms, so the limit is a lower bound.
  bool WaitForCompletions(size_t n, int millis = 5000) {
    for (int i = 0; i < millis / 10 && completions.size() < n; ++i) {
      for (int k = 0; k < 10; ++k) WaitEvents(0, Window);
      tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
    }
    return completions.size() >= n;
  }
  // A bare key asks for a value, while "key=value" sets one. A call that succeeds but leaves the
  // answer null shows up as "error 0", so it cannot pass for an empty value.
  std::string Query(const char* key) {
    const char* answer = nullptr;
    const int result = ConfigText(key, &answer);
    return result == 0 && answer ? std::string(answer) : Cat("error ", std::to_string(result));
  }
  std::vector<std::string> completions, errors, records;
};

TEST(NetworkInfoScope, PercentAndScopeAppendedUnlessTheTextHasOne) {
  // Scope 0 adds nothing, and a text that already has a "%" keeps its own scope: "fe80::1%7" with
  // scope 3 stays as it is.
  struct Case {
    const char* text;
    uint32_t scope;
    const char* out;
  } cases[] = {{"fe80::1", 3, "fe80::1%3"},
               {"fe80::1%7", 3, "fe80::1%7"},
               {"::1", 0, "::1"},
               {"fe80::2", 12, "fe80::2%12"}};
  for (const Case& c : cases) {
    TextString t(c.text);
    ASSERT_EQ(0, AppendScope(t, c.scope));
    EXPECT_STREQ(c.out, t.CStr());
  }
}

TEST(NetworkInfoRequests, TableKeepsOrderAndItsBuffers) {
  RequestTable t;
  t.Clear();
  EXPECT_EQ(0, t.FreeBuffer());
  // Handle 100 + i goes with buffer i, so the checks below can tell a handle's place from its
  // buffer.
  for (int i = 0; i < kResolverMaxRequests; ++i) ASSERT_TRUE(t.Add(100 + i, i));
  // The table is full here: a further handle is refused, and FreeBuffer answers -1 instead of an
  // index.
  EXPECT_FALSE(t.Add(999, 0));
  EXPECT_EQ(-1, t.FreeBuffer());
  // Handle 105 held place 5 and buffer 5. Its removal moves 106 from place 6 down to place 5, but
  // 106 keeps buffer 6, and buffer 5 becomes the free one. Buffers must not move with the handles,
  // because the system may still write the answer of a pending look-up into them.
  t.Remove(105);
  EXPECT_EQ(95, t.count);
  EXPECT_EQ(5, t.FreeBuffer());
  EXPECT_EQ(106u, t.handles[5]);
  EXPECT_EQ(t.buffers[6], t.FindBuffer(106));
  EXPECT_EQ(nullptr, t.FindBuffer(105));
}

TEST(NetworkInfo, AddressLookUps) {
  RecordingInfo n;
  // Refused within the call: the error code comes back directly and the table stays empty.
  EXPECT_EQ(134, n.ResolveAddress("255.255.255.255"));
  EXPECT_STREQ("Could not resolve remote host: No such host is known.", n.LastErrorText.CStr());
  EXPECT_EQ(0, n.Requests.count);
  EXPECT_EQ(0, n.ResolveAddress(""));

  // With blocking on, HostAddress and HostName are filled when the call returns, so nothing is
  // pumped before they are read.
  ASSERT_EQ(0, n.ConfigText("BlockingResolve=true", nullptr));
  ASSERT_EQ(0, n.ResolveAddress("127.0.0.1"));
  EXPECT_STREQ("127.0.0.1", n.HostAddress.CStr());
  // Copied, because the next look-up writes to the same HostName. The name depends on the machine,
  // so it is only required not to be empty and to match the asynchronous answer below.
  const std::string blockingName = n.HostName.CStr();
  std::printf("127.0.0.1 is named \"%s\"\n", blockingName.c_str());
  EXPECT_FALSE(blockingName.empty());

  ASSERT_EQ(0, n.ConfigText("BlockingResolve=false", nullptr));
  ASSERT_EQ(0, n.ResolveAddress("127.0.0.1"));
  // The request stays in the table until its answer message is pumped, which happens in the wait
  // on the next line.
  EXPECT_EQ(1, n.Requests.count);
  ASSERT_TRUE(n.WaitForCompletions(2));
  // One completion was on the list before this look-up was answered, so its own is at index 1.
  EXPECT_EQ("async 0 OK", n.completions[1]);
  EXPECT_EQ(0, n.Requests.count);
  EXPECT_EQ(blockingName, n.HostName.CStr());

  // A text with ":" takes getaddrinfo even with the IPv6 flag off.
  ASSERT_EQ(0, n.ResolveAddress("::1"));
  EXPECT_STREQ("::1", n.HostAddress.CStr());
  // Answered inside the call, hence request 0 and "now"; the description is empty, which leaves
  // the blank at the end.
  EXPECT_EQ("now 0 ", n.completions.back());
}

TEST(NetworkInfo, ServiceLookUps) {
  test::PeerDir dir("netinfo-services");
  // The expected name is the first field of the line that getent prints for 80/tcp, so the test
  // follows the services table of the machine and holds no fixed name.
  const std::vector<std::string> lines = test::PeerLines(dir, "getent services 80/tcp");
  ASSERT_FALSE(lines.empty());
  std::istringstream fields(lines[0]);
  std::string expectedName;
  fields >> expectedName;

  RecordingInfo n;
  // Port 0 succeeds without a look-up, so no request is left to wait for.
  EXPECT_EQ(0, n.ResolvePort(0));
  EXPECT_EQ(0, n.Requests.count);
  EXPECT_EQ(0u, n.ServicePort);
  ASSERT_EQ(0, n.SetServiceProtocol("tcp"));
  ASSERT_EQ(0, n.ResolvePort(80));
  ASSERT_TRUE(n.WaitForCompletions(1));
  EXPECT_EQ("async 0 OK", n.completions[0]);
  EXPECT_EQ(expectedName, n.ServiceName.CStr());
  EXPECT_EQ(80u, n.ServicePort);
  EXPECT_STREQ("", n.ServiceProtocol.CStr());  // a successful answer empties it

  // The protocol was emptied by the answer above and is not set again, so this look-up by name
  // runs without one.
  ASSERT_EQ(0, n.ResolveService(expectedName.c_str()));
  ASSERT_TRUE(n.WaitForCompletions(2));
  EXPECT_EQ(80u, n.ServicePort);
  EXPECT_EQ(0, n.ResolveService(""));
}

TEST(NetworkInfo, AnswersOfUnknownOrCancelledRequestsGive132) {
  RecordingInfo n;
  ASSERT_EQ(0, n.ResolvePort(25));
  // The handle is noted before the cancel, so that an answer to a request the table has dropped
  // can be played back below.
  const uintptr_t handle = n.LastRequest;
  ASSERT_NE(0u, handle);
  EXPECT_EQ(0, n.CancelRequests(0));
  EXPECT_EQ(0, n.Requests.count);
  // Both messages are handed over directly, without the system: one with a handle that was just
  // cancelled, one with a handle that was never added. Each message type has to report the unknown
  // request.
  n.OnWindowMessage(kMsgServiceAnswer, handle, 0);
  n.OnWindowMessage(kMsgHostAnswer, 0x7777, 0);
  EXPECT_EQ((std::vector<std::string>{"132 Message for unknown request.",
                                      "132 Message for unknown request."}),
            n.errors);
}

// The observer is a lambda without captures, so it needs a variable outside the test to write to.
std::vector<uintptr_t> g_cancelled;

// Counts the answers of service look-ups that reach the object's window, also those of
// look-ups it no longer knows.
class CountingServiceAnswers : public RecordingInfo {
 public:
  int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == kMsgServiceAnswer) ++serviceAnswers;
    return RecordingInfo::OnWindowMessage(message, wParam, lParam);
  }
  int serviceAnswers = 0;
};

TEST(NetworkInfo, InitCancelsThePendingLookUps) {
  CountingServiceAnswers n;
  std::vector<uintptr_t> pending;
  // Five look-ups, for ports 20 to 24. Their handles are kept in the order of the calls, and the
  // comparison below also requires the cancels to come in that order.
  for (uint32_t port = 20; port < 25; ++port) {
    ASSERT_EQ(0, n.ResolvePort(port));
    pending.push_back(n.LastRequest);
  }
  g_cancelled.clear();
  // Installed for the Init call alone, so g_cancelled holds just the handles that Init cancels.
  plat::SetCancelObserverForTest([](uintptr_t handle) { g_cancelled.push_back(handle); });
  n.Init();
  plat::SetCancelObserverForTest(nullptr);
  EXPECT_EQ(0, n.Requests.count);
  // Nothing was pumped: every look-up was still in the table, and each was cancelled with the
  // system before the table dropped it.
  EXPECT_EQ(pending, g_cancelled);
  // Wine's WSACancelAsyncRequest does not stop a look-up: its answer still comes, written into
  // the object's result buffer, so the object stays until the answers are in (or a while, where
  // the system cancels them), and no answer lands in memory that a later test uses.
  for (int i = 0; i < 300 && n.serviceAnswers < static_cast<int>(pending.size()); ++i) {
    // Up to 300 rounds, at least three seconds in all; the wait ends early once all five answers
    // have been counted.
    for (int k = 0; k < 10; ++k) n.WaitEvents(0, n.Window);
    tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
}

TEST(NetworkInfo, ConfigKeys) {
  RecordingInfo n;
  struct Case {
    const char* set;
    const char* key;
    const char* answer;
  } cases[] = {
      {nullptr, "DefaultToMachineSettings", "True"},
      {"DefaultToMachineSettings=false", "DefaultToMachineSettings", "False"},
      {nullptr, "UseOldAPI", "False"},
      {"UseOldAPI=true", "UseOldAPI", "True"},
      {nullptr, "ARPAddress", ""},
      {"ARPAddress=::1", "ARPAddress", "::1"},
      {nullptr, "BlockingResolve", "False"},
      {"BlockingResolve=true", "BlockingResolve", "True"},
      {nullptr, "AdapterDadState", ""},
      {nullptr, "AdapterIPv6DadState", ""},
      {nullptr, "AdapterOtherDadStates", ""},
  };
  // The rows share one object and a set value stays, so their order counts: the row that reads a
  // default must stand before the row that changes the key.
  for (const Case& c : cases) {
    if (c.set) {
      EXPECT_EQ(0, n.ConfigText(c.set, nullptr)) << c.set;
    }
    EXPECT_EQ(c.answer, n.Query(c.key)) << c.key;
  }
  EXPECT_EQ(-1, n.ConfigText("AdapterDadState=x", nullptr));  // query-only: goes on, unknown
}

// The IPv4 addresses of `ip -j addr`, as "a.b.c.d/prefix".
std::set<std::string> HostIPv4Addresses() {
  test::PeerDir dir("netinfo-ip");
  {
    // The inner block ends the stream's life, which writes the script out before python is started
    // on it.
    std::ofstream script(dir.Host("addresses.py"));
    script << "import json, sys\n"
              "for i in json.load(sys.stdin):\n"
              "    for a in i.get('addr_info', []):\n"
              "        if a['family'] == 'inet':\n"
              "            print('%s/%d' % (a['local'], a['prefixlen']))\n";
  }
  const std::vector<std::string> lines =
      test::PeerLines(dir, Cat("ip -j addr | /usr/bin/python3 ", dir.Unix("addresses.py")));
  return std::set<std::string>(lines.begin(), lines.end());
}

uint32_t PrefixOf(const std::string& mask) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(mask.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  uint32_t bits = a << 24 | b << 16 | c << 8 | d, n = 0;
  while (bits & 0x80000000u) {
    ++n;
    bits <<= 1;
  }
  return n;
}

TEST(NetworkInfoAdapters, WinesAdaptersAgreeWithTheHost) {
  const std::set<std::string> host = HostIPv4Addresses();
  ASSERT_FALSE(host.empty());
  for (bool older : {false, true}) {
    RecordingInfo n;
    // Has to be set before RefreshAdapters, which takes its snapshot through the interface chosen
    // here.
    n.Adapters.UseOldAPI = older;
    const int32_t count = n.RefreshAdapters();
    std::printf("%s interface: %d adapters\n", older ? "older" : "newer", count);
    ASSERT_GT(count, 0);
    std::set<std::string> seen;
    for (int32_t i = 0; i < count; ++i) {
      ASSERT_EQ(0, n.SelectAdapter(i, count));
      const AdapterDetails& d = n.Adapters.Details;
      std::printf("  %s %s type %s status %s ip %s mask %s others %s gw %s mac %s\n", d.Name.CStr(),
                  d.Description.CStr(), d.Type.CStr(), d.Status.CStr(), d.IPAddress.CStr(),
                  d.SubnetMask.CStr(), d.OtherIPAddresses.CStr(), d.Gateways.CStr(),
                  d.PhysicalAddress.CStr());
      if (d.IPAddress.Length() && d.SubnetMask.Length() && !d.IPAddress.EqualsBytes("0.0.0.0", -1))
        seen.insert(Cat(std::string(d.IPAddress.CStr()), "/",
                        std::to_string(PrefixOf(d.SubnetMask.CStr()))));
    }
    // With the index equal to the count, this is the first one past the end.
    EXPECT_EQ(169, n.SelectAdapter(count, count));
    EXPECT_STREQ("Bad Adapter Index.", n.LastErrorText.CStr());
    // The comparison goes one way: an address the host has but Wine does not report is no failure.
    for (const std::string& a : seen)
      EXPECT_TRUE(host.count(a)) << a << " is not an address of the host";
  }
}

TEST(NetworkInfoAdapters, MACAddressResolution) {
  RecordingInfo n;
  plat::SockAddrIn6 loopback;
  loopback.address[15] = 1;
  const char* mac = nullptr;
  const int result = n.ResolveMACAddress(loopback, &mac);
  std::printf("ResolveMACAddress(::1): %d %s\n", result, n.LastErrorText.CStr());
  // Without ResolveIpNetEntry2 the call must give 135 and name the needed Windows version. Where
  // the function exists, the result depends on the system and is only printed.
  if (!plat::IPHelper().ResolveIpNetEntry2) {
    EXPECT_EQ(135, result);
    EXPECT_STREQ("IPv6 MAC address resolution is only supported in Windows 6 (Vista) and higher.",
                 n.LastErrorText.CStr());
  }
  // 1168 is 0x490, the number the error text below has to show in hexadecimal.
  plat::ForceNeighbourFailureForTest(1168);
  EXPECT_EQ(135, n.ResolveMACAddress(loopback, &mac));
  // Taken back before the text is checked; LastErrorText keeps the message of the call above.
  plat::ForceNeighbourFailureForTest(0);
  EXPECT_STREQ("Can't get MAC address (error: 0x490).", n.LastErrorText.CStr());
}

TEST(NetworkInfoAdapters, LocalIPAddressOfASocketObject) {
  RecordingInfo n;
  ASSERT_EQ(0, n.SetLocalHost("127.0.0.1"));
  EXPECT_STREQ("127.0.0.1", n.GetLocalIPAddress());
}

// A fixture cache table in the system's place: two entries, the second of a type that has no
// records (the query answers "no records" or fails, either way the listing goes on).
int __attribute__((stdcall)) FixtureCacheTable(plat::DnsCacheEntryRecord** first) {
  // Builds one record with its own copy of the name. Record and name are separate blocks from
  // AllocateDnsBlock, and the fixture keeps no pointer to either after handing over the list.
  auto entry = [](const char16_t* name, uint16_t type) {
    auto* e = static_cast<plat::DnsCacheEntryRecord*>(
        plat::AllocateDnsBlock(sizeof(plat::DnsCacheEntryRecord)));
    size_t n = 0;
    while (name[n]) ++n;
    // Two bytes for each UTF-16 unit and two for the terminator: "localhost" has 9 units and takes
    // 20 bytes. The copy loop runs to n inclusive to bring the terminator along.
    e->name = static_cast<char16_t*>(plat::AllocateDnsBlock(static_cast<uint32_t>(2 * (n + 1))));
    for (size_t i = 0; i <= n; ++i) e->name[i] = name[i];
    e->type = type;
    return e;
  };
  plat::DnsCacheEntryRecord* a = entry(u"localhost", 1);
  a->next = entry(u"zero.tavrel.test", 0);
  *first = a;
  return 1;
}

TEST(NetworkInfoDnsCache, ListingThroughAFixtureTable) {
  RecordingInfo n;
  {
    // Starts as null, so the printout shows whether the call set it at all.
    const char* out = nullptr;
    const int result = n.GetDNSCache(&out);
    std::printf("Wine's own cache: %d \"%s\"\n", result, out ? out : "(untouched)");
  }
  // Without the client functions the call still succeeds and leaves the caller's pointer alone,
  // which the null checks.
  if (!plat::SystemDnsCache::Available()) {
    std::printf("the DNS client functions are missing: the listing is left unchanged\n");
    const char* out = nullptr;
    EXPECT_EQ(0, n.GetDNSCache(&out));
    EXPECT_EQ(nullptr, out);
    return;
  }
  plat::SetDnsCacheTableForTest(&FixtureCacheTable);
  const char* out = nullptr;
  const int result = n.GetDNSCache(&out);
  // Removed before the first ASSERT, since a failing ASSERT leaves the test at once and the
  // fixture table would stay in place for later tests.
  plat::SetDnsCacheTableForTest(nullptr);
  ASSERT_EQ(0, result);
  ASSERT_NE(nullptr, out);
  std::printf("fixture listing:\n%s\n", out);
  const std::string text = out;
  if (text.empty()) {
    // Wine's DnsQuery_W answers nothing from a cache it does not keep (no wire query): every
    // entry is left out. The listing itself is checked natively over a fixture source.
    std::printf("DnsQuery_W without a wire query answered no entry of the fixture table\n");
  } else {
    // Position 0 means the listing opens with this entry. The type 0 entry must not appear
    // anywhere in it.
    EXPECT_EQ(0u, text.find("localhost\r\n----------------------------------------\r\n"));
    EXPECT_EQ(std::string::npos, text.find("zero.tavrel.test"));
  }
  // The value -1 would show that the call wrote nothing. What the flush answers depends on the
  // system, so it is printed and not checked.
  int flushed = -1;
  EXPECT_EQ(0, n.FlushDNSCache(&flushed));
  std::printf("DnsFlushResolverCache: %d\n", flushed);
}

// ---- names from a private DNS server

constexpr const char kInsideVariable[] = "TAVREL_DNS_NAMESPACE";

TEST(NetworkInfoDNS, PrivateServerInAMountNamespace) {
  test::PeerDir dir("netinfo-dns");
  // Not a process id but a number from the clock, between 20 and 219. With 7 added the last part
  // reaches 226 at most, so both fit in an address: 120 gives 127.53.120.127.
  const int pid =
      static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() % 200) + 20;
  const std::string address = Cat("127.53.", std::to_string(pid), ".", std::to_string(pid + 7));
  {
    std::ofstream conf(dir.Host("resolv.conf"), std::ios::binary);  // LF line ends
    conf << "nameserver " << address << "\noptions timeout:1 attempts:1\n";
  }
  const std::string script =
      test::PeerPath(Cat(std::string(TAVREL_SOURCE_DIR), "/tests/net/dns_peer.py"));
  test::RunPeerCommand(Cat("/usr/bin/python3 ", script, " --address ", address, " --pid-file ",
                           dir.Unix("dns.pid"), " --idle 60 &"));
  std::string peerPid;
  // The server runs in the background, and its pid file is the sign that it is up. 3000 rounds of
  // at least 10 ms allow half a minute, and the id stays text because it only goes into the kill
  // command.
  for (int i = 0; i < 3000 && peerPid.empty(); ++i) {
    std::ifstream in(dir.Host("dns.pid"));
    if (!(in >> peerPid)) tavrel::test::SleepAtLeast(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(peerPid.empty()) << "the DNS peer did not start";
  // The bind mount is visible only in the new mount namespace, so the machine's own resolv.conf is
  // unchanged for everyone else. "&&" keeps the tests from running if the mount fails, and the
  // disabled tests have to be asked for because the inner ones all carry DISABLED_.
  const int status = test::RunPeerCommand(
      Cat("unshare -m sh -c 'mount --bind ", dir.Unix("resolv.conf"), " /etc/resolv.conf && ",
          kInsideVariable, "=1 wine ", test::OwnExecutable(),
          " --gtest_also_run_disabled_tests --gtest_filter=NetworkInfoDNSInside.* > ",
          dir.Unix("inside.txt"), " 2>&1'"));
  // Nothing after the server's start-up check leaves the test early, so the server is stopped even
  // when the inner tests fail.
  test::RunPeerCommand(Cat("kill ", peerPid));
  std::ifstream in(dir.Host("inside.txt"));
  std::stringstream output;
  // A missing output file leaves this empty, and then the search for PASSED fails.
  output << in.rdbuf();
  std::printf("%s\n", output.str().c_str());
  EXPECT_EQ(0, status);
  EXPECT_NE(std::string::npos, output.str().find("[  PASSED  ]"));
  EXPECT_EQ(std::string::npos, output.str().find("[  FAILED  ]"));
}

// Run by the test above inside the namespace.
class NetworkInfoDNSInside : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a run outside the namespace
    // fails without asking the machine's normal DNS server.
    if (!std::getenv(kInsideVariable)) GTEST_FAIL() << "runs only inside the DNS namespace";
  }
};

TEST_F(NetworkInfoDNSInside, DISABLED_ThreeAddressesBlockingAndAsync) {
  // Both ways have to give the same texts: the first address in HostAddress, the rest in
  // OtherAddresses with a blank between them.
  for (bool blocking : {true, false}) {
    RecordingInfo n;
    n.BlockingResolve = blocking;
    ASSERT_EQ(0, n.ResolveName("multi.tavrel.test"));
    if (!blocking) {
      ASSERT_TRUE(n.WaitForCompletions(1));
      EXPECT_EQ(0u, n.completions[0].find("async 0 OK"));
    }
    EXPECT_STREQ("10.77.0.1", n.HostAddress.CStr());
    EXPECT_STREQ("10.77.0.2 10.77.0.3", n.OtherAddresses.CStr());
    EXPECT_STREQ("multi.tavrel.test", n.HostName.CStr());
  }
  RecordingInfo missing;
  // Starting the look-up succeeds even for an unknown name; the failure comes with the completion,
  // whose code must differ from 0.
  ASSERT_EQ(0, missing.ResolveName("nothing.tavrel.test"));
  ASSERT_TRUE(missing.WaitForCompletions(1));
  std::printf("unknown name: %s\n", missing.completions[0].c_str());
  EXPECT_NE(0u, missing.completions[0].find("async 0 "));
  // A failed look-up leaves the object usable.
  ASSERT_EQ(0, missing.ResolveName("multi.tavrel.test"));
  EXPECT_TRUE(missing.WaitForCompletions(2));
}

TEST_F(NetworkInfoDNSInside, DISABLED_TheNinetySeventhPendingRequestIsRefused) {
  RecordingInfo n;
  // Nothing is pumped in this loop, so no request can leave the table, and it is full when the
  // loop ends.
  for (int i = 0; i < kResolverMaxRequests; ++i)
    ASSERT_EQ(0, n.ResolveName(Cat("hold-", std::to_string(i), ".tavrel.test").c_str())) << i;
  EXPECT_EQ(131, n.ResolveName("hold-last.tavrel.test"));
  EXPECT_STREQ("Request queue is full.", n.LastErrorText.CStr());
  // Host and service look-ups share one table, so a table full of names refuses a port as well.
  EXPECT_EQ(131, n.ResolvePort(80));
  EXPECT_EQ(0, n.CancelRequests(0));
}

TEST_F(NetworkInfoDNSInside, DISABLED_RecordTextsOfDnsQuery) {
  if (!plat::DnsApi().DnsQuery_W) GTEST_FAIL() << "no DnsQuery_W";
  struct Case {
    const char16_t* name;
    uint16_t type;
    // One row for each record type. Only this line has to occur in the text; the rest of the
    // record's text is printed but not compared.
    const char* line;  // the label and data line of the first record
  } cases[] = {
      {u"records.tavrel.test", 1, "A Record  . . . . . . : 10.77.1.1\r\n"},
      {u"records.tavrel.test", 28, "AAAA Record . . . . . : \r\n"},
      {u"alias.tavrel.test", 5, "CNAME Record  . . . . : target.tavrel.test\r\n"},
      {u"records.tavrel.test", 15, "MX Record . . . . . . : mail.tavrel.test\r\n"},
      {u"_sip._udp.tavrel.test", 33, "SRV Record  . . . . . : sip.tavrel.test, 10, 60, 5060\r\n"},
      {u"records.tavrel.test", 6, "SOA Record  . . . . . : ns.tavrel.test\r\n"},
      {u"records.tavrel.test", 13, "HINFO Record  . . . . : PDP-11\r\n"},
      {u"records.tavrel.test", 16, "TEXT Record . . . . . : \r\n"},
      {u"records.tavrel.test", 12, "PTR Record  . . . . . : ptr.tavrel.test\r\n"},
  };
  for (const Case& c : cases) {
    plat::DnsQueryResult result;
    const int answer = result.Query(c.name, c.type, 0);
    ASSERT_EQ(0, answer) << c.type;
    // Guards the access to the first record below, as an answer of 0 alone does not show that
    // there is one.
    ASSERT_GE(result.Count(), 1u) << c.type;
    // Fresh for each row, so a line left from an earlier record cannot satisfy the search.
    TextString text, data;
    ASSERT_EQ(0, FormatDnsRecordText(result.Records()[0], true, 65001, text, data));
    std::printf("%s\n", text.CStr());
    EXPECT_NE(std::string::npos, std::string(text.CStr()).find(c.line)) << text.CStr();
  }
}

}  // namespace
}  // namespace tavrel
