// The per-message tokens of RFC 4121: MIC and Wrap (sealed, EC and RRC 0), in one piece.
#include "auth/kerberos/kerberos_crypto.h"
#include "auth/kerberos/kerberos_primitives.h"
#include "auth/kerberos/kerberos_session.h"
#include "crypto/kdf_keyed_ops.h"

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

namespace {

// The checks of a MIC token's header, in the order the reasons are given.
int CheckMICHeader(KerberosSession& s, const ByteString& token) {
  const uint8_t* t = token.Bytes();
  if (token.Length() < kHeaderBytes) return Fail(s, "Invalid MIC token: too short");
  if (t[0] != 0x04 || t[1] != 0x04) return Fail(s, "Invalid MIC token id");
  if (t[2] & kFlagSealed) return Fail(s, "Invalid MIC token");
  for (int i = 3; i < 8; ++i)
    if (t[i] != 0xFF) return Fail(s, "Invalid MIC token filler");
  return 0;
}

int CheckWrapHeader(KerberosSession& s, const uint8_t* t) {
  if (t[0] != 0x05 || t[1] != 0x04) return Fail(s, "Invalid Wrap token id");
  if (!(t[2] & kFlagSealed)) return Fail(s, "Invalid Wrap token: not sealed");
  if (t[3] != 0xFF) return Fail(s, "Invalid Wrap token Filler");
  if (t[4] || t[5]) return Fail(s, "Wrap token with non-zero EC field is not supported");
  if (t[6] || t[7]) return Fail(s, "Wrap token with non-zero RCC field is not supported");
  return 0;
}

}  // namespace

int KerberosSession::GSSVerifyMIC(const ByteString& token, const ByteString& data) {
  if (int rc = CheckMICHeader(*this, token)) return rc;
  const uint8_t* t = token.Bytes();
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
  if (int rc = CheckWrapHeader(*this, t)) return rc;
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

// The block forms collect their input and make or check the token with the final block: the
// outputs joined are the one-piece token, the header coming first for a Wrap token, and a
// broken header is refused as soon as its 16 bytes are there.
namespace {

constexpr int kResultNotSupported = 702;
constexpr int kResultTooShort = 202;

int RefuseType(KerberosSession& s, KerberosMICKey& record) {
  if (IsAESEncryptionType(s.CurrentEncryptionType)) return 0;
  record.Invalidate();
  s.SetErrorText("Not supported");
  return kResultNotSupported;
}

int Finish(KerberosMICKey& record, int rc) {
  record.Invalidate();
  return rc;
}

}  // namespace

int KerberosSession::GSSGetMICBlock(const ByteString& block, bool final, ByteString& out) {
  out.Clear();
  if (int rc = RefuseType(*this, MICProducer)) return rc;
  if (!MICProducer.Valid)
    MICProducer.Set(CurrentEncryptionType, Usage(!IsInitiator, false), MessageKey(*this));
  if (int rc = MICProducer.Pending.AppendString(block)) return Finish(MICProducer, rc);
  if (!final) return 0;
  return Finish(MICProducer, GSSGetMIC(MICProducer.Pending, out));
}

int KerberosSession::GSSVerifyMICBlock(const ByteString& token, const ByteString& block,
                                       bool final) {
  if (int rc = RefuseType(*this, MICChecker)) return rc;
  if (!MICChecker.Valid) {
    if (int rc = CheckMICHeader(*this, token)) return Finish(MICChecker, rc);
    MICChecker.Set(CurrentEncryptionType, Usage(token.Bytes()[2] & kFlagSentByAcceptor, false),
                   MessageKey(*this));
    if (int rc = MICChecker.Header.AssignString(token)) return Finish(MICChecker, rc);
  }
  if (int rc = MICChecker.Pending.AppendString(block)) return Finish(MICChecker, rc);
  if (!final) return 0;
  return Finish(MICChecker, GSSVerifyMIC(MICChecker.Header, MICChecker.Pending));
}

int KerberosSession::GSSWrapBlock(const ByteString& block, bool final, ByteString& out) {
  out.Clear();
  if (int rc = RefuseType(*this, WrapProducer)) return rc;
  if (!WrapProducer.Valid) {
    WrapProducer.Set(CurrentEncryptionType, Usage(!IsInitiator, true), MessageKey(*this));
    if (int rc = SenderHeader(*this, true, WrapProducer.Header)) return Finish(WrapProducer, rc);
    if (int rc = out.AssignString(WrapProducer.Header)) return Finish(WrapProducer, rc);
  }
  if (int rc = WrapProducer.Pending.AppendString(block)) return Finish(WrapProducer, rc);
  if (!final) return 0;
  ByteString token;
  if (int rc = GSSWrap(WrapProducer.Pending, token)) return Finish(WrapProducer, rc);
  // The header went out with the first block.
  return Finish(WrapProducer,
                out.Append(token.CStr() + kHeaderBytes, token.Length() - kHeaderBytes));
}

int KerberosSession::GSSUnwrapBlock(const ByteString& block, bool final, ByteString& out) {
  out.Clear();
  if (int rc = RefuseType(*this, WrapOpener)) return rc;
  if (!WrapOpener.Valid) WrapOpener.Set(CurrentEncryptionType, 0, MessageKey(*this));
  if (int rc = WrapOpener.Pending.AppendString(block)) return Finish(WrapOpener, rc);
  if (WrapOpener.Stage == 0 && WrapOpener.Pending.Length() >= kHeaderBytes) {
    if (int rc = CheckWrapHeader(*this, WrapOpener.Pending.Bytes())) return Finish(WrapOpener, rc);
    WrapOpener.Stage = 1;
  }
  if (!final) return 0;
  const int32_t body = WrapOpener.Pending.Length() - kHeaderBytes;
  if (WrapOpener.Stage == 0 ||
      body < EncryptionTypeChecksumSize(CurrentEncryptionType) + 2 * kHeaderBytes) {
    SetErrorText("Invalid Wrap token: too short");
    return Finish(WrapOpener, kResultTooShort);
  }
  return Finish(WrapOpener, GSSUnwrap(WrapOpener.Pending, out));
}

}  // namespace tavrel
