// The NTLM readers over any bytes: the AUTHENTICATE built from a CHALLENGE (NTLMv2 and NTLMv1),
// the token dump, masked and not, and the Kerberos identifier test of a Negotiate token.
#include <cstddef>
#include <cstdint>
#include <string>

#include "auth/ntlm/kerberos_oid.h"
#include "auth/ntlm/ntlm_client.h"
#include "auth/ntlm/ntlm_token_dump.h"
#include "core/text/byte_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  if (size > 1 << 20) return 0;
  const int32_t n = static_cast<int32_t>(size);
  for (int32_t v2 = 0; v2 < 2; ++v2) {
    NTLMClient client;
    client.SetCredentials("NTLM", "DOM\\user", "password");
    client.SetUseNTLMV2(v2);
    ByteString negotiate;
    client.BuildNegotiate(negotiate);
    ByteString out;
    client.BuildAuthenticate(data, n, out);
    ByteString dump;
    NTLMTokenDump(dump, out.Bytes(), out.Length(), v2 == 0);
  }
  ByteString dump;
  NTLMTokenDump(dump, data, n, false);
  NTLMTokenDump(dump, data, n, true);
  const std::string text(reinterpret_cast<const char*>(data), size);
  TokenHasKerberosOID(text.c_str());
  return 0;
}
