// The engine's TLS 1.3 key schedule: the handshake keys after the ServerHello, the
// application keys after the Finished messages, the resumption secret, and KeyUpdate.
#include "tls/cipher_suite_lists.h"
#include "tls/key_derivation.h"
#include "tls/tls_engine.h"
#include "tls/tls_names.h"

namespace tavrel {
namespace {

// Derives each stage of the TLS 1.3 secrets from the running handshake transcript and installs the
// resulting keys. DeriveHandshakeSecrets feeds the chain in secrets13, DeriveTrafficSecrets and
// DeriveResumptionSecret continue it, and each hashes the transcript as it stands at the call, so
// calling one a message too early or too late gives keys the peer doesn't have. Deriving and
// installing application keys are separate steps: the derived values wait in secrets13 until a
// direction is switched. After the handshake, KeyUpdate replaces the traffic secret of one
// direction at a time.
constexpr uint8_t kHandshakeKeyUpdate = 24;

int TranscriptHashOf(int32_t prfHash, const ByteString& transcript, ByteString& out) {
  return TranscriptHash(prfHash, transcript.Bytes(), transcript.Length(), out);
}

}  // namespace

// The selectable suite of that id, its keys empty; another id leaves the slot as it is.
int LoadSuiteIntoSlot(uint32_t suiteId, CipherSlot& slot) {
  // An unknown id returns 0 as well, so success doesn't prove that the slot was reloaded.
  if (!FindCipherSuiteById(suiteId)) return 0;
  return slot.suite.Copy(CipherSuiteInfo(suiteId));
}

int TLSEngine::DeriveHandshakeSecrets() {
  WipingString shared, psk, helloHash, clientHelloHash;
  int rc = pending.keyExchange.ComputePaddedSharedSecret(shared);
  if (rc) return rc;
  // The PRF hash has to be settled before anything below is derived, since each hash and secret
  // here takes it.
  pending.UpdatePRFHash();
  const int32_t prf = pending.prfHash;
  const int32_t keyLength = pending.readContext.suite.keyLength;
  // Without an accepted ticket psk stays empty, and the early secret is computed from that.
  if (pskAccepted) rc = ResumptionPSK(prf, resumptionSecret, ticketNonce, psk);
  if (!rc && earlyDataInUse) {
    // The ClientHello is the first message of the transcript.
    const uint8_t* t = transcript.Bytes();
    // The message length is the 4-byte header plus its 24-bit big-endian body length: header bytes
    // 1, 0, 1, 252 give 4 + 508 = 512. A length beyond the transcript ends in -1 instead of a read
    // past its end.
    const int32_t first = transcript.Length() >= 4 ? 4 + (t[1] << 16 | t[2] << 8 | t[3]) : 0;
    rc = first <= transcript.Length() ? TranscriptHash(prf, t, first, clientHelloHash) : -1;
  }
  if (!rc) {
    rc = ComputeEarlySecret(prf, keyLength, psk, earlyDataInUse ? &clientHelloHash : nullptr,
                            secrets13);
  }
  if (!rc && earlyDataInUse) {
    WriteKeyLogLine("CLIENT_EARLY_TRAFFIC_SECRET", pending.clientRandom,
                    secrets13.clientEarlyTrafficSecret);
  }
  // Unlike clientHelloHash, this covers the whole transcript so far, which must end with the
  // ServerHello.
  if (!rc) rc = TranscriptHashOf(prf, transcript, helloHash);
  if (!rc) rc = ComputeHandshakeSecrets(prf, keyLength, shared, helloHash, secrets13);
  // Emptied before rc is looked at, so the failure path drops the shared secret too.
  shared.Clear();
  if (rc) return rc;
  // The client random in each line is what lets a key log reader match the secret to its
  // connection.
  WriteKeyLogLine("CLIENT_HANDSHAKE_TRAFFIC_SECRET", pending.clientRandom,
                  secrets13.clientHandshakeTrafficSecret);
  WriteKeyLogLine("SERVER_HANDSHAKE_TRAFFIC_SECRET", pending.clientRandom,
                  secrets13.serverHandshakeTrafficSecret);
  rc = pending.masterSecret.AssignString(secrets13.masterSecret);
  // The IV argument stays empty because the AEAD IVs are installed by their own call below.
  if (!rc) rc = InstallClientKey(pending, secrets13.clientHandshakeKey, ByteString());
  if (!rc) rc = InstallServerKey(pending, secrets13.serverHandshakeKey, ByteString());
  if (!rc) rc = InstallMACKeys(pending, secrets13.clientFinishedKey, secrets13.serverFinishedKey);
  if (!rc) {
    rc = InstallAEADIVs(pending, secrets13.clientHandshakeIV, secrets13.serverHandshakeIV);
  }
  if (rc) return rc;
  // New keys start at sequence number 0. The active flag is what makes ProcessRecord and
  // WriteRecord treat records as protected.
  for (CipherSlot* slot : {&pending.readContext, &pending.writeContext}) {
    slot->sequenceNumber = 0;
    slot->active = 1;
  }
  return current.IsEstablished() ? current.CopyPending(pending) : current.Copy(pending, true);
}

int TLSEngine::DeriveTrafficSecrets() {
  // The hash comes from pending as long as current has none set.
  const int32_t prf = current.prfHash ? current.prfHash : pending.prfHash;
  const int32_t keyLength = pending.readContext.suite.keyLength;
  WipingString hash;
  // TLS 1.3 defines these secrets over the messages up to and including the server's Finished,
  // without the client's.
  int rc = TranscriptHashOf(prf, transcript, hash);
  if (!rc) rc = ComputeApplicationSecrets(prf, keyLength, hash, secrets13);
  if (rc) return rc;
  const ByteString& random = pending.clientRandom;
  WriteKeyLogLine("CLIENT_TRAFFIC_SECRET_0", random, secrets13.clientApplicationTrafficSecret);
  WriteKeyLogLine("SERVER_TRAFFIC_SECRET_0", random, secrets13.serverApplicationTrafficSecret);
  WriteKeyLogLine("EXPORTER_SECRET", random, secrets13.exporterMasterSecret);
  return 0;
}

// Switches both directions of the given state at once; InstallApplicationKey does it for one
// direction of current. The suites are reloaded first so that no handshake key stays in them, and
// the active flags keep their values.
int TLSEngine::InstallApplicationKeys(ConnectionState& state) {
  const uint32_t suite = state.readContext.suite.id;
  int rc = LoadSuiteIntoSlot(suite, state.readContext);
  if (!rc) rc = LoadSuiteIntoSlot(suite, state.writeContext);
  if (!rc) rc = InstallClientKey(state, secrets13.clientApplicationKey, ByteString());
  if (!rc) rc = InstallServerKey(state, secrets13.serverApplicationKey, ByteString());
  if (!rc) {
    rc = InstallAEADIVs(state, secrets13.clientApplicationIV, secrets13.serverApplicationIV);
  }
  state.readContext.sequenceNumber = state.writeContext.sequenceNumber = 0;
  return rc;
}

int TLSEngine::InstallApplicationKey(bool writeSide) {
  // True when the direction carries client traffic: a client writing or a server reading. A client
  // reading and a server writing take the server's keys.
  const bool clientKeys = (role != 0) == writeSide;
  const WipingString& key =
      clientKeys ? secrets13.clientApplicationKey : secrets13.serverApplicationKey;
  const WipingString& iv =
      clientKeys ? secrets13.clientApplicationIV : secrets13.serverApplicationIV;
  CipherSlot& slot = writeSide ? current.writeContext : current.readContext;
  // The id is passed by value, so it survives the slot's suite being overwritten.
  int rc = LoadSuiteIntoSlot(slot.suite.id, slot);
  if (!rc) rc = slot.suite.SetKeyAndIV(key.Bytes(), key.Length(), nullptr, 0);
  if (!rc) rc = slot.suite.SetAEADIV(iv.Bytes(), iv.Length());
  slot.sequenceNumber = 0;
  return rc;
}

int TLSEngine::DeriveResumptionSecret() {
  const int32_t prf = current.prfHash ? current.prfHash : pending.prfHash;
  WipingString hash;
  // TLS 1.3 puts the client's Finished into this hash, so that message must already be in the
  // transcript.
  int rc = TranscriptHashOf(prf, transcript, hash);
  if (!rc) rc = ComputeResumptionMasterSecret(prf, hash, secrets13);
  // The resumption master secret leads the state's TLS 1.3 strings.
  if (!rc) rc = current.keySchedule[0].AssignString(secrets13.resumptionMasterSecret);
  return rc;
}

// Moves one direction to its next generation of keys; the other direction isn't touched.
int TLSEngine::UpdateTrafficSecret(bool writeSide) {
  // The write side carries the own traffic: the client's secret on a client.
  const bool clientSecret = (role != 0) == writeSide;
  WipingString& secret = clientSecret ? secrets13.clientApplicationTrafficSecret
                                      : secrets13.serverApplicationTrafficSecret;
  WipingString& key =
      clientSecret ? secrets13.clientApplicationKey : secrets13.serverApplicationKey;
  WipingString& iv = clientSecret ? secrets13.clientApplicationIV : secrets13.serverApplicationIV;
  CipherSlot& slot = writeSide ? current.writeContext : current.readContext;
  const int32_t prf = current.prfHash;
  // The new secret overwrites the old one in place, so each call moves on exactly one generation
  // and can't be repeated for the same KeyUpdate. Key and IV are then derived from the new secret.
  int rc = NextTrafficSecret(prf, secret, secret);
  // The key length is read before the suite is reloaded on the next line.
  if (!rc) rc = TrafficKeys(prf, secret, slot.suite.keyLength, key, iv);
  if (!rc) rc = LoadSuiteIntoSlot(slot.suite.id, slot);
  if (!rc) rc = slot.suite.SetKeyAndIV(key.Bytes(), key.Length(), nullptr, 0);
  if (!rc) rc = slot.suite.SetAEADIV(iv.Bytes(), iv.Length());
  // Both peers count from 0 again under new keys; a differing count would make the next record
  // fail to open.
  slot.sequenceNumber = 0;
  return rc;
}

// The peer has already changed its sending keys after this message, so the read side follows
// before a reply is sent. PrecedesKeyChange makes sure that no bytes follow it in the same record.
int TLSEngine::OnKeyUpdate(const uint8_t* body, int32_t length) {
  if (length != 1) return RefuseRecord(kAlertDecodeError, kResultTLSProtocol, "KeyUpdate");
  if (body[0] > 1) return RefuseRecord(kAlertIllegalParameter, kResultTLSProtocol, "KeyUpdate");
  if (int rc = UpdateTrafficSecret(false)) return rc;
  // A request of 1 is answered with a KeyUpdate carrying 0. Answering with 1 would make the two
  // sides request updates from each other without end.
  return body[0] == 1 ? SendKeyUpdate(false) : 0;
}

int TLSEngine::SendKeyUpdate(bool requestPeerUpdate) {
  // The layout is type, 24-bit body length 1, then the request byte: 24, 0, 0, 1, 1 asks the peer
  // to update as well.
  const uint8_t message[5] = {kHandshakeKeyUpdate, 0, 0, 1,
                              static_cast<uint8_t>(requestPeerUpdate ? 1 : 0)};
  // The message must go out under the old write keys, because the peer changes its read keys only
  // after reading it. It bypasses SendHandshakeMessage and so stays out of the transcript.
  if (int rc = WriteHandshakeRecords(current.version, message, 5)) return rc;
  return UpdateTrafficSecret(true);
}

}  // namespace tavrel
