// The constant-time check of the Curve25519 and Curve448 secret paths: each case marks the
// private key or scalar undefined for valgrind's memcheck and runs one operation; memcheck then
// reports every branch and every memory index that depends on the secret. run_ct_check.sh builds
// and runs it (the library is built without sanitizers, the Edwards code with
// TAVREL_CT_VALIDATION so that derived public values are declassified).
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstdlib>

#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"

using namespace tavrel;

int main(int argc, char** argv) {
  const int which = argc > 1 ? std::atoi(argv[1]) : -1;
  uint8_t secret[57], u[56], out[56];
  for (int i = 0; i < 57; ++i) secret[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int i = 0; i < 56; ++i) u[i] = static_cast<uint8_t>(i * 11 + 1);
  u[31] &= 0x7F;
  const uint8_t nine[32] = {9}, five[56] = {5};
  const uint8_t message[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ByteString key, pub, sig, derived;
  key.Assign(secret, which >= 6 ? 57 : 32);
  // The public key is computed before the secret is marked.
  if (which == 5) Ed25519::PublicFromSeed(key, pub);
  if (which == 7) Ed448::PublicFromPrivate(key, pub);
  VALGRIND_MAKE_MEM_UNDEFINED(secret, sizeof secret);
  VALGRIND_MAKE_MEM_UNDEFINED(key.Bytes(), key.Length());
  const char* name = "";
  int result = 0;
  switch (which) {
    case 0:
      name = "X25519 ladder";
      result = X25519(secret, 32, u, 32, out, 32);
      break;
    case 1:
      name = "X25519 base point";
      result = X25519(secret, 32, nine, 32, out, 32);
      break;
    case 2:
      name = "X448 ladder";
      result = X448(secret, 56, u, 56, out, 56);
      break;
    case 3:
      name = "X448 base point";
      result = X448(secret, 56, five, 56, out, 56);
      break;
    case 4:
      name = "Ed25519::PublicFromSeed";
      result = Ed25519::PublicFromSeed(key, derived);
      break;
    case 5:
      name = "Ed25519::Sign";
      result = Ed25519::Sign(message, 10, pub.Bytes(), 32, key.Bytes(), 32, sig);
      break;
    case 6:
      name = "Ed448::PublicFromPrivate";
      result = Ed448::PublicFromPrivate(key, derived);
      break;
    case 7:
      name = "Ed448::Sign";
      result = Ed448::Sign(message, 10, nullptr, 0, pub.Bytes(), 57, key.Bytes(), 57, sig);
      break;
    default:
      std::fprintf(stderr, "usage: edwards_ct_check 0..7\n");
      return 2;
  }
  VALGRIND_MAKE_MEM_DEFINED(&result, sizeof result);
  std::printf("%s: %d\n", name, result);
  return 0;
}
