// libFuzzer target of the Kerberos readers: the first byte picks the reader (the KDC reply in
// state 1 or 3, the KRB-ERROR, the AP-REP token, the message dump, one PA-DATA, the AP-REQ token
// of the acceptor, the Wrap and MIC tokens whole and in blocks, the decoders), the rest is the
// input. Each gives 0 or a
// code; no input reads outside its bytes or runs away in time.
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
  switch (data[0] % 10) {
    case 0:
    case 1:
      session.State = data[0] % 10 == 0 ? 1 : 3;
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
    case 7: {
      // A service keytab, so that the ticket's parts are reached.
      static const char kKeytab[] =
          "\x05\x02\x00\x00\x00\x53\x00\x02\x00\x0b"
          "EXAMPLE.COM"
          "\x00\x04"
          "HTTP"
          "\x00\x0f"
          "web.example.com"
          "\x00\x00\x00\x01\x5f\x00\x00\x00\x02\x00\x12\x00\x20"
          "0123456789abcdef0123456789abcdef";
      session.KeytabFile.Load(ByteString(kKeytab, static_cast<int32_t>(sizeof kKeytab - 1)));
      session.KeytabFile.FileName.AssignCStr("fuzz");
      ByteString output;
      session.AcceptAPRequest(input, data[0] & 0x80, output);
      break;
    }
    case 6: {
      // The block forms: the token (or the data of the MIC) in pieces whose size the input's
      // first byte picks, the last one final.
      session.CurrentEncryptionType = data[0] & 0x80 ? 18 : 20;
      session.GSSKey.Assign("0123456789abcdef0123456789abcdef", 32);
      const int32_t step = input.Length() ? 1 + static_cast<uint8_t>(input.CStr()[0]) % 40 : 1;
      ByteString piece;
      const bool mic = data[0] & 0x40;
      const ByteString token(input.CStr(), input.Length() < 28 ? input.Length() : 28);
      for (int32_t at = 0; at < input.Length(); at += step) {
        const int32_t n = input.Length() - at < step ? input.Length() - at : step;
        const ByteString block(input.CStr() + at, n);
        const int rc = mic ? session.GSSVerifyMICBlock(token, block, at + n == input.Length())
                           : session.GSSUnwrapBlock(block, at + n == input.Length(), piece);
        if (rc) break;
      }
      break;
    }
    case 8:
    case 9: {
      session.CurrentEncryptionType = data[0] & 0x80 ? 18 : 20;
      session.GSSKey.Assign("0123456789abcdef0123456789abcdef", 32);
      ByteString output;
      if (data[0] % 10 == 8)
        session.GSSUnwrap(input, output);
      else
        session.GSSVerifyMIC(input, ByteString("data"));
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
