#include "net/kerberos/kerberos_auth_client.h"

#include "core/text/format_string.h"
#include "net/http/http_client.h"

namespace tavrel {

int KerberosAuthClient::Log(int32_t level, const char* text, const char* tag) {
  (void)tag;
  if (!Owner) return 0;
  TextString line("[Kerberos] ");
  if (int rc = line.AppendCStr(text ? text : "")) return rc;
  return Owner->LogAtLevel(level, line.CStr(), "Kerberos");
}

int KerberosAuthClient::TracePacket(int32_t direction, const char* text) {
  if (!Owner) return 0;
  TextString line;
  FormatString(line, "[Kerberos] Direction: %d, Description: ", direction);
  if (int rc = line.AppendCStr(text ? text : "")) return rc;
  return Owner->LogAtLevel(3, line.CStr(), "Kerberos");
}

}  // namespace tavrel
