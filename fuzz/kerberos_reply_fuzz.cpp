// libFuzzer target of the Kerberos reply readers: the first byte picks the reader (the KDC reply
// in state 1 or 3, the KRB-ERROR, the AP-REP token, the message dump, the decoders), the rest is
// the input. Each gives 0 or a code; no input reads outside its bytes or runs away in time.
//   build/native/fuzz/kerberos_reply_fuzz -max_total_time=600 CORPUS fuzz/seeds/kerberos_reply
#include <cstddef>
#include <cstdint>

#include "auth/kerberos/kerberos_messages.h"
#include "auth/kerberos/kerberos_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  if (size < 1 || size > 1 << 16) return 0;
  const ByteString input(data + 1, static_cast<int32_t>(size - 1));
  KerberosSession session;
  session.SetUserPrincipal("user@EXAMPLE.COM");
  session.Password.AssignCStr("secret");
  session.Salt.AssignCStr("EXAMPLE.COMuser");
  session.SessionKey.Assign("0123456789abcdef", 16);
  session.CurrentEncryptionType = 23;
  switch (data[0] % 7) {
    case 0:
    case 1:
      session.State = data[0] % 7 == 0 ? 1 : 3;
      session.ParseKDCReply(input);
      break;
    case 2:
      session.ParseKRBError(input);
      break;
    case 3:
      session.ParseAPReply(input);
      break;
    case 4: {
      TextString dump;
      DumpKerberosMessage(input, dump, "\t");
      break;
    }
    case 5: {
      ByteString parameters;
      session.ProcessPAData(input, parameters, data[0] & 0x80);
      break;
    }
    default: {
      EncryptedDataRecord record;
      DecodeEncryptedData(input, record);
      int32_t type = 0;
      ByteString key;
      DecodeEncryptionKey(input, type, key, nullptr);
      StringList names;
      DecodePrincipalName(input, type, names, nullptr);
      TypedValueList list;
      DecodeTypedValueList(input, list);
      break;
    }
  }
  return 0;
}
