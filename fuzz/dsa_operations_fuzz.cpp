// DSA verification on a fixed 1024/160 key of arbitrary hashes and signatures (raw and short
// DER), and key loading from arbitrary parts followed by a verification. Nothing may crash, and
// an arbitrary signature never verifies on the fixed key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pubkey/dsa/dsa_engine.h"

namespace {

tavrel::DSAEngine* FixedKeyEngine() {
  static tavrel::DSAEngine* engine = [] {
    auto* e = new tavrel::DSAEngine;
    tavrel::DSAKeyParts parts;
    if (e->SetKeySize(1024) || e->Generate(true, parts, 0) || e->SetKey(parts)) std::abort();
    return e;
  }();
  return engine;
}

void LoadArbitraryKey(const uint8_t* data, size_t size) {
  if (size < 6) return;
  tavrel::DSAKeyParts parts;
  tavrel::ByteString* to[] = {&parts.p, &parts.q, &parts.g, &parts.y, &parts.x};
  const uint8_t* lengths = data;
  data += 5;
  size -= 5;
  for (int i = 0; i < 5; ++i) {
    const size_t n = lengths[i] < size ? lengths[i] : size;
    to[i]->Assign(data, static_cast<int32_t>(n));
    data += n;
    size -= n;
  }
  tavrel::DSAEngine engine;
  if (engine.SetKey(parts) != 0) return;
  bool valid = false;
  const uint8_t hash[20] = {1};
  (void)engine.Verify(hash, 20, data, static_cast<int32_t>(size), valid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int mode = data[0] % 2;
  data += 1;
  size -= 1;
  if (mode == 1) {
    LoadArbitraryKey(data, size);
    return 0;
  }
  const auto length = static_cast<int32_t>(size);
  const int32_t hashLength = data[0] % 65 < length ? data[0] % 65 : 0;
  bool valid = false;
  (void)FixedKeyEngine()->Verify(data, hashLength, data + hashLength, length - hashLength, valid);
  if (valid) std::abort();
  return 0;
}
