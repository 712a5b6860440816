#include <new>

#include "net/http/http_client.h"
#include "net/kerberos/kerberos_auth_client.h"

namespace tavrel {

KerberosAuthClientPlace::KerberosAuthClientPlace() = default;
KerberosAuthClientPlace::~KerberosAuthClientPlace() = default;

int KerberosAuthClientPlace::Attach() {
  return Client ? Client->Init() : 0;
}

KerberosEngine* KerberosAuthClientPlace::GetEngine(HTTPClient& owner) {
  if (Engine) return Engine;
  if (!Client) Client.reset(new (std::nothrow) KerberosAuthClient(&owner));
  Engine = Client.get();
  return Engine;
}

}  // namespace tavrel
