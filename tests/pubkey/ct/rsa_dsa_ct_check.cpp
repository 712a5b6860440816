// RSA and DSA private operations with the private parts of the key marked undefined for
// valgrind's memcheck: RSA signing (PKCS#1 v1.5 and PSS) and decryption of valid and invalid
// PKCS#1 v1.5 and OAEP blocks and the decrypt-or-replace form (7, 8) with d, p, q, dp, dq and qi
// secret and the decrypted block followed through its decoder, and DSA signing with x and k
// secret. Any branch or address that depends on them is reported. One case a run (0 to 8).
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pubkey/dsa/dsa_engine.h"
#include "pubkey/rsa/rsa_engine.h"

namespace tavrel {

// Marks the words in place without changing them; the const_cast is needed only because the
// macro's target is reached through Words(). The word count stays defined, so the length of a
// secret counts as public while its digits do not.
void MarkSecret(BigInteger& x) {
  VALGRIND_MAKE_MEM_UNDEFINED(const_cast<uint32_t*>(x.Words()),
                              static_cast<size_t>(x.WordCount()) * 4);
}

// Marks the private members inside the engine itself, so the operations that follow work directly
// on undefined words. The public n and e are left defined. SetKey must have filled the members
// first, since the marks apply to the words present at the time of the call.
struct RSAEngineSecrets {
  static void Mark(RSAEngine& engine) {
    for (BigInteger* x :
         {&engine.d_, &engine.p_, &engine.q_, &engine.dp_, &engine.dq_, &engine.qi_})
      MarkSecret(*x);
  }
};

// The DSA counterpart: only x is marked here, while p, q, g and y are public and stay defined.
struct DSAEngineSecrets {
  static void Mark(DSAEngine& engine) { MarkSecret(engine.x_); }
};

namespace {

// 2048-bit test keys made for this check.
const char kRsaN[] =
    "d296fadd870ff1157e5c02c5b463fbf241415203002f080ae92169482407c06474c2310c691629ad6a7071c81c2a"
    "8b120b4237f040bc9527c14ee7419dc448479755f019629019c6b30019fa07b961a96dc31f4f0e5013bd5423ba22"
    "da6e49587440945e58d170e2266324e8099ea533d34184c34333c5b6f10b11fb083344f116536677db1efa2b8876"
    "7bd546ae3f9a1b83f44354b0a4444c15d5fef83c657db9f00ae3309c4501459b21908febd7bc0ffe2487bbe4c338"
    "c8fe4a371495ec3ae453da605f95b0cc9ab472d5a8b9ffc48575069c8f3d739cffdf7edbfd5c8c4054fe1c87446c"
    "3303cde94d00c460be3fb493b46353a007e8b715f3a292c69c49";
// 65537, with a leading zero because SetHex reads digits in pairs: "10001" would give the bytes 10
// 00 and lose the final 1.
const char kRsaE[] = "010001";
const char kRsaD[] =
    "070772152dda6ade204b1aee957056eb05a19406b49d5d43dbf73907e6e7f954810f304aed4107a019b2ea21574b"
    "563c027331e1cb8f5fdd25572861e8cdb1e9edd3b90167e84e6bf2f2986b5f91a1006241068d0179cbc6e08596c3"
    "6e0e0b55afffadd41e5bd34c4122c30b19b319698aee1f6bd314e9cf0ae9a72e7d5e14b975d7dde7ac3a89ea9302"
    "97b4faff106f56b37f40089e78c92f79253bf8e3df819138084145b5eba1ba24b27d8067b936ee68053d14deb405"
    "f98c82d21353e92b1ad65f686943c9a8770a936308c3f7684666336708f35db1bf8743a2d30c31dbe9c6a2f2f3c3"
    "d3b3ebd68452d3ec5e6e3946fb3c855976a34bc1cabe8db7cecf";
const char kRsaP[] =
    "ed2eaed51a3f0e3f228bb7ad88e97623bf5677a1be08d189e1c5ecf29560161b27772ab59a4c5cbf832022777b79"
    "cae2338d6424be5b688b35e137d95d29474d47cfc74b19c373e36f35e5e2f9c5bc70027eded6753f6af3f5188fac"
    "5394e97e0d2f9f7d814aadb69d3c67f410582ecf4033a903cc6aee9e240075a1906e921b";
const char kRsaQ[] =
    "e34c2f77e7c30e9bf317ae073df7e0c32c640721841b1b8065b59579e90d4c77607d446f986566837064cdce4098"
    "f2bc4c17621bb51002110a5e09b2229fc943827accf32382330d040d0a90b671a38ed07eed2c66d54a79bc8ac32c"
    "4e6fd116ef53c1f523e18285b5cd77e150b63075b2515b11c0ab9779ecc6ac5d864f516b";
// d mod (p - 1), the exponent for the half of the private operation done modulo p; the next
// constant is the same for q.
const char kRsaDp[] =
    "88d9e4bac4d8192a488e813eb9beab11d936d4f41828126f123c1789a8b2b64e98a8e395c11fca6c1e068e9c8e3c"
    "29d9f690e0756af8670bdbdcc552bfb42f95e1977b90539f38e0c3ac3fa6852398a4b06befbba20f2370fbbc5e39"
    "ba4833a92d868ae9e98de34978d3ffcf0d17347b14ba3a0d1d079e02d51706c86003cc7d";
const char kRsaDq[] =
    "55c5db27d95a9f39b45b5c3db961bffc86d4dc68066d204cac95006a37cadfef308734fb13bc381a23a0b6953d85"
    "3a1c5a6e7c844e28534f50e539ad7229700ebcbf5075f4115ee86b7dec5dbdab56783f2f969aa9d7953a292f0805"
    "c137aae487bdc8b4942cb64f74d2ab896826c854b1ccc79c0463fc4e734e699f055f0b2f";
// The inverse of q modulo p, which joins the two halves into one result modulo n. The eight RSA
// constants belong together, so replacing one means replacing the whole key.
const char kRsaQi[] =
    "e848d102d53d10bd75bc2eb1fe484f1bd396e5cdb67c047d516a8a755a546a9886e5bef57f50cd8e2e11e5be9385"
    "0ee20b204d2ac94c8639124f099e6ee10db5c7bacff321255c1c17328bb41d9d4dde26982bc76c9e529f6f098ff3"
    "13520f96ac0b5c0204c2a3092abe56d93e4dcac774d73a296d759721527c84c16d50cc02";
const char kDsaP[] =
    "926df0c471d347f37f02ce23d943557ebbf5620f4e6c604879772e79d18b47de1fba0eb76fd50dbcf58804895994"
    "cee45fa8633df91b519e3bd482f94fae7ac7112688959a115dfc95d5fdb05070f9234674e03781bb9f882076c2d1"
    "e2df4aff2a8b78f9c1ff0ef5964d77636a79dce0a45df3a9f3bcc766386b1e800fa7c11e9f457234496996864888"
    "458db7c5d085cd7d22ad40fae36d67dfe6254d8968dcfa50d741f2612f517c71bf8de97a0db5b64e9116dd6baaf3"
    "47339a7602ca1ad671e69df937972fa8bc432b7c72d7d096500611a49e89583c9185b0b333a2a7c9cf31b1a863fe"
    "0f853e38f2410f978809aa857e6508078c7641993baf6e740197";
// 256 bits, the same width as the 32-byte hash that is signed.
const char kDsaQ[] = "ee819d6dd86b2a155852ea7447b393b65f1a35ef980ae3c6008016378075195f";
const char kDsaG[] =
    "14d44de7b760441b9a198e43b4c5ea2b74f65eabae252edbe7fbf5285cf0974fb036549a3904debeda5952843fe9"
    "cb8376d3770b665c219573e72d73ff0f42797a54c2718ea6c73d7c85bde5647c190c9217ee880a2e08e375856057"
    "1ad1841e2b5582a6f9e1dd153b2e9b5bf0ef11fc2d37906fbb15ba1cf578d2335503364e3d0913dd8cc24aeee34a"
    "f79f5049a690a742a2529f387facb00dbd36069ef75652df979121e9afe310957bbcc62806da2077eb321984c9f1"
    "714f68094b25ba68683b69f73bd6f7822caf101c37460384406dc4cd8ef01e952aba46979fc9a4098d2702032b0f"
    "1591d6352bffe9b1bf7bc1dafe3ee900e63902567df89a878582";
const char kDsaY[] =
    "53da7b95c7a6ddb49ea8e03ccc6e2520532ed201bfb43f5bc990ed95368611a9343b2a45e5aea230d8b3527e6372"
    "459d0f508e558d6df59d55dfc53fff42d84b7c3cac5b24c65bf5f01c3f80c0b11c873c2e36d2fb1d52b22d974786"
    "9cb49849e9c5e54887f5cc2060973131c08d3abe6ee30d2bec54cef352c390cf8880cd493722f9356447cbd826b1"
    "6824ee0ae41a1bee9960f340a3723b6e4fce5687517db3d0cd82d186801da5d730e08125a06ee7092cbd1b55ea78"
    "57f2dd3f4a15bbbb71918f13602eaffd46d02aabb02235a13903fa74bf7a144d06cf30ec5dfc4dcd7cc5f90d1ec0"
    "4d581bc2bb16aff164fb84850dec4c6ffeb9424bc57a30618899";
// Must lie below q and match the public value, y = g^x mod p, or the signature made with x would
// not verify under y.
const char kDsaX[] = "51f2625d4a74c303c0b4725e2bbba074c2118837cd17f18c6991389910cfa7f3";

// Replaces the contents of part with the bytes of a hex string. It accepts lowercase digits only
// and does not check them. The loop tests hex[0] before hex[1], so it stops at the terminator
// without reading past it, and an odd last digit is dropped.
void SetHex(ByteString& part, const char* hex) {
  part.Clear();
  for (; hex[0] && hex[1]; hex += 2) {
    // For "5a" the digits are 5 and 'a' - 'a' + 10 = 10, which join as 5 << 4 | 10 = 0x5a.
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    part.AppendByte(static_cast<uint8_t>(digit(hex[0]) << 4 | digit(hex[1])));
  }
}

// Returns 1 so that a caller can print the reason and leave with a failing exit status in one
// statement.
int Fail(const char* what) {
  std::fprintf(stderr, "ct check failed: %s\n", what);
  return 1;
}

// Used directly as the digest, with no hashing in this check; the bytes after the first ten are
// zero.
const uint8_t kHash[32] = {0x5a, 1, 2, 3, 4, 5, 6, 7, 8, 9};

int CheckRSA(int which) {
  RSAEngine engine;
  RSAKeyParts parts;
  // The two arrays run in parallel, so entry i of one must name the same key part as entry i of
  // the other.
  const char* hex[] = {kRsaN, kRsaE, kRsaD, kRsaP, kRsaQ, kRsaDp, kRsaDq, kRsaQi};
  ByteString* to[] = {&parts.n, &parts.e,  &parts.d,  &parts.p,
                      &parts.q, &parts.dp, &parts.dq, &parts.qi};
  for (int i = 0; i < 8; ++i) SetHex(*to[i], hex[i]);
  // The key is loaded while its parts are still defined, so the checks cover the operations after
  // this point and not SetKey.
  if (engine.SetKey(parts)) return Fail("key");
  RSAEngineSecrets::Mark(engine);
  ByteString out, block;
  if (which <= 1) {
    const bool pss = which == 1;
    if (engine.Sign(kHash, 32, "SHA256", out, pss, 32)) return Fail("sign");
    bool valid = false;
    // The return code and the verdict arrive separately, so both are tested: a zero code with
    // valid still false is a failure too.
    if (engine.Verify(kHash, 32, "SHA256", out.Bytes(), out.Length(), valid, pss, 32, true) ||
        !valid) {
      return Fail("signature");
    }
    return 0;
  }
  if (which >= 7) {
    // The form for a TLS server: a block of 48 bytes, or the replacement, with code 0 either
    // way; 8 breaks the block.
    uint8_t secret[48];
    for (int i = 0; i < 48; ++i) secret[i] = static_cast<uint8_t>(3 * i + 1);
    if (engine.Encrypt(secret, 48, block, false, nullptr, 0, nullptr, nullptr)) {
      return Fail("encrypt");
    }
    // Flips one bit in the last byte, which keeps the length but changes the number, so the
    // decrypted block no longer has the form Encrypt gave it.
    if (which == 8) block.Bytes()[block.Length() - 1] ^= 0x40;
    ByteString replacement;
    replacement.SetLength(48);
    // Since the code is 0 for both cases, it cannot tell which bytes came back; only the
    // comparison below does.
    if (engine.DecryptPKCS1OrReplace(block.Bytes(), block.Length(), replacement, out) ||
        out.Length() != 48) {
      return Fail("decrypt or replace");
    }
    // Case 7 must give back the encrypted bytes 1, 4, 7 and so on; case 8 must give back the
    // replacement.
    const bool same = std::memcmp(out.Bytes(), which == 7 ? secret : replacement.Bytes(), 48) == 0;
    return same ? 0 : Fail("decrypt or replace gave the wrong bytes");
  }
  // Only 2 to 5 reach this line from main. For example, 3 gives oaep false and broken true, and 5
  // gives true for both.
  const bool oaep = which >= 4, broken = which == 3 || which == 5;
  const uint8_t message[16] = {'m', 'e', 's', 's', 'a', 'g', 'e'};
  if (engine.Encrypt(message, 16, block, oaep, nullptr, 0, "SHA256", "SHA256")) {
    return Fail("encrypt");
  }
  if (broken) {
    // A ciphertext whose block decodes to garbage: the padding check must fail alike.
    block.Bytes()[block.Length() - 1] ^= 0x40;
  }
  const int result =
      engine.Decrypt(block.Bytes(), block.Length(), out, oaep, nullptr, 0, "SHA256", "SHA256");
  // Any nonzero code passes for a broken block, and out is not looked at.
  if (broken) return result != 0 ? 0 : Fail("broken block accepted");
  // The length is tested before memcmp, so a short result is not read past its end. The zero bytes
  // after the text count as part of the 16-byte message.
  if (result || out.Length() != 16 || std::memcmp(out.Bytes(), message, 16) != 0) {
    return Fail("decrypt");
  }
  return 0;
}

// Signs with the marked x, then verifies with the public parts, so a signature that is free of
// secret-dependent branches but wrong still fails.
int CheckDSA() {
  DSAEngine engine;
  DSAKeyParts parts;
  SetHex(parts.p, kDsaP);
  SetHex(parts.q, kDsaQ);
  SetHex(parts.g, kDsaG);
  SetHex(parts.y, kDsaY);
  SetHex(parts.x, kDsaX);
  if (engine.SetKey(parts)) return Fail("key");
  // Has to stand between SetKey, which supplies x, and Sign, which uses it.
  DSAEngineSecrets::Mark(engine);
  ByteString signature;
  if (engine.Sign(kHash, 32, signature)) return Fail("sign");
  bool valid = false;
  if (engine.Verify(kHash, 32, signature.Bytes(), signature.Length(), valid) || !valid) {
    return Fail("signature");
  }
  return 0;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  // A missing or non-numeric argument gives 0, the PKCS#1 v1.5 signature. The result of the chosen
  // check becomes the exit status.
  const int which = argc > 1 ? std::atoi(argv[1]) : 0;
  return which == 6 ? tavrel::CheckDSA() : tavrel::CheckRSA(which);
}
