// NetworkInfo: the adapter snapshots, the selection, link-layer addresses and the local address
// of any socket object.
#include <cstdio>

#include "net/network_info.h"
#include "platform/host_lookup_api.h"

namespace tavrel {

namespace {

constexpr int kResultMACAddress = 135;

}  // namespace

int NetworkInfo::Refresh() {
  RefreshNetworkParams();
  RefreshAdapters();
  CancelRequests(0);
  return 0;
}

bool NetworkInfo::RefreshNetworkParams() {
  HaveNetworkParams = plat::TakeNetworkParams(nullptr, nullptr);
  return HaveNetworkParams;
}

int NetworkInfo::RefreshAdapters() {
  return Adapters.RefreshAdapters();
}

int NetworkInfo::SelectAdapter(int32_t position, int32_t count) {
  uint32_t perAdapterFailure = 0;
  bool numericMissing = false;
  const int result = Adapters.SelectAdapter(position, count, &perAdapterFailure, &numericMissing);
  if (result == kResultBadAdapterIndex) {
    SetLastErrorText("Bad Adapter Index.");
    return result;
  }
  if (numericMissing) SetLastErrorText(plat::kInitializationFailedText);
  if (perAdapterFailure)
    OnError(static_cast<int>(perAdapterFailure), "Error getting per-adapter info.");
  return result;
}

int NetworkInfo::ResolveMACAddress(const plat::SockAddrIn6& address, const char** out) {
  plat::SockAddrIn6 source;
  bool haveSource = false;
  if (ARPAddress.Length()) haveSource = ResolveIPv6(ARPAddress.CStr(), &source, 0, 0) == 0;
  uint8_t mac[8] = {};
  uint32_t length = 0;
  const int32_t answer =
      plat::ResolveNeighbour(address, haveSource ? &source : nullptr, mac, &length);
  if (answer == plat::kNotLoaded) {
    SetLastErrorText(
        "IPv6 MAC address resolution is only supported in Windows 6 (Vista) and higher.");
    return kResultMACAddress;
  }
  if (answer != 0) {
    SetErrorWithHex("Can't get MAC address (error: ", static_cast<uint32_t>(answer), ").");
    return kResultMACAddress;
  }
  MACAddress.Clear();
  for (uint32_t i = 0; i < length; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, i ? "-%02x" : "%02x", mac[i]);
    MACAddress.AppendCStr(pair);
  }
  if (out) *out = MACAddress.CStr();
  return 0;
}

const char* SocketBase::GetLocalIPAddress() {
  const char* local = GetLocalAddress();
  if (IPv6) return FormatIPv6Address(LocalIPv6, LocalIPv6Text);
  plat::HostEntry answer;
  if (plat::BlockingHostByName(local, &answer) && answer.addresses && answer.addresses[0]) {
    uint32_t first;
    std::memcpy(&first, answer.addresses[0], 4);
    return FormatIPv4(first);
  }
  return local;
}

}  // namespace tavrel
