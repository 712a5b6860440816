/*
 * Copies the exchange record, computes the finite-field secret and builds the share this side
 * sends. The group flags choose the path, and a record with none set is finite-field. isClient
 * decides which of the two public values is the peer's and whether the ML-KEM part is a public key
 * or a ciphertext. A server must have the client's ML-KEM key in mlkemPublicKey before its share
 * is requested.
 */
#include "pubkey/kex/key_exchange_params.h"

#include <new>

#include "pubkey/kex/dh_agree.h"
#include "pubkey/mlkem/mlkem.h"

namespace tavrel {

// A failure part way leaves this record with a mix of new and old fields, so the caller should
// drop it, as Clone does.
int KeyExchangeParams::Copy(const KeyExchangeParams& source) {
  if (this == &source) return 0;
  keyBits = source.keyBits;
  groupId = source.groupId;
  isClient = source.isClient;
  isECGroup = source.isECGroup;
  isMLKEMGroup = source.isMLKEMGroup;
  isHybridGroup = source.isHybridGroup;
  mlkemParameterSet = source.mlkemParameterSet;
  // The two arrays pair up by index; a new number has to go into both at the same place, and into
  // the loop count.
  const BigInteger* numbersFrom[] = {&source.g,
                                     &source.p,
                                     &source.ownPrivate,
                                     &source.sharedSecret,
                                     &source.clientPublic,
                                     &source.serverPublic};
  BigInteger* numbersTo[] = {&g, &p, &ownPrivate, &sharedSecret, &clientPublic, &serverPublic};
  for (int i = 0; i < 6; ++i) {
    if (int e = numbersTo[i]->Assign(*numbersFrom[i])) return e;
  }
  if (int e = ownKey.Copy(source.ownKey)) return e;
  if (int e = peerKey.Copy(source.peerKey)) return e;
  const ByteString* stringsFrom[] = {&source.mlkemPrivateKey, &source.mlkemPublicKey,
                                     &source.mlkemCiphertext, &source.mlkemSecret};
  ByteString* stringsTo[] = {&mlkemPrivateKey, &mlkemPublicKey, &mlkemCiphertext, &mlkemSecret};
  for (int i = 0; i < 4; ++i) {
    if (int e = stringsTo[i]->AssignString(*stringsFrom[i])) return e;
  }
  return 0;
}

// The constructor's 1 is only a placeholder, since Copy overwrites isClient. The caller owns the
// result and deletes it.
KeyExchangeParams* KeyExchangeParams::Clone() const {
  auto* copy = new (std::nothrow) KeyExchangeParams(1);
  if (!copy) return nullptr;
  if (copy->Copy(*this) != 0) {
    delete copy;
    return nullptr;
  }
  return copy;
}

int KeyExchangeParams::ComputeDHSecret(TextString* errorText) {
  if (isECGroup || isMLKEMGroup || isHybridGroup) return 0;
  // DHAgree assigns the secret last, so sharedSecret keeps its value when the peer's number is
  // refused.
  return DHAgree(isClient ? serverPublic : clientPublic, ownPrivate, p, sharedSecret, errorText);
}

int KeyExchangeParams::AppendECShare(ByteString& out) {
  if (ownKey.IsRawKeyCurve()) return out.AppendString(ownKey.rawPublic);
  ByteString point;
  if (int e = ownKey.EncodePublicPoint(false, point)) return e;
  return out.AppendString(point);
}

// On a server each call encapsulates afresh and replaces mlkemSecret, so the secret matches only
// the ciphertext of the latest call.
int KeyExchangeParams::AppendMLKEMShare(ByteString& out) {
  if (isClient) return out.AppendString(mlkemPublicKey);
  ByteString ciphertext, secret;
  if (int e =
          MLKEMEncapsulate(mlkemPublicKey.Bytes(), mlkemPublicKey.Length(), ciphertext, secret)) {
    return e;
  }
  if (int e = mlkemSecret.AssignString(secret)) return e;
  return out.AppendString(ciphertext);
}

int KeyExchangeParams::GetOwnKeyShare(ByteString& out) {
  out.Clear();
  if (isECGroup) return AppendECShare(out);
  if (isMLKEMGroup) return AppendMLKEMShare(out);
  if (isHybridGroup) {
    // The order must match the split in SetPeerPublicValue: here the ML-KEM part starts at offset
    // 0 and the EC part follows it.
    if (groupId == kGroupX25519MLKEM768) {
      if (int e = AppendMLKEMShare(out)) return e;
      return AppendECShare(out);
    }
    if (int e = AppendECShare(out)) return e;
    return AppendMLKEMShare(out);
  }
  return (isClient ? clientPublic : serverPublic).ToBytes(out);
}

}  // namespace tavrel
