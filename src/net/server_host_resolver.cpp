// ServerSocket: the default look-up of the host-name entries of AllowedClients and
// DeniedClients, through a resolver object that answers before it returns.
#include <new>

#include "net/network_info.h"
#include "net/server_socket.h"

namespace tavrel {
namespace {

// Appends the answer's main address and its other addresses (separated by spaces).
int TakeAnswer(const NetworkInfo& info, StringList* out, bool* found) {
  if (info.HostAddress.Length() == 0) return 0;
  int result = out->AppendCStr(info.HostAddress.CStr());
  if (result) return result;
  *found = true;
  const char* others = info.OtherAddresses.CStr();
  int32_t start = 0;
  for (int32_t i = 0;; ++i) {
    if (others[i] != ' ' && others[i] != '\0') continue;
    if (i > start) result = out->Append(others + start, i - start);
    if (result || others[i] == '\0') return result;
    start = i + 1;
  }
}

}  // namespace

int ServerSocket::ResolveListedHost(void*, const char* name, StringList* out) {
  NetworkInfo* info = new (std::nothrow) NetworkInfo();
  if (!info) return 200;  // the heap is exhausted
  info->Init();
  info->BlockingResolve = 1;
  bool found = false;
  int result = 0;
  // The IPv4 addresses of the name, then its first IPv6 address, so that entries also
  // match clients of IPv6 and dual-stack listeners.
  if (info->ResolveName(name) == 0) result = TakeAnswer(*info, out, &found);
  if (!result) {
    info->IPv6 = 1;
    if (info->ResolveName(name) == 0) result = TakeAnswer(*info, out, &found);
  }
  delete info;
  if (result) return result;
  return found ? 0 : 1;
}

}  // namespace tavrel
