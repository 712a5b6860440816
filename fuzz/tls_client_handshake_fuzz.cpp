// A client engine's handshake messages in each state up to the key exchange: the first byte
// picks the suite and how far a scripted server flight goes before the input arrives as a
// handshake record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tls/tls_engine.h"
#include "tls/tls_environment.h"
#include "tls_null_owner.h"

namespace {

std::vector<uint8_t> ServerHello(uint16_t suite) {
  std::vector<uint8_t> m = {2, 0, 0, 45, 3, 3};
  m.insert(m.end(), 32, 0x33);
  m.push_back(0);
  m.push_back(static_cast<uint8_t>(suite >> 8));
  m.push_back(static_cast<uint8_t>(suite));
  m.push_back(0);
  m.insert(m.end(), {0, 5, 0xFF, 0x01, 0, 1, 0});
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  static const uint16_t kSuites[] = {0xC02F, 0x0033, 0x002F, 0xC02B};
  const int stage = data[0] % 3;
  const uint16_t suite = kSuites[(data[0] >> 2) % 4];
  tavrel::fuzz::NullOwner owner(1);
  tavrel::fuzz::FixedEnvironment environment(7, 1);
  tavrel::TLSEngine engine;
  engine.Reset(&owner, 1);
  engine.environment = &environment;
  engine.enabledProtocols = 0x0FC0;
  if (engine.StartHandshake() != 0) return 0;
  std::vector<uint8_t> flight;
  if (stage >= 1) flight = tavrel::fuzz::HandshakeRecord(ServerHello(suite));
  if (stage >= 2) {
    const std::vector<uint8_t> certificate = {11, 0, 0, 8, 0, 0, 5, 0, 0, 2, 0x30, 0};
    const std::vector<uint8_t> r = tavrel::fuzz::HandshakeRecord(certificate);
    flight.insert(flight.end(), r.begin(), r.end());
  }
  if (!flight.empty() &&
      engine.ReceiveData(flight.data(), static_cast<int32_t>(flight.size())) != 0) {
    return 0;
  }
  // The input as handshake messages, in records of at most 16384 bytes.
  tavrel::fuzz::FeedHandshakeRecords(engine, data + 1, size - 1);
  return 0;
}
