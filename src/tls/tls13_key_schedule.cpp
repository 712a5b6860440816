/*
 * Derives the TLS 1.3 secrets in a chain, each stage reading what the one before left in
 * TLS13Secrets. ComputeEarlySecret comes first, ComputeHandshakeSecrets builds on its early secret
 * and ends with the master secret, and ComputeApplicationSecrets and ComputeResumptionMasterSecret
 * branch off from that. Every step reduces to HKDFExtract or HKDFExpandLabel. Errors travel as a
 * nonzero code that skips the remaining steps, so after a failure the fields filled so far stay
 * set and the structure is incomplete.
 */
#include "tls/tls13_key_schedule.h"

#include "crypto/crypto_provider.h"
#include "tls/cipher_suite_catalogue.h"
#include "tls/hkdf_label.h"
#include "tls/tls_prf.h"

namespace tavrel {
namespace {

// Here, as in the other helpers, each value other than kPRFSHA384 is treated as SHA-256, so an
// unknown prfHash is not reported as an error.
int32_t HMACOf(int32_t prfHash) { return prfHash == kPRFSHA384 ? kHMACSHA384 : kHMACSHA256; }

int Zeros(int32_t prfHash, ByteString& out) {
  out.Clear();
  return out.AppendRepeated(0, TLS13HashLength(prfHash));
}

// Derive-Secret(secret, "derived", "") : the salt of the next extraction.
int DerivedSalt(int32_t prfHash, const ByteString& secret, ByteString& out) {
  // The context is the hash of an empty message, 32 or 48 bytes long, and not an empty string; the
  // two give different salts.
  WipingString empty;
  int rc = TranscriptHash(prfHash, nullptr, 0, empty);
  return rc ? rc : DeriveSecret(prfHash, secret, "derived", empty, out);
}

// The base secret is a handshake traffic secret or, for a PSK binder, the binder key. The result
// keys the HMAC over a transcript hash.
int FinishedKey(int32_t prfHash, const ByteString& secret, ByteString& out) {
  return HKDFExpandLabel(prfHash, secret, "finished", ByteString(), TLS13HashLength(prfHash),
                         out);
}

}  // namespace

void TLS13Secrets::Clear() {
  // This list is kept by hand: a secret added to the structure must be added here too, or it
  // survives into the next handshake when the engine clears secrets13.
  WipingString* all[] = {&psk,
                         &earlySecret,
                         &clientEarlyTrafficSecret,
                         &earlyKey,
                         &earlyIV,
                         &handshakeSecret,
                         &clientHandshakeTrafficSecret,
                         &serverHandshakeTrafficSecret,
                         &clientHandshakeKey,
                         &clientHandshakeIV,
                         &serverHandshakeKey,
                         &serverHandshakeIV,
                         &clientFinishedKey,
                         &serverFinishedKey,
                         &masterSecret,
                         &clientApplicationTrafficSecret,
                         &serverApplicationTrafficSecret,
                         &clientApplicationKey,
                         &clientApplicationIV,
                         &serverApplicationKey,
                         &serverApplicationIV,
                         &exporterMasterSecret,
                         &resumptionMasterSecret};
  for (WipingString* s : all) s->Clear();
}

int32_t TLS13HashLength(int32_t prfHash) { return prfHash == kPRFSHA384 ? 48 : 32; }

// out is emptied before the inputs are read, so it must be a different object from salt and ikm.
int HKDFExtract(int32_t prfHash, const ByteString& salt, const ByteString& ikm, ByteString& out) {
  out.Clear();
  if (!salt.IsEmpty()) return ComputeHMACOnStrings(HMACOf(prfHash), salt, ikm, out);
  WipingString zeros;
  int rc = Zeros(prfHash, zeros);
  return rc ? rc : ComputeHMACOnStrings(HMACOf(prfHash), zeros, ikm, out);
}

int DeriveSecret(int32_t prfHash, const ByteString& secret, const char* label,
                 const ByteString& transcriptHash, ByteString& out) {
  return HKDFExpandLabel(prfHash, secret, label, transcriptHash, TLS13HashLength(prfHash), out);
}

int TranscriptHash(int32_t prfHash, const uint8_t* messages, int32_t length, ByteString& out) {
  // With null messages the hash function still receives a valid pointer, to this byte, with length
  // 0. The length argument is ignored in that case.
  static const uint8_t kNothing = 0;
  return HandshakeHash(prfHash == kPRFSHA384 ? kPRFSHA384 : kPRFSHA256,
                       messages ? messages : &kNothing, messages ? length : 0, out);
}

int TrafficKeys(int32_t prfHash, const ByteString& secret, int32_t keyLength, ByteString& key,
                ByteString& iv) {
  // Key and IV come from the same secret and differ by label. Only the key length depends on the
  // cipher: 16 for AES-128 gives a 16-byte key, and the IV is 12 bytes either way.
  int rc = HKDFExpandLabel(prfHash, secret, "key", ByteString(), keyLength, key);
  return rc ? rc : HKDFExpandLabel(prfHash, secret, "iv", ByteString(), 12, iv);
}

int ResumptionPSK(int32_t prfHash, const ByteString& resumptionSecret, const ByteString& nonce,
                  ByteString& out) {
  return HKDFExpandLabel(prfHash, resumptionSecret, "resumption", nonce, TLS13HashLength(prfHash),
                         out);
}

int ComputeEarlySecret(int32_t prfHash, int32_t keyLength, const ByteString& psk,
                       const ByteString* clientHelloHash, TLS13Secrets& s) {
  // Without a PSK the extraction still runs, over 32 or 48 zero bytes, so the later stages need no
  // separate path. s.psk then holds those zeros and is not empty.
  int rc = psk.IsEmpty() ? Zeros(prfHash, s.psk) : s.psk.AssignString(psk);
  if (!rc) rc = HKDFExtract(prfHash, ByteString(), s.psk, s.earlySecret);
  // The early traffic secret depends on the ClientHello, so it is made only when its hash is
  // supplied; keyLength is unused otherwise.
  if (!rc && clientHelloHash) {
    rc = DeriveSecret(prfHash, s.earlySecret, "c e traffic", *clientHelloHash,
                      s.clientEarlyTrafficSecret);
    if (!rc) rc = TrafficKeys(prfHash, s.clientEarlyTrafficSecret, keyLength, s.earlyKey,
                              s.earlyIV);
  }
  return rc;
}

int ComputeHandshakeSecrets(int32_t prfHash, int32_t keyLength, const ByteString& sharedSecret,
                            const ByteString& helloHash, TLS13Secrets& s) {
  WipingString salt, zeros;
  // The salt carries the early secret, and with it any PSK, into the handshake secret. An s in
  // which ComputeEarlySecret has not run would give secrets the peer can't match.
  int rc = DerivedSalt(prfHash, s.earlySecret, salt);
  if (!rc) rc = HKDFExtract(prfHash, salt, sharedSecret, s.handshakeSecret);
  if (!rc) {
    rc = DeriveSecret(prfHash, s.handshakeSecret, "c hs traffic", helloHash,
                      s.clientHandshakeTrafficSecret);
  }
  if (!rc) {
    rc = DeriveSecret(prfHash, s.handshakeSecret, "s hs traffic", helloHash,
                      s.serverHandshakeTrafficSecret);
  }
  if (!rc) rc = TrafficKeys(prfHash, s.clientHandshakeTrafficSecret, keyLength,
                            s.clientHandshakeKey, s.clientHandshakeIV);
  if (!rc) rc = TrafficKeys(prfHash, s.serverHandshakeTrafficSecret, keyLength,
                            s.serverHandshakeKey, s.serverHandshakeIV);
  // Each side's Finished is keyed from its own handshake traffic secret, so the two keys are not
  // interchangeable.
  if (!rc) rc = FinishedKey(prfHash, s.clientHandshakeTrafficSecret, s.clientFinishedKey);
  if (!rc) rc = FinishedKey(prfHash, s.serverHandshakeTrafficSecret, s.serverFinishedKey);
  // salt is reused for the last link of the chain. No new key material enters here, so the input
  // is a hash length of zeros, and the master secret depends only on the handshake secret.
  if (!rc) rc = DerivedSalt(prfHash, s.handshakeSecret, salt);
  if (!rc) rc = Zeros(prfHash, zeros);
  if (!rc) rc = HKDFExtract(prfHash, salt, zeros, s.masterSecret);
  return rc;
}

int ComputeApplicationSecrets(int32_t prfHash, int32_t keyLength, const ByteString& finishedHash,
                              TLS13Secrets& s) {
  // The master secret must already be there from ComputeHandshakeSecrets. The three secrets share
  // one transcript hash and are kept apart by their labels alone.
  int rc = DeriveSecret(prfHash, s.masterSecret, "c ap traffic", finishedHash,
                        s.clientApplicationTrafficSecret);
  if (!rc) {
    rc = DeriveSecret(prfHash, s.masterSecret, "s ap traffic", finishedHash,
                      s.serverApplicationTrafficSecret);
  }
  if (!rc) {
    rc = DeriveSecret(prfHash, s.masterSecret, "exp master", finishedHash,
                      s.exporterMasterSecret);
  }
  if (!rc) rc = TrafficKeys(prfHash, s.clientApplicationTrafficSecret, keyLength,
                            s.clientApplicationKey, s.clientApplicationIV);
  if (!rc) rc = TrafficKeys(prfHash, s.serverApplicationTrafficSecret, keyLength,
                            s.serverApplicationKey, s.serverApplicationIV);
  return rc;
}

int ComputeResumptionMasterSecret(int32_t prfHash, const ByteString& clientFinishedHash,
                                  TLS13Secrets& s) {
  // This is a separate call because its hash also covers the client Finished, which comes later
  // than the transcript used for the application secrets.
  return DeriveSecret(prfHash, s.masterSecret, "res master", clientFinishedHash,
                      s.resumptionMasterSecret);
}

int NextTrafficSecret(int32_t prfHash, const ByteString& secret, ByteString& out) {
  // The result is built in a local first, so a caller may pass the same object as secret and out
  // to replace a traffic secret in place.
  WipingString next;
  int rc = HKDFExpandLabel(prfHash, secret, "traffic upd", ByteString(), TLS13HashLength(prfHash),
                           next);
  return rc ? rc : out.AssignString(next);
}

// SHA-256 gives 3 + 32 = 35 bytes and SHA-384 gives 51.
int32_t SingleBinderLength(int32_t prfHash) { return 3 + TLS13HashLength(prfHash); }

int CalcPSKBinder(int32_t prfHash, const ByteString& preceding, const uint8_t* clientHello,
                  int32_t clientHelloLength, int32_t bindersLength,
                  const ByteString& resumptionSecret, const ByteString& nonce, ByteString& out) {
  out.Clear();
  // This keeps the hashed length below from going negative or past the message.
  if (bindersLength < 0 || bindersLength > clientHelloLength) return -1;
  TLS13Secrets s;
  WipingString psk, binderKey, finishedKey, empty, hash;
  ByteString messages;
  int rc = ResumptionPSK(prfHash, resumptionSecret, nonce, psk);
  // No traffic keys are wanted from this early secret, hence key length 0 and no ClientHello hash.
  // It lives in the local s, so the handshake's own secrets are untouched.
  if (!rc) rc = ComputeEarlySecret(prfHash, 0, psk, nullptr, s);
  if (!rc) rc = TranscriptHash(prfHash, nullptr, 0, empty);
  if (!rc) rc = DeriveSecret(prfHash, s.earlySecret, "res binder", empty, binderKey);
  if (!rc) rc = FinishedKey(prfHash, binderKey, finishedKey);
  if (!rc) rc = messages.AppendString(preceding);
  // The binder can't cover itself, so the hash stops where the binders vector starts: a 300-byte
  // ClientHello with 35 bytes of binders contributes 265. The length fields in those bytes are
  // hashed as they stand, so they must already count the binders.
  if (!rc) rc = messages.Append(clientHello, clientHelloLength - bindersLength);
  if (!rc) rc = TranscriptHash(prfHash, messages.Bytes(), messages.Length(), hash);
  if (!rc) rc = ComputeHMACOnStrings(HMACOf(prfHash), finishedKey, hash, out);
  return rc;
}

int CertificateVerifyContent(int32_t prfHash, const ByteString& transcript, bool clientSigns,
                             ByteString& out) {
  ByteString hash;
  // The transcript is hashed before out is cleared. With SHA-256 the content is 64 + 33 + 1 + 32 =
  // 130 bytes, with SHA-384 it is 146.
  int rc = TranscriptHash(prfHash, transcript.Bytes(), transcript.Length(), hash);
  if (!rc) rc = out.Clear();
  if (!rc) rc = out.AppendRepeated(0x20, 64);
  if (!rc) {
    // The texts differ by side, so a signature made by a server can't pass as a client's.
    rc = out.AppendCStr(clientSigns ? "TLS 1.3, client CertificateVerify"
                                    : "TLS 1.3, server CertificateVerify");
  }
  if (!rc) rc = out.AppendByte(0);
  if (!rc) rc = out.AppendString(hash);
  return rc;
}

}  // namespace tavrel
