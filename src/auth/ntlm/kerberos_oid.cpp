#include "auth/ntlm/kerberos_oid.h"

#include "core/codec/base64.h"
#include "core/text/byte_string.h"

namespace tavrel {

bool TokenHasKerberosOID(const char* base64Token) {
  static const uint8_t kOid[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x12, 0x01, 0x02, 0x02};
  ByteString token;
  if (!base64Token || token.AssignCStr(base64Token)) return false;
  if (Base64Decode(token, false, false, false) != 0) return false;
  for (int32_t i = 1; i + 9 <= token.Length(); ++i) {
    bool match = true;
    for (int32_t j = 0; j < 9 && match; ++j) match = token.Bytes()[i + j] == kOid[j];
    if (match) return true;
  }
  return false;
}

}  // namespace tavrel
