#include <new>

#include "net/http/http_client.h"
#include "net/kerberos/kerberos_client.h"

namespace tavrel {

KerberosAuthClientPlace::KerberosAuthClientPlace() = default;
KerberosAuthClientPlace::~KerberosAuthClientPlace() = default;

int KerberosAuthClientPlace::Attach() {
  return Client ? Client->Init() : 0;
}

KerberosEngine* KerberosAuthClientPlace::GetEngine() {
  if (Engine) return Engine;
  if (!Client) Client.reset(new (std::nothrow) KerberosClient);
  Engine = Client.get();
  return Engine;
}

}  // namespace tavrel
