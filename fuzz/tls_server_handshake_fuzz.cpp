// A server engine's handshake messages: the first byte picks the protocols and how far a
// scripted ClientHello goes (none: the input is the ClientHello itself; an anonymous DH or
// ECDH suite: the input is the client's flight), then the input arrives as handshake records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tls/tls_engine.h"
#include "tls/tls_environment.h"
#include "tls_null_owner.h"

namespace {

// A TLS 1.2 ClientHello offering one suite with secp256r1 and renegotiation_info.
std::vector<uint8_t> ClientHello(uint16_t suite) {
  std::vector<uint8_t> body = {3, 3};
  body.insert(body.end(), 32, 0x21);
  body.push_back(0);
  body.insert(body.end(), {0, 2, static_cast<uint8_t>(suite >> 8), static_cast<uint8_t>(suite)});
  body.insert(body.end(), {1, 0});
  body.insert(body.end(), {0, 13, 0, 10, 0, 4, 0, 2, 0, 23, 0xFF, 0x01, 0, 1, 0});
  std::vector<uint8_t> m = {1, 0, 0, static_cast<uint8_t>(body.size())};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  static const uint16_t kSuites[] = {0, 0x0034, 0xC018};
  static const int32_t kProtocols[] = {0x0FC0, 0xFFFF, 0x3000};
  const uint16_t suite = kSuites[data[0] % 3];
  tavrel::fuzz::NullOwner owner(1);
  tavrel::fuzz::FixedEnvironment environment(5, 3);
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 0);
  engine.environment = &environment;
  engine.enabledProtocols = kProtocols[(data[0] >> 2) % 3];
  engine.requireClientCertificate = (data[0] >> 4) & 1;
  engine.SetEnabledCipherSuites(
      "TLS_DH_ANON_WITH_AES_128_CBC_SHA;TLS_ECDH_ANON_WITH_AES_128_CBC_SHA;"
      "TLS_AES_128_GCM_SHA256");
  engine.preferredDHBits = 1024;
  if (engine.StartHandshake() != 0) return 0;
  if (suite) {
    const std::vector<uint8_t> r = tavrel::fuzz::HandshakeRecord(ClientHello(suite));
    if (engine.ReceiveData(r.data(), static_cast<int32_t>(r.size())) != 0) return 0;
  }
  tavrel::fuzz::FeedHandshakeRecords(engine, data + 1, size - 1);
  return 0;
}
