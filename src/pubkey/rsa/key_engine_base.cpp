// The key-size rule and the engines' random bytes.
#include "pubkey/rsa/key_engine_base.h"

#include "pubkey/rsa/rsa_results.h"

namespace tavrel {

int CheckKeySize(int32_t kind, int32_t bits) {
  // For example, 1000 bits pass for kind 0 but fail for kinds 1 and 2, since 1000 % 64 is 40.
  bool ok = false;
  switch (kind) {
    case 0:
      ok = bits >= 384 && bits <= 4096 && bits % 8 == 0;
      break;
    case 1:
    case 2:
      ok = bits >= 512 && bits <= 4096 && bits % 64 == 0;
      break;
    case 3:
      ok = bits == 128;
      break;
    default:
      ok = bits == 0;
  }
  return ok ? 0 : kResultBadKeySize;
}

int KeyEngineBase::SetKeySize(int32_t bits) {
  // A refused size leaves the previous one in place.
  if (int e = CheckKeySize(kind, bits)) return e;
  keySize_ = bits;
  return 0;
}

int KeyEngineBase::DrawRandom(uint8_t* buffer, int32_t count) {
  // An empty request succeeds without calling either source.
  if (count <= 0) return 0;
  if (fill_) return fill_(fillContext_, buffer, count);
  return random_.Generate(buffer, 0, count);
}

}  // namespace tavrel
