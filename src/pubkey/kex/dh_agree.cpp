#include "pubkey/kex/dh_agree.h"

#include <atomic>

#include "core/process_switches.h"
#include "pubkey/keys/cng_dh.h"

namespace tavrel {

const char kBadDHPeerText[] = "The peer's Diffie-Hellman public value is out of range.";

int DHAgree(const BigInteger& peerPublic, const BigInteger& ownPrivate, const BigInteger& p,
            BigInteger& secret, TextString* errorText) {
  BigInteger upper;
  if (int e = p.Subtract(BigInteger::One(), upper)) return e;
  // 0, 1 and p - 1 confine the secret to a subgroup of order at most 2.
  if (peerPublic.Compare(BigInteger::One()) <= 0 || peerPublic.Compare(upper) >= 0) {
    if (errorText) errorText->AssignCStr(kBadDHPeerText);
    return kResultBadDHPeer;
  }
  BigInteger result;
  if (Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed)) {
    if (int e = CNGDHAgree(peerPublic, ownPrivate, p, nullptr, nullptr, result)) return e;
    return secret.Assign(result);
  }
  // Over the words of x: its size is public (a key of the group's size, or a short exponent).
  if (int e = peerPublic.ModPowSecret(ownPrivate, p, result, 0)) return e;
  return secret.Assign(result);
}

}  // namespace tavrel
