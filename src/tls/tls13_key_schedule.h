// The TLS 1.3 key schedule (RFC 8446 7.1): HKDF-Extract, Derive-Secret, the early, handshake
// and master secrets, the traffic keys, finished keys, exporter and resumption secrets, the
// PSK binder, KeyUpdate and the content a CertificateVerify signs. prfHash is the suite's
// hash (1 SHA-256, 2 SHA-384); every secret has its length.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

// The secrets of one TLS 1.3 handshake and its traffic keys (key and 12-byte IV).
struct TLS13Secrets {
  WipingString psk;
  WipingString earlySecret;
  WipingString clientEarlyTrafficSecret, earlyKey, earlyIV;
  WipingString handshakeSecret;
  WipingString clientHandshakeTrafficSecret, serverHandshakeTrafficSecret;
  WipingString clientHandshakeKey, clientHandshakeIV, serverHandshakeKey, serverHandshakeIV;
  WipingString clientFinishedKey, serverFinishedKey;
  WipingString masterSecret;
  WipingString clientApplicationTrafficSecret, serverApplicationTrafficSecret;
  WipingString clientApplicationKey, clientApplicationIV;
  WipingString serverApplicationKey, serverApplicationIV;
  WipingString exporterMasterSecret;
  WipingString resumptionMasterSecret;

  void Clear();
};

int32_t TLS13HashLength(int32_t prfHash);
// HMAC(salt, ikm) with the suite's HMAC; an empty salt is hash-length zeros.
int HKDFExtract(int32_t prfHash, const ByteString& salt, const ByteString& ikm, ByteString& out);
// HKDFExpandLabel(secret, label, transcriptHash, hash length).
int DeriveSecret(int32_t prfHash, const ByteString& secret, const char* label,
                 const ByteString& transcriptHash, ByteString& out);
// The transcript hash of the messages (the empty string's hash for none).
int TranscriptHash(int32_t prfHash, const uint8_t* messages, int32_t length, ByteString& out);
// key = HKDFExpandLabel(secret, "key", "", keyLength), iv = ... "iv" ... 12.
int TrafficKeys(int32_t prfHash, const ByteString& secret, int32_t keyLength, ByteString& key,
                ByteString& iv);
// The PSK of a ticket: HKDFExpandLabel(resumption secret, "resumption", nonce, hash length).
int ResumptionPSK(int32_t prfHash, const ByteString& resumptionSecret, const ByteString& nonce,
                  ByteString& out);

// early_secret = HKDF-Extract(0, psk or zeros); with clientHelloHash non-null also the client
// early traffic secret with its key and IV.
int ComputeEarlySecret(int32_t prfHash, int32_t keyLength, const ByteString& psk,
                       const ByteString* clientHelloHash, TLS13Secrets& s);
// From the (EC)DHE secret and the hash of ClientHello..ServerHello: the handshake secret, both
// handshake traffic secrets with keys, IVs and finished keys, and the master secret. The early
// secret must be computed.
int ComputeHandshakeSecrets(int32_t prfHash, int32_t keyLength, const ByteString& sharedSecret,
                            const ByteString& helloHash, TLS13Secrets& s);
// From the hash of ClientHello..server Finished: both application traffic secrets with keys
// and IVs, and the exporter master secret.
int ComputeApplicationSecrets(int32_t prfHash, int32_t keyLength, const ByteString& finishedHash,
                              TLS13Secrets& s);
// From the hash of ClientHello..client Finished.
int ComputeResumptionMasterSecret(int32_t prfHash, const ByteString& clientFinishedHash,
                                  TLS13Secrets& s);
// KeyUpdate: HKDFExpandLabel(secret, "traffic upd", "", hash length).
int NextTrafficSecret(int32_t prfHash, const ByteString& secret, ByteString& out);

// The binder of a ClientHello: clientHello is the whole message whose binders vector (its
// 2-byte length included, bindersLength bytes) ends it; preceding are the transcript messages
// before it (the message_hash and HelloRetryRequest of a second ClientHello, else none).
int CalcPSKBinder(int32_t prfHash, const ByteString& preceding, const uint8_t* clientHello,
                  int32_t clientHelloLength, int32_t bindersLength,
                  const ByteString& resumptionSecret, const ByteString& nonce, ByteString& out);
// The bytes of a binders vector holding one binder of the hash: 2 + 1 + hash length.
int32_t SingleBinderLength(int32_t prfHash);

// 64 spaces, the side's context text, a zero byte and the transcript hash of the messages.
int CertificateVerifyContent(int32_t prfHash, const ByteString& transcript, bool clientSigns,
                             ByteString& out);

}  // namespace tavrel
