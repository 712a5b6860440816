// NetworkInfo: the request table, host-name resolution and the answers of the window.
#include "net/network_info.h"

#include <cstring>

#include "platform/platform_version.h"
#include "platform/startup.h"
#include "platform/system_tables.h"

namespace tavrel {

namespace {

constexpr int kResultQueueFull = 131;
constexpr int kResultUnknownRequest = 132;
constexpr int kResultNoBuffer = 200;

constexpr char kTextQueueFull[] = "Request queue is full.";
constexpr char kTextUnknownRequest[] = "Message for unknown request.";

int JoinList(TextString& out, const char* const* list) {
  int result = 0;
  for (; !result && list && *list; ++list) {
    if (out.Length()) result = out.AppendByte(' ');
    if (!result) result = out.AppendCStr(*list);
  }
  return result;
}

}  // namespace

// ---- the request table

void RequestTable::Clear() {
  count = 0;
  for (int32_t& b : bufferNumbers) b = -1;
}

bool RequestTable::Add(uintptr_t handle, int32_t buffer) {
  if (count >= kResolverMaxRequests) return false;
  handles[count] = handle;
  bufferNumbers[count] = buffer;
  ++count;
  return true;
}

void RequestTable::Remove(uintptr_t handle) {
  for (int32_t i = 0; i < count; ++i) {
    if (handles[i] != handle) continue;
    for (int32_t k = i; k + 1 < count; ++k) {
      handles[k] = handles[k + 1];
      bufferNumbers[k] = bufferNumbers[k + 1];
    }
    --count;
    handles[count] = 0;
    bufferNumbers[count] = -1;
    return;
  }
}

uint8_t* RequestTable::FindBuffer(uintptr_t handle) {
  for (int32_t i = 0; i < count; ++i)
    if (handles[i] == handle && bufferNumbers[i] >= 0) return buffers[bufferNumbers[i]];
  return nullptr;
}

int32_t RequestTable::FreeBuffer() const {
  for (int32_t b = 0; b < kResolverMaxRequests; ++b) {
    bool used = false;
    for (int32_t i = 0; i < count && !used; ++i) used = bufferNumbers[i] == b;
    if (!used) return b;
  }
  return -1;
}

int AppendScope(TextString& text, uint32_t scopeId) {
  if (scopeId == 0 || text.FindChar('%', 0) >= 0) return 0;
  int result = text.AppendByte('%');
  if (!result) result = text.AppendUInt(scopeId);
  return result;
}

// ---- the object

NetworkInfo::NetworkInfo() {
  Requests.Clear();
  Adapters.Source = &SystemAdapters;
}

NetworkInfo::~NetworkInfo() {
  SystemAdapters.Free();
  CancelRequests(0);
}

int NetworkInfo::Init() {
  // Look-ups still pending would answer into a table that no longer knows them.
  CancelRequests(0);
  Reset();
  plat::InitNetworkInfoTables();
  Requests.Clear();
  LastRequest = 0;
  BlockingResolve = 0;
  SystemAdapters.Free();
  Adapters.AdapterIndex = 0;
  DefaultToMachineSettings = 1;
  OldSystem = plat::GetOSMajorVersion() < 6 ? 1 : 0;
  Adapters.UseOldAPI = OldSystem != 0;
  Refresh();
  return 1;
}

int NetworkInfo::CancelRequests(int32_t from) {
  if (from < 0) from = 0;
  for (int32_t i = from; i < Requests.count; ++i) plat::CancelAsyncRequest(Requests.handles[i]);
  for (int32_t i = from; i < Requests.count; ++i) {
    Requests.handles[i] = 0;
    Requests.bufferNumbers[i] = -1;
  }
  if (Requests.count > from) Requests.count = from;
  SetLastErrorAndCode(0, "");
  return 0;
}

int NetworkInfo::ReportRequestComplete(uintptr_t request, int code) {
  if (code == 0) return OnRequestComplete(request, 0, "OK");
  const char* description = WinsockErrorDescription(code);
  return OnRequestComplete(request, code, description ? description : "");
}

int NetworkInfo::TakeIPv6Answer(const plat::SockAddrIn6& address) {
  char text[60] = {};
  FormatIPv6Address(address, text);
  int result = HostAddress.AssignCStr(text);
  if (!result) result = AppendScope(HostAddress, address.scopeId);
  return result;
}

int NetworkInfo::ResolveName(const char* name) {
  SetLastErrorAndCode(0, "");
  HostAddress.Clear();
  OtherAddresses.Clear();
  HostAliases.Clear();
  HostName.AssignCStr(name ? name : "");
  if (!name || !*name) return 0;
  if (IPv6) {
    plat::SockAddrIn6 address;
    const int result = plat::LookUpIPv6(name, 0, &address, nullptr, 0);
    if (result == plat::kNotLoaded) {
      SetLastErrorText(plat::kInitializationFailedText);
      return kResultNotStarted;
    }
    if (result == 0) {
      TakeIPv6Answer(address);
      OnRequestComplete(0, 0, "");
    } else {
      DescribeSocketError(result);
      OnRequestComplete(0, result, LastErrorText.CStr());
    }
    return result;
  }
  if (Requests.count >= kResolverMaxRequests) {
    SetLastErrorText(kTextQueueFull);
    return kResultQueueFull;
  }
  if (BlockingResolve) {
    plat::HostEntry answer;
    if (!plat::BlockingHostByName(name, &answer)) return plat::SocketLastError();
    OnHostAnswer(0, 0, &answer);
    return 0;
  }
  return StartAsync([&](uint8_t* buffer) {
    return plat::AsyncHostByName(Window, kMsgHostAnswer, name, buffer, kResolverBufferSize);
  });
}

int NetworkInfo::OnHostAnswer(uintptr_t handle, uint32_t status, const plat::HostEntry* blocking) {
  plat::HostEntry entry;
  if (blocking) {
    entry = *blocking;
  } else {
    const uint8_t* buffer = Requests.FindBuffer(handle);
    if (!buffer) {
      OnError(kResultUnknownRequest, kTextUnknownRequest);
      return kResultUnknownRequest;
    }
    plat::ReadHostEntry(buffer, &entry);
  }
  const int error = static_cast<int>(status >> 16);
  if (error == 0) {
    const char* const* addresses = entry.addresses;
    if (addresses && addresses[0]) {
      uint32_t first;
      std::memcpy(&first, addresses[0], 4);
      HostAddress.AssignCStr(FormatIPv4(first));
    }
    if (entry.name) HostName.AssignCStr(entry.name);
    HostAliases.Clear();
    JoinList(HostAliases, entry.aliases);
    // With an adapter snapshot, an answer address of an adapter that has a gateway wins.
    if (!Adapters.UseOldAPI && SystemAdapters.Count(false) > 0 && addresses) {
      bool chosen = false;
      for (const char* const* a = addresses; *a && !chosen; ++a) {
        uint32_t candidate;
        std::memcpy(&candidate, *a, 4);
        for (int32_t i = 0; i < SystemAdapters.Count(false) && !chosen; ++i) {
          const AdapterAddressesView* r = SystemAdapters.AddressesAt(i);
          if (!r || r->gatewayCount == 0) continue;
          for (uint32_t u = 0; u < r->unicastCount && !chosen; ++u)
            if (r->unicast[u].family == plat::kAfInet && r->unicast[u].ipv4 == candidate) {
              HostAddress.AssignCStr(FormatIPv4(candidate));
              chosen = true;
            }
        }
      }
    }
    OtherAddresses.Clear();
    for (const char* const* a = addresses; a && *a; ++a) {
      uint32_t address;
      std::memcpy(&address, *a, 4);
      const char* text = FormatIPv4(address);
      if (HostAddress.EqualsBytes(text, -1)) continue;
      if (OtherAddresses.Length()) OtherAddresses.AppendByte(' ');
      OtherAddresses.AppendCStr(text);
    }
  }
  if (!blocking) Requests.Remove(handle);
  return ReportRequestComplete(handle, error);
}

int NetworkInfo::OnServiceAnswer(uintptr_t handle, uint32_t status) {
  const uint8_t* buffer = Requests.FindBuffer(handle);
  if (!buffer) {
    OnError(kResultUnknownRequest, kTextUnknownRequest);
    return kResultUnknownRequest;
  }
  const int error = static_cast<int>(status >> 16);
  if (error == 0) {
    plat::ServiceEntry entry;
    plat::ReadServiceEntry(buffer, &entry);
    ServicePort = static_cast<uint16_t>(entry.port >> 8 | entry.port << 8);
    ServiceName.AssignCStr(entry.name ? entry.name : "");
    ServiceAliases.Clear();
    JoinList(ServiceAliases, entry.aliases);
    ServiceProtocol.Clear();
  } else {
    // Back to host order: the port asked for (0 after a look-up by name).
    ServicePort = static_cast<uint16_t>(ServicePort >> 8 | (ServicePort & 0xFF) << 8);
  }
  Requests.Remove(handle);
  return ReportRequestComplete(handle, error);
}

int NetworkInfo::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kMsgHostAnswer)
    return OnHostAnswer(wParam, static_cast<uint32_t>(lParam), nullptr);
  if (message == kMsgServiceAnswer) return OnServiceAnswer(wParam, static_cast<uint32_t>(lParam));
  return SocketBase::OnWindowMessage(message, wParam, lParam);
}

}  // namespace tavrel
