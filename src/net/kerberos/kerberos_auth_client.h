// KerberosAuthClient: the Kerberos client an HTTP client holds. Its log lines and packet traces
// go to the owning HTTP client's log, marked "[Kerberos] " with the tag "Kerberos"; that log's
// level decides which lines appear.
#pragma once

#include <cstdint>

#include "net/kerberos/kerberos_client.h"

namespace tavrel {

class HTTPClient;

class KerberosAuthClient : public KerberosClient {
 public:
  explicit KerberosAuthClient(HTTPClient* owner) : Owner(owner) {}

  int Log(int32_t level, const char* text, const char* tag) override;
  int TracePacket(int32_t direction, const char* line) override;

  HTTPClient* Owner = nullptr;  // not owned
};

}  // namespace tavrel
