/*
 * Checks how adapter records become the texts of AdapterDetails, using fixed records in place of
 * the system's. FixtureSource plays the system: TakeSnapshot sets how many records are held, and
 * the record getters give null beyond that number, so a selection depends on a snapshot taken
 * earlier. Some tests go through AdapterState, which picks the interface and the record; others
 * change a fixture record and pass it straight to ApplyAdapterAddresses. Lease texts depend on the
 * local time zone, so the tests that read them first ask UTCZone whether UTC applies. The last
 * test covers the functions that turn numbers into names and masks.
 */
#include "net/portable/adapter_details.h"

#include "core/codec/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace tavrel {
namespace {

uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

AdapterAddressView V4(uint32_t address, uint8_t prefix, uint32_t dad) {
  AdapterAddressView a;
  a.family = 2;
  a.ipv4 = address;
  a.onLinkPrefixLength = prefix;
  a.dadState = dad;
  // Infinite unless a test lowers them, so a plain address brings no expiry time.
  a.validLifetime = a.leaseLifetime = kInfiniteLifetime;
  return a;
}

AdapterAddressView V6(const char* text, uint32_t dad) {
  AdapterAddressView a;
  // 23 is the Windows number of AF_INET6, used in native runs too, where the system's own value
  // may differ.
  a.family = 23;
  // Only the pointer is kept, so the text has to outlive the view; the tests pass literals, or
  // null for a missing text.
  a.numericText = text;
  a.onLinkPrefixLength = 64;
  a.dadState = dad;
  a.validLifetime = a.leaseLifetime = kInfiniteLifetime;
  return a;
}

// A fixture of the platform's snapshots: two adapters through either interface.
class FixtureSource : public AdapterSource {
 public:
  FixtureSource() {
    // The order decides the result: the first IPv4 address becomes the main one and later ones go
    // to the others. The IPv6 entries are one link-local address and two ordinary ones, with
    // different states to tell them apart.
    unicast = {V4(Address(192, 168, 5, 10), 24, 4), V4(Address(192, 168, 5, 11), 24, 3),
               V4(Address(10, 9, 8, 7), 8, 1), V6("fe80::1:2%12", 4), V6("2001:db8::5", 1),
               V6("2001:db8::6", 3)};
    gateways = {V4(Address(192, 168, 5, 1), 0, 0), V6("fe80::99%12", 0)};
    dns = {V4(Address(192, 168, 5, 53), 0, 0), V4(Address(8, 8, 8, 8), 0, 0),
           V6("2001:db8::53", 0)};
    AdapterAddressesView& a = addresses[0];
    a.length = kAdapterAddressesExtendedLength;
    a.adapterName = "{ADAPTER-ONE}";
    a.description = u"Ethernet adapter \u00e9";
    a.operStatus = 1;
    a.ifIndex = 12;
    a.ifType = 71;
    a.zoneIndex = 12;
    // The record points into the vector and does not own it. A test that assigns new addresses has
    // to set pointer and count again.
    a.unicast = unicast.data();
    a.unicastCount = static_cast<uint32_t>(unicast.size());
    a.gateways = gateways.data();
    a.gatewayCount = static_cast<uint32_t>(gateways.size());
    a.dnsServers = dns.data();
    a.dnsCount = static_cast<uint32_t>(dns.size());
    const uint8_t mac[3] = {0x00, 0x1A, 0x2B};
    std::memcpy(a.physical, mac, 3);
    a.physicalLength = 3;
    AdapterAddressesView& b = addresses[1];
    b.length = kAdapterAddressesExtendedLength;
    b.adapterName = "lo";
    b.ifType = 24;
    // The address is taken before the value is assigned below, which works because the member
    // already exists when the constructor body runs.
    b.unicast = &loopback;
    b.unicastCount = 1;
    loopback = V4(Address(127, 0, 0, 1), 32, 4);

    AdapterInfoView& o = infos[0];
    o.index = 7;
    o.type = 71;
    o.adapterName = "{ADAPTER-ONE}";
    o.description = "Old interface";
    o.ipAddresses = ipTexts;
    o.ipMasks = maskTexts;
    o.ipCount = 3;
    o.gateways = gatewayTexts;
    o.gatewayCount = 1;
    o.haveWins = 1;
    o.primaryWins = "10.0.0.3";
    o.addressLength = 3;
    std::memcpy(o.address, mac, 3);
    // Copies the texts, counts and pointers of the first record, so the two differ only in their
    // type.
    infos[1] = o;
    infos[1].type = 28;
  }
  int32_t TakeSnapshot(bool older, int64_t* refreshTime) override {
    ++snapshots;
    *refreshTime = 1000000;
    // The two interfaces have separate counts, and setting one to 0 plays a refresh that fails.
    held = older ? olderCount : newerCount;
    return held;
  }
  int32_t Count(bool) const override { return held; }
  const AdapterInfoView* InfoAt(int32_t i) const override { return i < held ? &infos[i] : nullptr; }
  const AdapterAddressesView* AddressesAt(int32_t i) const override {
    return i < held ? &addresses[i] : nullptr;
  }
  uint32_t PerAdapterDNSServers(uint32_t, std::string& out) override {
    // The text is written only when the answer is 0; any other answer leaves out as the caller
    // passed it.
    if (perAdapterAnswer == 0) {
      out = "10.1.1.1 10.1.1.2 10.1.1.3";
    }
    return perAdapterAnswer;
  }
  std::vector<AdapterAddressView> unicast, gateways, dns;
  AdapterAddressView loopback;
  AdapterAddressesView addresses[2];
  AdapterInfoView infos[2];
  const char* ipTexts[3] = {"192.168.5.10", "192.168.5.11", "10.9.8.7"};
  const char* maskTexts[3] = {"255.255.255.0", "255.255.255.0", "255.0.0.0"};
  const char* gatewayTexts[1] = {"192.168.5.1"};
  int32_t olderCount = 2, newerCount = 2, held = 0;
  int snapshots = 0;
  uint32_t perAdapterAnswer = 0;
};

TEST(AdapterDetails, SelectionBounds) {
  FixtureSource source;
  AdapterState state;
  state.Source = &source;
  uint32_t failure = 0;
  bool missing = false;
  // With a count of 0, index 0 is refused, but -1 is accepted as no selection. Neither takes a
  // snapshot.
  EXPECT_EQ(169, state.SelectAdapter(0, 0, &failure, &missing));
  EXPECT_EQ(0, state.SelectAdapter(-1, 0, &failure, &missing));
  EXPECT_EQ(0, source.snapshots);
  EXPECT_EQ(169, state.SelectAdapter(2, 2, &failure, &missing));  // nothing held yet
  // Index 0 is below the given count of 2, yet no snapshot is held, so there is no record to read.
  // Only the count of -1 two lines down makes SelectAdapter take one itself.
  EXPECT_EQ(169, state.SelectAdapter(0, 2, &failure, &missing));
  EXPECT_EQ(0, state.SelectAdapter(1, -1, &failure, &missing));  // takes a snapshot first
  EXPECT_EQ(1, source.snapshots);
  EXPECT_EQ(1, state.AdapterIndex);
  EXPECT_EQ(169, state.SelectAdapter(2, 2, &failure, &missing));
  EXPECT_EQ(169, state.SelectAdapter(-1, 2, &failure, &missing));
  // Adapter 1 was selected above, so its texts must have been emptied by the refusals that
  // followed.
  EXPECT_STREQ("", state.Details.Name.CStr());  // a refused selection leaves nothing behind
}

TEST(AdapterDetails, RefreshMovesAnIndexOutsideTheSnapshotBackToZero) {
  FixtureSource source;
  AdapterState state;
  state.Source = &source;
  // Index 5 lies outside the two records, so the refresh has to reset it and drop the texts that
  // belonged to it.
  state.AdapterIndex = 5;
  state.Details.Name.AssignCStr("stale");
  EXPECT_EQ(2, state.RefreshAdapters());
  EXPECT_EQ(0, state.AdapterIndex);
  EXPECT_STREQ("", state.Details.Name.CStr());
  // Only the newer count matters here, since the state does not ask for the older interface.
  source.newerCount = 0;
  state.AdapterIndex = 1;
  state.Details.Name.AssignCStr("kept");
  EXPECT_EQ(0, state.RefreshAdapters());  // a failed refresh changes nothing
  EXPECT_EQ(1, state.AdapterIndex);
  EXPECT_STREQ("kept", state.Details.Name.CStr());
}

TEST(AdapterDetails, NewerInterfaceRecordGivesEveryText) {
  FixtureSource source;
  AdapterState state;
  state.Source = &source;
  uint32_t failure = 0;
  bool missing = false;
  ASSERT_EQ(0, state.SelectAdapter(0, -1, &failure, &missing));
  const AdapterDetails& d = state.Details;
  EXPECT_STREQ("{ADAPTER-ONE}", d.Name.CStr());
  EXPECT_STREQ("Up", d.Status.CStr());
  EXPECT_EQ(12u, d.InterfaceIndex);
  EXPECT_EQ(12u, d.ZoneIndex);
  EXPECT_STREQ("192.168.5.10", d.IPAddress.CStr());
  EXPECT_STREQ("Preferred", d.DadState.CStr());
  EXPECT_STREQ("192.168.5.11 10.9.8.7 2001:db8::6", d.OtherIPAddresses.CStr());
  EXPECT_STREQ("Deprecated Tentative Deprecated", d.OtherDadStates.CStr());
  EXPECT_STREQ("2001:db8::5", d.IPv6Address.CStr());
  EXPECT_STREQ("Tentative", d.IPv6DadState.CStr());
  EXPECT_STREQ("255.255.255.0", d.SubnetMask.CStr());
  // The scope "%12" is cut from the link-local address, while the gateway text below keeps it.
  EXPECT_STREQ("fe80::1:2", d.IPv6LinkLocalAddress.CStr());
  EXPECT_STREQ("Preferred", d.IPv6LinkLocalDadState.CStr());
  EXPECT_STREQ("192.168.5.1 fe80::99%12", d.Gateways.CStr());
  EXPECT_STREQ("192.168.5.53 8.8.8.8 2001:db8::53", d.DNSServers.CStr());
  EXPECT_STREQ("00-1a-2b", d.PhysicalAddress.CStr());
  EXPECT_STREQ("WIRELESS", d.Type.CStr());
  EXPECT_FALSE(missing);
}

TEST(AdapterDetails, LinkLocalStandsInForAMissingIPv6AddressAndLoopbackHasNoMask) {
  FixtureSource source;
  // The capitals check that the link-local prefix is recognised in either case. With no other IPv6
  // address in the record, this one also fills IPv6Address, together with its state.
  source.unicast = {V6("FE80::abcd%12", 2)};
  source.addresses[0].unicast = source.unicast.data();
  source.addresses[0].unicastCount = 1;
  AdapterDetails d;
  bool missing = false;
  ASSERT_EQ(0, ApplyAdapterAddresses(d, source.addresses[0], 0, &missing));
  EXPECT_STREQ("FE80::abcd", d.IPv6Address.CStr());
  EXPECT_STREQ("Duplicate", d.IPv6DadState.CStr());
  AdapterDetails lo;
  ASSERT_EQ(0, ApplyAdapterAddresses(lo, source.addresses[1], 0, &missing));
  EXPECT_STREQ("127.0.0.1", lo.IPAddress.CStr());
  EXPECT_STREQ("", lo.SubnetMask.CStr());  // prefix 32 gives none
  EXPECT_STREQ("LOOPBACK", lo.Type.CStr());
}

TEST(AdapterDetails, MissingNumericTextLeavesAnEmptyValueAndReadsOn) {
  FixtureSource source;
  // The null text comes first, so the IPv4 address behind it shows that reading goes on.
  source.unicast = {V6(nullptr, 4), V4(Address(1, 2, 3, 4), 16, 4)};
  source.addresses[0].unicast = source.unicast.data();
  source.addresses[0].unicastCount = 2;
  AdapterDetails d;
  bool missing = false;
  ASSERT_EQ(0, ApplyAdapterAddresses(d, source.addresses[0], 0, &missing));
  // The gap is reported through the flag alone; the call itself still returns 0.
  EXPECT_TRUE(missing);
  EXPECT_STREQ("1.2.3.4", d.IPAddress.CStr());
  EXPECT_STREQ("255.255.0.0", d.SubnetMask.CStr());
}

// TZ=UTC0 for the scope (natively; a Wine process takes its zone when it starts).
class UTCZone {
 public:
  UTCZone() {
#ifndef _WIN32
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    setenv("TZ", "UTC0", 1);
    // Makes the C library read TZ again.
    tzset();
#endif
  }
  ~UTCZone() {
#ifndef _WIN32
    // A variable that was not set before is removed, not set to an empty text, which the C library
    // would treat differently.
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
#endif
  }
  // Tries the conversion itself at two moments, because on Windows the constructor changes nothing
  // and the zone may be another one. The second moment guards against a zone that was at UTC only
  // in 1970.
  bool InForce() const { return UtcMsToLocalMs(0) == 0 && UtcMsToLocalMs(1700000000000) == 1700000000000; }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(AdapterDetails, LeaseTimesOfDHCPAddresses) {
  UTCZone utc;
  if (!utc.InForce()) {
    std::printf("the local zone is not UTC in this process: lease texts are checked natively\n");
    return;
  }
  TextString t;
  ASSERT_EQ(0, FormatLeaseTime(t, 0));
  EXPECT_STREQ("01/01/1970 00:00:00", t.CStr());
  ASSERT_EQ(0, FormatLeaseTime(t, 1700000000));
  EXPECT_STREQ("11/14/2023 22:13:20", t.CStr());

  FixtureSource source;
  AdapterAddressView leased = V4(Address(10, 0, 0, 5), 24, 4);
  // With the clock at 1700000000, the lease ends 3600 s later and began 7200 s before that end, at
  // 1699996400.
  leased.validLifetime = 3600;
  leased.leaseLifetime = 7200;
  AdapterAddressView forever = V4(Address(10, 0, 0, 6), 24, 4);
  // Only the lease length is lowered; the valid lifetime stays infinite. Coming last, this address
  // empties the expiry text that the first one set, while the obtained time of the first one
  // stays.
  forever.leaseLifetime = 600;
  source.unicast = {leased, forever};
  // A copy, so the fixture's own record keeps its flags and addresses.
  AdapterAddressesView r = source.addresses[0];
  r.flags = 4;
  r.unicast = source.unicast.data();
  r.unicastCount = 2;
  AdapterDetails d;
  // The last argument may be null when the caller does not need to know about missing texts.
  ASSERT_EQ(0, ApplyAdapterAddresses(d, r, 1700000000, nullptr));
  EXPECT_EQ(1u, d.DHCPEnabled);
  EXPECT_STREQ("", d.LeaseExpires.CStr());  // the last address has an infinite lifetime
  EXPECT_STREQ("11/14/2023 21:13:20", d.LeaseObtained.CStr());  // +3600 -7200
}

TEST(AdapterDetails, OlderInterfaceRecordAndItsDNSServers) {
  UTCZone utc;
  const bool utcInForce = utc.InForce();
  FixtureSource source;
  AdapterState state;
  state.Source = &source;
  // Sends the snapshot and the records through the older interface, where the DNS servers come
  // from a separate call, PerAdapterDNSServers.
  state.UseOldAPI = true;
  uint32_t failure = 0;
  bool missing = false;
  ASSERT_EQ(0, state.SelectAdapter(0, -1, &failure, &missing));
  const AdapterDetails& d = state.Details;
  EXPECT_STREQ("192.168.5.10", d.IPAddress.CStr());
  EXPECT_STREQ("192.168.5.11 10.9.8.7", d.OtherIPAddresses.CStr());
  EXPECT_STREQ("255.255.255.0", d.SubnetMask.CStr());
  EXPECT_STREQ("192.168.5.1", d.Gateways.CStr());
  EXPECT_STREQ("10.1.1.1 10.1.1.2 10.1.1.3", d.DNSServers.CStr());
  // The older interface has no name for type 71 and shows the number, where the newer one says
  // WIRELESS.
  EXPECT_STREQ("71", d.Type.CStr());
  EXPECT_STREQ("00-1a-2b", d.PhysicalAddress.CStr());
  if (utcInForce) {
    EXPECT_STREQ("01/01/1970 00:00:00", d.LeaseObtained.CStr());
  }
  EXPECT_EQ(1u, d.WINSEnabled);
  EXPECT_STREQ("", d.IPv6Address.CStr());
  EXPECT_STREQ("", d.Status.CStr());
  ASSERT_EQ(0, state.SelectAdapter(1, 2, &failure, &missing));
  EXPECT_STREQ("SLIP", state.Details.Type.CStr());
  // A failed DNS query does not fail the selection: the code comes back in failure, and the server
  // list is empty and does not keep the earlier addresses.
  source.perAdapterAnswer = 1168;
  ASSERT_EQ(0, state.SelectAdapter(0, 2, &failure, &missing));
  EXPECT_EQ(1168u, failure);
  EXPECT_STREQ("", state.Details.DNSServers.CStr());
}

TEST(AdapterDetails, NameTables) {
  char buffer[16];
  struct Case {
    uint32_t type;
    const char* older;
    const char* newer;
  } cases[] = {{71, "71", "WIRELESS"}, {28, "SLIP", "28"},   {6, "ETHERNET", "ETHERNET"},
               {15, "FDDI", "15"},     {37, "37", "ATM"},     {131, "131", "TUNNEL"},
               {144, "144", "FIREWIRE"}, {24, "LOOPBACK", "LOOPBACK"}, {999, "999", "999"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.older, AdapterTypeName(false, c.type, buffer)) << c.type;
    EXPECT_STREQ(c.newer, AdapterTypeName(true, c.type, buffer)) << c.type;
  }
  EXPECT_STREQ("Invalid", DadStateName(0));
  EXPECT_STREQ("Preferred", DadStateName(4));
  // States outside the known range give an empty text, not a number as adapter types do.
  EXPECT_STREQ("", DadStateName(5));
  EXPECT_STREQ("Up", OperStatusName(1));
  EXPECT_STREQ("LowerLayerDown", OperStatusName(7));
  EXPECT_STREQ("", OperStatusName(0));
  EXPECT_STREQ("", OperStatusName(8));
  EXPECT_STREQ("255.255.255.0", PrefixMaskText(24, buffer));
  EXPECT_STREQ("0.0.0.0", PrefixMaskText(0, buffer));
  // 23 bits fill two bytes and seven bits of the third: 11111110 is 254.
  EXPECT_STREQ("255.255.254.0", PrefixMaskText(23, buffer));
}

}  // namespace
}  // namespace tavrel
