// The per-message tokens of RFC 4121: MIC and Wrap (sealed, EC and RRC 0), in one piece.
#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"

namespace tavrel {

namespace {

constexpr int32_t kHeaderBytes = 16;
constexpr uint8_t kFlagSentByAcceptor = 0x01;
constexpr uint8_t kFlagSealed = 0x02;
constexpr uint8_t kFlagAcceptorSubkey = 0x04;

int Fail(KerberosSession& session, const char* text) {
  session.SetErrorText(text);
  return kResultKerberosIntegrity;
}

// The header of a token the session sends; its own sequence number moves on.
int SenderHeader(KerberosSession& s, bool wrap, ByteString& header) {
  int32_t& sequence = s.IsInitiator ? s.GSSSequenceNumber : s.GSSAcceptorSequenceNumber;
  uint8_t flags = (s.IsInitiator ? 0 : kFlagSentByAcceptor) |
                  (s.GSSKey.IsEmpty() ? 0 : kFlagAcceptorSubkey) | (wrap ? kFlagSealed : 0);
  uint8_t bytes[kHeaderBytes] = {static_cast<uint8_t>(wrap ? 0x05 : 0x04), 0x04, flags, 0xFF};
  for (int i = 4; i < 8; ++i) bytes[i] = wrap ? 0x00 : 0xFF;
  const uint32_t value = static_cast<uint32_t>(sequence);
  bytes[12] = static_cast<uint8_t>(value >> 24);
  bytes[13] = static_cast<uint8_t>(value >> 16);
  bytes[14] = static_cast<uint8_t>(value >> 8);
  bytes[15] = static_cast<uint8_t>(value);
  return header.Assign(bytes, kHeaderBytes);
}

void AdvanceSequence(KerberosSession& s) {
  int32_t& sequence = s.IsInitiator ? s.GSSSequenceNumber : s.GSSAcceptorSequenceNumber;
  sequence = static_cast<int32_t>(static_cast<uint32_t>(sequence) + 1);
}

const WipingString& MessageKey(const KerberosSession& s) {
  return s.GSSKey.IsEmpty() ? s.ContextKey : s.GSSKey;
}

// The sender's usage: the acceptor's when the sender is the acceptor.
int32_t Usage(bool sentByAcceptor, bool wrap) {
  if (wrap) return sentByAcceptor ? 22 : 24;
  return sentByAcceptor ? 23 : 25;
}

}  // namespace

int KerberosSession::GSSGetMIC(const ByteString& data, ByteString& token) {
  token.Clear();
  ByteString header, input, checksum;
  if (int rc = SenderHeader(*this, false, header)) return rc;
  if (int rc = input.AssignString(data)) return rc;
  if (int rc = input.AppendString(header)) return rc;
  if (int rc = KerberosChecksum(CurrentEncryptionType, Usage(!IsInitiator, false),
                                MessageKey(*this), input, checksum, nullptr))
    return rc;
  if (checksum.IsEmpty()) {
    SetErrorText(kKerberosUnsupportedTypeText);
    return kResultKerberosUnsupportedType;
  }
  if (int rc = token.AssignString(header)) return rc;
  if (int rc = token.AppendString(checksum)) return rc;
  AdvanceSequence(*this);
  return 0;
}

int KerberosSession::GSSVerifyMIC(const ByteString& token, const ByteString& data) {
  const uint8_t* t = token.Bytes();
  if (token.Length() < kHeaderBytes) return Fail(*this, "Invalid MIC token: too short");
  if (t[0] != 0x04 || t[1] != 0x04) return Fail(*this, "Invalid MIC token id");
  if (t[2] & kFlagSealed) return Fail(*this, "Invalid MIC token");
  for (int i = 3; i < 8; ++i)
    if (t[i] != 0xFF) return Fail(*this, "Invalid MIC token filler");
  ByteString input, checksum;
  if (int rc = input.AssignString(data)) return rc;
  if (int rc = input.Append(token.CStr(), kHeaderBytes)) return rc;
  if (int rc = KerberosChecksum(CurrentEncryptionType, Usage(t[2] & kFlagSentByAcceptor, false),
                                MessageKey(*this), input, checksum, nullptr))
    return rc;
  const int32_t received = token.Length() - kHeaderBytes;
  if (checksum.IsEmpty() || checksum.Length() != received ||
      !KerberosBytesEqual(checksum.Bytes(), t + kHeaderBytes, received))
    return Fail(*this, "Invalid checksum in the MIC Token");
  return 0;
}

int KerberosSession::GSSWrap(const ByteString& data, ByteString& token) {
  token.Clear();
  ByteString header, cipher;
  WipingString input;
  if (int rc = SenderHeader(*this, true, header)) return rc;
  if (int rc = input.AssignString(data)) return rc;
  if (int rc = input.AppendString(header)) return rc;
  TextString error;
  if (int rc = KerberosEncrypt(CurrentEncryptionType, input, MessageKey(*this),
                               Usage(!IsInitiator, true), cipher, &error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  if (int rc = token.AssignString(header)) return rc;
  if (int rc = token.AppendString(cipher)) return rc;
  AdvanceSequence(*this);
  return 0;
}

int KerberosSession::GSSUnwrap(const ByteString& token, ByteString& data) {
  data.Clear();
  const uint8_t* t = token.Bytes();
  if (token.Length() < kHeaderBytes) return Fail(*this, "Invalid Wrap token: too short");
  if (t[0] != 0x05 || t[1] != 0x04) return Fail(*this, "Invalid Wrap token id");
  if (!(t[2] & kFlagSealed)) return Fail(*this, "Invalid Wrap token: not sealed");
  if (t[3] != 0xFF) return Fail(*this, "Invalid Wrap token Filler");
  if (t[4] || t[5]) return Fail(*this, "Wrap token with non-zero EC field is not supported");
  if (t[6] || t[7]) return Fail(*this, "Wrap token with non-zero RCC field is not supported");
  const ByteString cipher(token.CStr() + kHeaderBytes, token.Length() - kHeaderBytes);
  WipingString plaintext;
  TextString error;
  if (int rc = KerberosDecrypt(CurrentEncryptionType, cipher, MessageKey(*this),
                               Usage(t[2] & kFlagSentByAcceptor, true), plaintext, &error)) {
    SetErrorText(error.CStr());
    return rc;
  }
  const int32_t length = plaintext.Length() - kHeaderBytes;
  if (length < 0 || !KerberosBytesEqual(plaintext.Bytes() + length, t, kHeaderBytes))
    return Fail(*this, "Wrap token contains inconsistent header content");
  return data.Assign(plaintext.CStr(), length);
}

}  // namespace tavrel
