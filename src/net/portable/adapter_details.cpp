// The detail texts of an adapter and the selection over a snapshot.
#include "net/portable/adapter_details.h"

#include <string>

#include <cstdio>
#include <cstring>

#include "core/codec/date_time.h"

namespace tavrel {

namespace {

struct TypeName {
  uint32_t type;
  const char* older;
  const char* newer;
};

constexpr TypeName kTypeNames[] = {
    {1, "OTHER", "OTHER"},    {6, "ETHERNET", "ETHERNET"}, {9, "TOKENRING", "TOKENRING"},
    {15, "FDDI", nullptr},    {23, "PPP", "PPP"},          {24, "LOOPBACK", "LOOPBACK"},
    {28, "SLIP", nullptr},    {37, nullptr, "ATM"},        {71, nullptr, "WIRELESS"},
    {131, nullptr, "TUNNEL"}, {144, nullptr, "FIREWIRE"},
};

const char* Dotted(uint32_t address, char* buffer) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  std::snprintf(buffer, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buffer;
}

int AppendValue(TextString& member, const char* value) {
  int result = member.Length() ? member.AppendByte(' ') : 0;
  if (!result) result = member.AppendCStr(value ? value : "");
  return result;
}

int LinkLayerText(TextString& out, const uint8_t* bytes, uint32_t length) {
  static const char kDigits[] = "0123456789abcdef";
  out.Clear();
  int result = 0;
  for (uint32_t i = 0; !result && i < length && i < 8; ++i) {
    if (i) result = out.AppendByte('-');
    if (!result) result = out.AppendByte(static_cast<uint8_t>(kDigits[bytes[i] >> 4]));
    if (!result) result = out.AppendByte(static_cast<uint8_t>(kDigits[bytes[i] & 15]));
  }
  return result;
}

// The text of an address entry: dotted IPv4 or the numeric IPv6 text.
const char* AddressText(const AdapterAddressView& a, char* dotted, bool* numericMissing) {
  if (a.family == 2) return Dotted(a.ipv4, dotted);
  if (!a.numericText) {
    if (numericMissing) *numericMissing = true;
    return "";
  }
  return a.numericText;
}

bool IsLinkLocalText(const char* text) {
  static const char kPrefix[] = "fe80";
  for (int i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

}  // namespace

void AdapterDetails::Clear() {
  InterfaceIndex = DHCPEnabled = ZoneIndex = WINSEnabled = 0;
  TextString* texts[] = {&Description,
                         &DHCPServer,
                         &Gateways,
                         &LeaseObtained,
                         &LeaseExpires,
                         &Name,
                         &IPAddress,
                         &OtherIPAddresses,
                         &PhysicalAddress,
                         &PrimaryWINSServer,
                         &SecondaryWINSServer,
                         &SubnetMask,
                         &Type,
                         &DNSServers,
                         &IPv6Address,
                         &IPv6LinkLocalAddress,
                         &DadState,
                         &IPv6DadState,
                         &IPv6LinkLocalDadState,
                         &OtherDadStates,
                         &Status};
  for (TextString* t : texts) t->Clear();
}

const char* DadStateName(uint32_t state) {
  static const char* const kNames[] = {"Invalid", "Tentative", "Duplicate", "Deprecated",
                                       "Preferred"};
  return state < 5 ? kNames[state] : "";
}

const char* OperStatusName(uint32_t status) {
  static const char* const kNames[] = {"Up",      "Down",       "Testing",       "Unknown",
                                       "Dormant", "NotPresent", "LowerLayerDown"};
  return status >= 1 && status <= 7 ? kNames[status - 1] : "";
}

const char* AdapterTypeName(bool newerInterface, uint32_t type, char* buffer) {
  for (const TypeName& t : kTypeNames) {
    const char* name = newerInterface ? t.newer : t.older;
    if (t.type == type && name) return name;
  }
  std::snprintf(buffer, 12, "%u", type);
  return buffer;
}

int FormatLeaseTime(TextString& text, int64_t seconds) {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  SplitUnixMs(UtcMsToLocalMs(seconds * 1000), &year, &month, &day, &hour, &minute, &second, nullptr,
              nullptr);
  char out[40];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, hour, minute,
                second);
  return text.AssignCStr(out);
}

const char* PrefixMaskText(uint32_t prefixLength, char* buffer) {
  const uint32_t hostOrder = prefixLength == 0 ? 0 : ~0u << (32 - prefixLength);
  const uint8_t bytes[4] = {static_cast<uint8_t>(hostOrder >> 24),
                            static_cast<uint8_t>(hostOrder >> 16),
                            static_cast<uint8_t>(hostOrder >> 8), static_cast<uint8_t>(hostOrder)};
  uint32_t network;
  std::memcpy(&network, bytes, 4);
  return Dotted(network, buffer);
}

int ApplyAdapterInfo(AdapterDetails& d, const AdapterInfoView& r) {
  d.InterfaceIndex = r.index;
  d.DHCPEnabled = r.dhcpEnabled ? 1 : 0;
  d.ZoneIndex = 0;
  d.WINSEnabled = r.haveWins ? 1 : 0;
  int result = FormatLeaseTime(d.LeaseObtained, r.leaseObtained);
  if (!result) result = FormatLeaseTime(d.LeaseExpires, r.leaseExpires);
  if (!result) result = d.Name.AssignCStr(r.adapterName ? r.adapterName : "");
  if (!result) result = d.Description.AssignCStr(r.description ? r.description : "");
  if (!result) result = d.DHCPServer.AssignCStr(r.dhcpServer ? r.dhcpServer : "");
  if (!result) result = d.Gateways.AssignCStr(r.gatewayCount && r.gateways[0] ? r.gateways[0] : "");
  if (!result) result = d.PrimaryWINSServer.AssignCStr(r.primaryWins ? r.primaryWins : "");
  if (!result) result = d.SecondaryWINSServer.AssignCStr(r.secondaryWins ? r.secondaryWins : "");
  if (!result) result = d.SubnetMask.AssignCStr(r.ipCount && r.ipMasks[0] ? r.ipMasks[0] : "");
  if (!result) result = LinkLayerText(d.PhysicalAddress, r.address, r.addressLength);
  char number[12];
  if (!result) result = d.Type.AssignCStr(AdapterTypeName(false, r.type, number));
  if (!result)
    result = d.IPAddress.AssignCStr(r.ipCount && r.ipAddresses[0] ? r.ipAddresses[0] : "");
  if (!result) d.OtherIPAddresses.Clear();
  for (uint32_t i = 1; !result && i < r.ipCount; ++i)
    result = AppendValue(d.OtherIPAddresses, r.ipAddresses[i]);
  return result;
}

int ApplyAdapterAddresses(AdapterDetails& d, const AdapterAddressesView& r, int64_t refreshTime,
                          bool* numericMissing) {
  char dotted[20];
  int result = d.Name.AssignCStr(r.adapterName ? r.adapterName : "");
  if (!result) {
    int32_t n = 0;
    if (r.description)
      while (r.description[n]) ++n;
    result = d.Description.AssignFromWideN(r.description, n, 0);
  }
  if (!result) result = d.Status.AssignCStr(OperStatusName(r.operStatus));
  d.InterfaceIndex = r.ifIndex;
  d.DHCPEnabled = (r.flags & 4) ? 1 : 0;
  const bool extended = r.length >= kAdapterAddressesExtendedLength;
  if (!result && extended) {
    d.WINSEnabled = r.winsCount ? 1 : 0;
    if (r.dhcpv4Server) result = d.DHCPServer.AssignCStr(Dotted(r.dhcpv4Server->ipv4, dotted));
    if (!result && r.winsCount && r.wins[0].family == 2) {
      result = d.PrimaryWINSServer.AssignCStr(Dotted(r.wins[0].ipv4, dotted));
      if (!result && r.winsCount > 1 && r.wins[1].family == 2)
        result = d.SecondaryWINSServer.AssignCStr(Dotted(r.wins[1].ipv4, dotted));
    }
    if (!result && r.gatewayCount) {
      d.Gateways.Clear();
      for (uint32_t i = 0; !result && i < r.gatewayCount; ++i)
        result = AppendValue(d.Gateways, AddressText(r.gateways[i], dotted, numericMissing));
    }
  }
  for (uint32_t i = 0; !result && i < r.dnsCount; ++i)
    result = AppendValue(d.DNSServers, AddressText(r.dnsServers[i], dotted, numericMissing));
  d.ZoneIndex = r.zoneIndex;
  for (uint32_t i = 0; !result && i < r.unicastCount; ++i) {
    const AdapterAddressView& u = r.unicast[i];
    const uint32_t prefix = extended ? u.onLinkPrefixLength : 255;
    if (d.DHCPEnabled == 1) {
      d.LeaseExpires.Clear();
      if (u.validLifetime != kInfiniteLifetime) {
        const int64_t expiry = refreshTime + u.validLifetime;
        result = FormatLeaseTime(d.LeaseExpires, expiry);
        if (!result) result = FormatLeaseTime(d.LeaseObtained, expiry - u.leaseLifetime);
      } else if (u.leaseLifetime != kInfiniteLifetime && d.LeaseObtained.Length() == 0) {
        result = FormatLeaseTime(d.LeaseObtained, refreshTime - u.leaseLifetime);
      }
    }
    if (result) break;
    const char* state = DadStateName(u.dadState);
    if (u.family == 2) {
      const char* text = Dotted(u.ipv4, dotted);
      if (d.IPAddress.Length() == 0) {
        result = d.IPAddress.AssignCStr(text);
        if (!result) result = d.DadState.AssignCStr(state);
      } else {
        result = AppendValue(d.OtherIPAddresses, text);
        if (!result) result = AppendValue(d.OtherDadStates, state);
      }
      if (!result && d.SubnetMask.Length() == 0 && prefix < 32) {
        char mask[20];
        result = d.SubnetMask.AssignCStr(PrefixMaskText(prefix, mask));
      }
    } else if (u.family == 23) {
      TextString text;
      result = text.AssignCStr(AddressText(u, dotted, numericMissing));
      const int32_t percent = text.FindChar('%', 0);
      if (percent >= 0) text.SetLength(percent);
      if (result) break;
      if (IsLinkLocalText(text.CStr())) {
        result = d.IPv6LinkLocalAddress.AssignString(text);
        if (!result) result = d.IPv6LinkLocalDadState.AssignCStr(state);
      } else if (d.IPv6Address.Length() == 0) {
        result = d.IPv6Address.AssignString(text);
        if (!result) result = d.IPv6DadState.AssignCStr(state);
      } else {
        result = AppendValue(d.OtherIPAddresses, text.CStr());
        if (!result) result = AppendValue(d.OtherDadStates, state);
      }
    }
  }
  if (!result && d.IPv6Address.Length() == 0 && d.IPv6LinkLocalAddress.Length() != 0) {
    result = d.IPv6Address.AssignString(d.IPv6LinkLocalAddress);
    if (!result) result = d.IPv6DadState.AssignString(d.IPv6LinkLocalDadState);
  }
  if (!result) result = LinkLayerText(d.PhysicalAddress, r.physical, r.physicalLength);
  char number[12];
  if (!result) result = d.Type.AssignCStr(AdapterTypeName(true, r.ifType, number));
  return result;
}

int32_t AdapterState::RefreshAdapters() {
  if (!Source) return 0;
  int64_t time = RefreshTime;
  const int32_t count = Source->TakeSnapshot(UseOldAPI, &time);
  if (!UseOldAPI && count > 0) RefreshTime = time;
  if (count > 0 && (AdapterIndex < 0 || AdapterIndex >= count)) {
    AdapterIndex = 0;
    Details.Clear();
  }
  return count;
}

int AdapterState::SelectAdapter(int32_t position, int32_t count, uint32_t* perAdapterFailure,
                                bool* numericMissing) {
  *perAdapterFailure = 0;
  Details.Clear();
  if (count < 0) count = RefreshAdapters();
  if (count == 0) return position >= 0 ? kResultBadAdapterIndex : 0;
  const int32_t held = Source ? Source->Count(UseOldAPI) : 0;
  if (position < 0 || position >= count || position >= held) return kResultBadAdapterIndex;
  AdapterIndex = position;
  if (UseOldAPI) {
    const AdapterInfoView* record = Source->InfoAt(position);
    if (!record) return kResultBadAdapterIndex;
    ApplyAdapterInfo(Details, *record);
    std::string servers;
    const uint32_t answer = Source->PerAdapterDNSServers(record->index, servers);
    if (answer > 1) {
      *perAdapterFailure = answer;
    } else if (int failed = Details.DNSServers.Assign(servers.data(),
                                                      static_cast<int32_t>(servers.size()))) {
      return failed;
    }
    return 0;
  }
  const AdapterAddressesView* record = Source->AddressesAt(position);
  if (!record) return kResultBadAdapterIndex;
  ApplyAdapterAddresses(Details, *record, RefreshTime, numericMissing);
  return 0;
}

}  // namespace tavrel
