// The TLS record layer on arbitrary bytes, in both roles, unkeyed and with a keyed state of a
// CBC, a GCM and a TLS 1.3 suite: no crash, no leak, no unbounded buffering.
#include <cstddef>
#include <cstdint>

#include "tls/key_derivation.h"
#include "tls/tls_engine.h"
#include "tls_null_owner.h"

namespace {

using tavrel::fuzz::NullOwner;

void Key(tavrel::TLSEngine& engine, uint32_t suite, uint16_t version) {
  tavrel::ConnectionState& s = engine.current;
  s.isClient = engine.role;
  s.version = version;
  const uint8_t fill[48] = {1, 2, 3};
  s.clientRandom.Assign(fill, 32);
  s.serverRandom.Assign(fill, 32);
  s.masterSecret.Assign(fill, 48);
  s.readContext.suite = tavrel::CipherSuiteInfo(suite);
  s.writeContext.suite = tavrel::CipherSuiteInfo(suite);
  s.UpdatePRFHash();
  if (version == 0x0304) {
    engine.tls13 = 1;
    for (tavrel::CipherSlot* slot : {&s.readContext, &s.writeContext}) {
      slot->suite.SetKeyAndIV(fill, slot->suite.keyLength, nullptr, 0);
      slot->suite.SetAEADIV(fill, 12);
    }
  } else {
    tavrel::DeriveKeyBlock(s);
  }
  s.readContext.active = s.writeContext.active = 1;
  engine.tlsState = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 8;
  ++data;
  --size;
  NullOwner owner;
  tavrel::TLSEngine engine;
  engine.Reset(&owner, mode & 1);
  if (!(mode & 1)) engine.handshakeState = 2;
  static const uint32_t kSuites[] = {0, 0x002F, 0xC02F, 0x1303};
  const uint32_t suite = kSuites[mode >> 1];
  if (suite) Key(engine, suite, suite == 0x1303 ? 0x0304 : 0x0303);
  // Two halves, as two receives.
  const int32_t half = static_cast<int32_t>(size / 2);
  if (engine.ReceiveData(data, half) == 0) {
    engine.ReceiveData(data + half, static_cast<int32_t>(size) - half);
  }
  // Nothing more than one record of the largest size may wait.
  if (engine.pendingInput.Length() > 65536 + 5) __builtin_trap();
  return 0;
}
