// bcrypt_pbkdf as OpenBSD defines it: SHA-512 of the password and of the salt with a block
// counter feed the bcrypt hash, whose rounds are XORed together; the output bytes of each block
// are spread over the result with a stride of two. Every intermediate value is wiped.
#include "crypto/cipher/bcrypt_pbkdf.h"

#include <cstring>

#include "crypto/crypto_provider.h"
#include "crypto/hash/heap_new.h"
#include "crypto/pbkdf2.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

constexpr int32_t kOutputBytes = 48;
// For 48 bytes the stride is 79 / 32 = 2, the number of 32-byte hashes needed, and each block then
// supplies 49 / 2 = 24 bytes of its hash.
constexpr int32_t kStride = (kOutputBytes + 31) / 32;
constexpr int32_t kBytesPerBlock = (kOutputBytes + kStride - 1) / kStride;
constexpr int32_t kHashBytes = 64;
const uint8_t kCipherText[] = "OxychromaticBlowfishSwatDynamite";

// The terminator is compared too, so neither a prefix such as "bcr" nor a longer name matches, and
// the index cannot run past kName.
bool IsBcryptName(const char* name) {
  static const char kName[] = "bcrypt";
  if (!name) return false;
  for (int i = 0;; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
    if (!c) return true;
  }
}

