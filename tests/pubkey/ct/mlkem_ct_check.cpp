// ML-KEM decapsulation with the secret vector s and the rejection secret z marked undefined,
// on a valid and on a rejected ciphertext, and the finite-field agreement with its private
// exponent undefined: memcheck reports any branch or address that depends on them. One case a
// run (argument 0, 1 or 2).
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pubkey/bigint/fixed_base_power.h"
#include "pubkey/kex/dh_agree.h"
#include "pubkey/keys/cng_dh.h"
#include "pubkey/mlkem/mlkem_internal.h"

namespace tavrel {

// The FIPS-mode agreement goes to CNG, which this check neither builds nor runs (natively there
// is no CNG: the library's own answers -1 too).
int CNGDHAgree(const BigInteger&, const BigInteger&, const BigInteger&, const BigInteger*,
               const BigInteger*, BigInteger&) {
  return -1;
}
namespace {

// RFC 7919 ffdhe2048.
const char kFFDHE2048[] =
    "FFFFFFFFFFFFFFFFADF85458A2BB4A9AAFDC5620273D3CF1D8B9C583CE2D3695A9E13641146433FBCC939DCE249B"
    "3EF97D2FE363630C75D8F681B202AEC4617AD3DF1ED5D5FD65612433F51F5F066ED0856365553DED1AF3B557135E"
    "7F57C935984F0C70E0E68B77E2A689DAF3EFE8721DF158A136ADE73530ACCA4F483A797ABC0AB182B324FB61D108"
    "A94BB2C8E3FBB96ADAB760D7F4681D4F42A3DE394DF4AE56EDE76372BB190B07A7C8EE0A6D709E02FCE1CDF7E2EC"
    "C03404CD28342F619172FE9CE98583FF8E4F1232EEF28183C3FE3B1B4C6FAD733BB5FCBC2EC22005C58EF1837D16"
    "83B2C6F34A26C1B2EFFA886B423861285C97FFFFFFFFFFFFFFFF";

int CheckDecaps(bool reject) {
  MLKEMParams params;
  params.Init(768);
  uint8_t seed[64];
  for (int i = 0; i < 64; ++i) seed[i] = static_cast<uint8_t>(i * 7 + 1);
  ByteString dk, ek, ct, expected, secret;
  uint8_t m[32] = {5, 4, 3};
  if (MLKEMKeyGen(params, seed, 64, dk, ek) ||
      MLKEMEncaps(params, ek.Bytes(), ek.Length(), m, 32, ct, expected)) {
    return 1;
  }
  if (reject) ct.Bytes()[100] ^= 1;
  VALGRIND_MAKE_MEM_UNDEFINED(dk.Bytes(), 384 * params.k);           // s
  VALGRIND_MAKE_MEM_UNDEFINED(dk.Bytes() + params.dkSize - 32, 32);  // z
  if (MLKEMDecaps(params, dk.Bytes(), dk.Length(), ct.Bytes(), ct.Length(), secret)) return 1;
  VALGRIND_MAKE_MEM_DEFINED(secret.Bytes(), secret.Length());
  const bool same = secret.Equals(expected);
  if (same == reject) {
    std::fprintf(stderr, "ct check failed: decapsulation result\n");
    return 1;
  }
  return 0;
}

// keyShare: the own public value 2^x of a key share (x of the group's size), by the ladder
// or (tables) by the comb of the group's tables of powers of 2, else the agreement peer^x.
int CheckDH(bool keyShare, bool tables = false) {
  BigInteger p, x, y, secret, expected;
  p.FromText(kFFDHE2048, static_cast<int32_t>(std::strlen(kFFDHE2048)), 16);
  x.FromText("1234567890abcdef1234567890abcdef1234567890abcdef1234567890abcdef", 64, 16);
  y.FromText("2b", 2, 16);
  FixedBasePower powers;
  if (tables && powers.Init(BigInteger(2), p, 2048)) return 1;
  auto run = [&](BigInteger& out) {
    if (tables) return powers.Power(x, out);
    return keyShare ? BigInteger::PowerOfTwoModSecret(x, p, 2048, out)
                    : DHAgree(y, x, p, out, nullptr);
  };
  if (run(expected)) return 1;
  VALGRIND_MAKE_MEM_UNDEFINED(const_cast<uint32_t*>(x.Words()),
                              static_cast<size_t>(x.WordCount()) * 4);
  if (run(secret)) return 1;
  VALGRIND_MAKE_MEM_DEFINED(const_cast<uint32_t*>(secret.Words()),
                            static_cast<size_t>(secret.WordCount()) * 4);
  return secret.Equals(expected) ? 0 : 1;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  const int which = argc > 1 ? std::atoi(argv[1]) : 0;
  switch (which) {
    case 0:
      return tavrel::CheckDecaps(false);
    case 1:
      return tavrel::CheckDecaps(true);
    case 2:
      return tavrel::CheckDH(false);
    case 3:
      return tavrel::CheckDH(true);
    default:
      return tavrel::CheckDH(true, true);
  }
}
