/*
 * Clears and copies the security parameters of a connection state and derives the PRF hash from
 * suite and version. Copy builds on CopyPending, adding flags, certificates and, on request, the
 * cipher slots. Both stop at the first failing string and return its code, leaving earlier fields
 * already overwritten.
 */
#include "tls/connection_state.h"

#include "tls/keys/rsa_premaster.h"
#include "tls/tls_names.h"

namespace tavrel {

void ConnectionState::Reset() {
  isClient = 1;
  stateWord = stateFlags = 0;
  version = clientVersion = 0;
  prfHash = 0;
  extraData.Clear();
  sessionId.Clear();
  masterSecret.Clear();
  clientRandom.Clear();
  serverRandom.Clear();
  preSharedKey.Clear();
  localCertificate.Clear();
  peerCertificate.Clear();
  readContext.Reset();
  writeContext.Reset();
  // isClient was set to 1 above, so the key exchange is reset for a client.
  ResetKeyExchange(keyExchange, isClient);
  rsaKey.Clear();
  ResetTemporaryRSAKey();
  // Runs from 1 to 11 of the 13 entries, sparing the first and the last.
  for (int32_t i = 1; i + 1 < kKeyScheduleStrings; ++i) keySchedule[i].Clear();
  peerSignatureScheme = ownSignatureScheme = 0;
  tls13Words[0] = tls13Words[1] = 0;
}

bool ConnectionState::IsEstablished() const {
  return isClient ? !clientRandom.IsEmpty() : !serverRandom.IsEmpty();
}

// Cipher slots, certificates and isClient stay as they are, so the keys in use are not disturbed.
int ConnectionState::CopyPending(const ConnectionState& other) {
  version = other.version;
  clientVersion = other.clientVersion;
  prfHash = other.prfHash;
  int rc = sessionId.AssignString(other.sessionId);
  if (!rc) rc = masterSecret.AssignString(other.masterSecret);
  if (!rc) rc = clientRandom.AssignString(other.clientRandom);
  if (!rc) rc = serverRandom.AssignString(other.serverRandom);
  if (!rc) rc = preSharedKey.AssignString(other.preSharedKey);
  for (int32_t i = 0; !rc && i < kKeyScheduleStrings; ++i) {
    rc = keySchedule[i].AssignString(other.keySchedule[i]);
  }
  return rc;
}

// keyExchange and rsaKey are not copied.
int ConnectionState::Copy(const ConnectionState& other, bool withCipherSlots) {
  stateWord = other.stateWord;
  isClient = other.isClient;
  stateFlags = other.stateFlags;
  peerSignatureScheme = other.peerSignatureScheme;
  ownSignatureScheme = other.ownSignatureScheme;
  tls13Words[0] = other.tls13Words[0];
  tls13Words[1] = other.tls13Words[1];
  int rc = CopyPending(other);
  if (!rc) rc = extraData.AssignString(other.extraData);
  if (!rc) rc = localCertificate.AssignString(other.localCertificate);
  if (!rc) rc = peerCertificate.AssignString(other.peerCertificate);
  if (!rc && withCipherSlots) rc = readContext.Copy(other.readContext);
  if (!rc && withCipherSlots) rc = writeContext.Copy(other.writeContext);
  return rc;
}

// Needs the read suite and version to be set first. Suite 0xC030 gives 2 under TLS 1.2 but 0 under
// TLS 1.1.
void ConnectionState::UpdatePRFHash() {
  prfHash = PRFHashForVersion(readContext.suite, version);
}

int32_t PRFHashForVersion(const CipherSuiteInfo& suite, uint16_t version) {
  if (version == kVersionTLS12 || version == kVersionTLS13 || version == kVersionDTLS12) {
    return suite.prfHash;
  }
  return 0;
}

bool UsesExplicitIV(uint16_t version) {
  return version >= kVersionTLS11 || version == kVersionDTLS12;
}

}  // namespace tavrel