// The bcrypt hash into a 32-byte buffer.
void BcryptHashInto(BlowfishContext& context, const uint8_t* passwordHash, int32_t passwordLength,
                    const uint8_t* saltHash, int32_t saltLength, uint8_t out[32]) {
  context.ResetState();
  BlowfishExpandState(context, saltHash, saltLength, passwordHash, passwordLength);
  // The salt goes in before the password on each of the 64 turns. Each expansion starts from the
  // state the last one left, so swapping the two changes the hash.
  for (int i = 0; i < 64; ++i) {
    BlowfishExpandState(context, nullptr, 0, saltHash, saltLength);
    BlowfishExpandState(context, nullptr, 0, passwordHash, passwordLength);
  }
  uint32_t words[8];
  // The 32 characters fill the eight words exactly, high byte first; the terminating zero is not
  // used.
  for (int i = 0; i < 8; ++i) {
    const uint8_t* p = kCipherText + 4 * i;
    words[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  for (int n = 0; n < 64; ++n) {
    for (int i = 0; i < 8; i += 2) context.Encrypt(words[i], words[i + 1]);
  }
  for (int i = 0; i < 8; ++i) {
    // The words leave low byte first, the reverse of how the text was loaded: 0x01020304 is stored
    // as 04 03 02 01.
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(words[i] >> (8 * k));
  }
  plat::WipeBytes(words, sizeof words);
}

// SHA-512 through the provider's engine, started afresh.
int Sha512(CryptoProvider& provider, const void* data, int32_t length, uint8_t out[64]) {
  HashEngine* engine = provider.Hash();
  int result = provider.Reset();
  if (!result) result = engine->Update(data, length, 1);
  if (result) return result;
  // The copy below takes 64 bytes whatever the engine produced, so a digest of another length is
  // refused first.
  if (engine->DigestLength() != kHashBytes) return kResultOutOfMemory;
  std::memcpy(out, engine->Digest(), kHashBytes);
  return 0;
}

// The work state of one derivation, wiped when it goes.
struct Work {
  ~Work() {
    plat::WipeBytes(passwordHash, sizeof passwordHash);
    plat::WipeBytes(saltHash, sizeof saltHash);
    plat::WipeBytes(hash, sizeof hash);
    plat::WipeBytes(accumulator, sizeof accumulator);
    plat::WipeBytes(result, sizeof result);
    HeapDelete(blowfish);
  }
  uint8_t passwordHash[kHashBytes];
  uint8_t saltHash[kHashBytes];
  uint8_t hash[32];
  uint8_t accumulator[32];
  uint8_t result[kOutputBytes];
  // Set only while a block is being computed, so that the destructor frees the context when an
  // error returns from inside the loop.
  BlowfishContext* blowfish = nullptr;
};

}  // namespace

int BcryptHash(BlowfishContext& context, const uint8_t* passwordHash, int32_t passwordHashLength,
               const uint8_t* saltHash, int32_t saltHashLength, ByteString& out) {
  uint8_t hash[32];
  BcryptHashInto(context, passwordHash, passwordHashLength, saltHash, saltHashLength, hash);
  const int result = out.Assign(hash, 32);
  plat::WipeBytes(hash, sizeof hash);
  return result;
}

int BcryptPBKDF(const char* password, const char* kdfName, const uint8_t* salt, int32_t saltLength,
                int32_t rounds, ByteString& key, ByteString& iv) {
  // The name is tested first: an unknown one returns 0 even in FIPS mode or with a bad round
  // count.
  if (!IsBcryptName(kdfName)) return 0;
  if (IsFIPSModeOn()) return kProviderFIPSRefused;
  if (rounds < 1) return kResultBadIterationCount;
  // A null salt or a negative length counts as an empty salt, which leaves just the counter to be
  // hashed.
  if (!salt || saltLength < 0) saltLength = 0;

  CryptoProvider provider;
  int rc = provider.SelectHashByName("sha512", 2);
  if (rc) return rc;
  Work work;
  const int32_t passwordLength = password ? static_cast<int32_t>(std::strlen(password)) : 0;
  if ((rc = Sha512(provider, password ? password : "", passwordLength, work.passwordHash)))
    return rc;

  // The salt with four more bytes for the block number, which is rewritten in place for each
  // block.
  WipingString countedSalt;
  if ((rc = countedSalt.SetData(saltLength + 4, nullptr))) return rc;
  if (saltLength) std::memcpy(countedSalt.Bytes(), salt, static_cast<std::size_t>(saltLength));

  int32_t remaining = kOutputBytes;
  // Two blocks are run: remaining goes from 48 to 24 to 0. The password hash is shared by both,
  // while the salt hash differs through the counter.
  for (uint32_t block = 1; remaining > 0; ++block) {
    uint8_t* counter = countedSalt.Bytes() + saltLength;
    for (int i = 0; i < 4; ++i) counter[i] = static_cast<uint8_t>(block >> (24 - 8 * i));
    if ((rc = Sha512(provider, countedSalt.Bytes(), saltLength + 4, work.saltHash))) return rc;

    if (!(work.blowfish = HeapNew<BlowfishContext>())) return kResultOutOfMemory;
    BcryptHashInto(*work.blowfish, work.passwordHash, kHashBytes, work.saltHash, kHashBytes,
                   work.hash);
    std::memcpy(work.accumulator, work.hash, sizeof work.hash);
    // The first round is done above, so rounds = 1 skips this loop. Later rounds take as salt the
    // SHA-512 of the previous round's hash, which makes them strictly sequential.
    for (int32_t round = 1; round < rounds; ++round) {
      if ((rc = Sha512(provider, work.hash, sizeof work.hash, work.saltHash))) return rc;
      BcryptHashInto(*work.blowfish, work.passwordHash, kHashBytes, work.saltHash, kHashBytes,
                     work.hash);
      for (int i = 0; i < 32; ++i) work.accumulator[i] ^= work.hash[i];
    }
    int32_t placed = 0;
    for (; placed < kBytesPerBlock; ++placed) {
      // Block 1 fills the even positions and block 2 the odd ones: placed = 3 in block 2 goes to 3
      // * 2 + 2 - 1 = 7. The highest index is 23 * 2 + 1 = 47, so the two blocks together write
      // every byte of result.
      const int32_t at = placed * kStride + static_cast<int32_t>(block) - 1;
      if (at >= kOutputBytes) break;
      work.result[at] = work.accumulator[placed];
    }
    remaining -= placed;
    HeapDelete(work.blowfish);
    // Without this the destructor of Work would free the context a second time.
    work.blowfish = nullptr;
  }
  // Because of the stride, the key takes 16 bytes from each block and the IV 8 from each.
  if ((rc = key.Assign(work.result, 32))) return rc;
  return iv.Assign(work.result + 32, 16);
}

}  // namespace tavrel
