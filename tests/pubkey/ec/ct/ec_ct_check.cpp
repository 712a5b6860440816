// The constant-time check of the EC secret paths: each case marks the private scalar undefined
// for valgrind's memcheck and runs one operation on one curve, so that memcheck reports every
// branch and memory index that depends on it. Key generation marks its random candidates
// undefined as it draws them. The EC code is built with TAVREL_CT_VALIDATION, which declassifies
// the public results (r, s, Q) and the verdicts that only refuse a key or a candidate.
//   ec_ct_check OPERATION CURVE   OPERATION 0 ECDSA sign, 1 key generation, 2 ECDH
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstdlib>

#include "pubkey/ec/ec_agreement.h"
#include "pubkey/ec/ec_curve.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/ec/ec_key_generation.h"

using namespace tavrel;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int operation = std::atoi(argv[1]);
  const int32_t curveId = CurveIdFromName(argv[2]);
  if (curveId < 0) return 2;
  // Keys made before anything is marked: the own key and a peer.
  ECKeyParts own, peer;
  if (GenerateKeyOnCurve(curveId, own) || GenerateKeyOnCurve(curveId, peer)) return 3;
  const uint8_t hash[32] = {0x9f, 0x86, 0xd0, 0x81, 0x88, 0x4c, 0x7d, 0x65, 0x9a, 0x2f, 0xea,
                            0xa0, 0xc5, 0x5a, 0xd0, 0x15, 0xa3, 0xbf, 0x4f, 0x1b, 0x2b, 0x0b,
                            0x82, 0x2c, 0xd1, 0x5d, 0x6c, 0x15, 0xb0, 0xf0, 0x0a, 0x08};
  int result = 0;
  const char* name = "";
  switch (operation) {
    case 0: {
      name = "ECDSA sign";
      ECEngine engine;
      if (engine.SetKey(own)) return 3;
      VALGRIND_MAKE_MEM_UNDEFINED(engine.key.d.Bytes(), engine.key.d.Length());
      ByteString signature;
      result = engine.Sign(hash, 32, signature);
      VALGRIND_MAKE_MEM_DEFINED(&result, sizeof result);
      if (!result) {
        VALGRIND_MAKE_MEM_DEFINED(engine.key.d.Bytes(), engine.key.d.Length());
        ECEngine verifier;
        int32_t valid = 0;
        ECKeyParts publicPart;
        if (publicPart.Assign(own, false) || verifier.SetKey(publicPart) ||
            verifier.Verify(hash, 32, signature.Bytes(), signature.Length(), valid) || !valid)
          result = 4;
      }
      break;
    }
    case 1: {
      name = "key generation";
      ECKeyParts generated;
      result = GenerateKeyOnCurve(curveId, generated);
      VALGRIND_MAKE_MEM_DEFINED(&result, sizeof result);
      break;
    }
    default: {
      name = "ECDH";
      ByteString d, z1, z2;
      if (d.AssignString(own.d)) return 3;
      VALGRIND_MAKE_MEM_UNDEFINED(d.Bytes(), d.Length());
      result = ECAgreeRaw(d, peer, z1);
      VALGRIND_MAKE_MEM_DEFINED(&result, sizeof result);
      VALGRIND_MAKE_MEM_DEFINED(z1.Bytes(), z1.Length());
      // The keys' d are secret too (key generation marks its draws), so is the peer's Z.
      if (!result && ECAgreeRaw(peer.d, own, z2)) result = 4;
      VALGRIND_MAKE_MEM_DEFINED(z2.Bytes(), z2.Length());
      if (!result && !z1.Equals(z2)) result = 4;
      break;
    }
  }
  std::printf("%s on %s: %d\n", name, argv[2], result);
  return result ? 1 : 0;
}
