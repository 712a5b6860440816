// A TLS 1.3 client engine's handshake messages in the states of its handshake: the first byte
// picks the state (ServerHello, EncryptedExtensions, Certificate or CertificateRequest,
// CertificateVerify, Finished, established) and whether a ticket was offered; the rest is fed
// to the message dispatcher as it would come out of the records.
#include <cstddef>
#include <cstdint>

#include "tls/key_derivation.h"
#include "tls/tls_engine.h"
#include "tls/tls_environment.h"
#include "tls_null_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  static const int32_t kStates[] = {0, 30, 31, 4, 8, 10};
  const int32_t state = kStates[(data[0] & 0x7F) % 6];
  tavrel::fuzz::NullOwner owner(1);
  tavrel::fuzz::FixedEnvironment environment(5, 3);
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.environment = &environment;
  engine.enabledProtocols = 0x3C00;
  engine.keyShareGroups13.AssignCStr("ecdhe_x25519");
  if (data[0] & 0x80) {
    tavrel::TLSSession& s = engine.session;
    s.ticket = tavrel::ByteString("ticket", 6);
    s.ticketNonce = tavrel::ByteString("\x01", 1);
    s.resumptionSecret.Assign(reinterpret_cast<const uint8_t*>("0123456789abcdef0123456789abcdef"),
                              32);
    s.ticketAgeAdd = 1;
    s.ticketLifetime = 3600;
    s.cipherSuite = 0x1301;
    s.SetCreatedTime(environment);
  }
  if (engine.StartHandshake() != 0) return 0;
  if (state != 0) {
    // As after a ServerHello of TLS_AES_128_GCM_SHA256: the states are keyed by hand.
    engine.tls13 = 1;
    engine.pending.version = 0x0304;
    tavrel::LoadSuiteIntoSlot(0x1301, engine.pending.readContext);
    tavrel::LoadSuiteIntoSlot(0x1301, engine.pending.writeContext);
    engine.pending.UpdatePRFHash();
    engine.current.Copy(engine.pending, true);
    engine.handshakeState = state;
  }
  engine.ProcessHandshakeMessage(data + 1, static_cast<int32_t>(size - 1));
  return 0;
}
