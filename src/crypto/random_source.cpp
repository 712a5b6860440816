// The operating-system generator and the process-wide random source.
#include "crypto/random_source.h"

#include <atomic>
#include <new>

#include "crypto/hash/hash_ids.h"
#include "crypto/hash_drbg.h"
#include "platform/cng_functions.h"
#include "platform/once.h"

namespace tavrel {

const char kNoRandomSourceText[] = "No system random number generator is available.";

namespace {

constexpr uint32_t kUseSystemPreferredRng = 2;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
constexpr uint32_t kProvRsaFull = 1;            // PROV_RSA_FULL
constexpr uint32_t kCryptNewKeyset = 8;         // CRYPT_NEWKEYSET
constexpr char kKeyContainer[] = "_KSV_RNG_";

// Atomic because any thread may read the choice while another changes it.
std::atomic<RandomGenerator> g_selector{RandomGenerator::kOperatingSystem};

}  // namespace

OSRandom::~OSRandom() {
  const plat::RandomFunctions& t = plat::RandomTable();
  // A context exists only if the CryptoAPI fallback was once needed; otherwise there is nothing to
  // release.
  if (context_ && t.CryptReleaseContext) t.CryptReleaseContext(context_, 0);
}

int OSRandom::Generate(uint8_t* buffer, int32_t offset, int32_t count) {
  if (!buffer || count <= 0) return 0;
  uint8_t* out = buffer + offset;
  const uint32_t n = static_cast<uint32_t>(count);
  const plat::RandomFunctions& t = plat::RandomTable();
  // Success conventions differ: BCryptGenRandom returns 0 for success, the CryptoAPI calls below
  // return nonzero. The null algorithm handle is valid only together with the system-preferred
  // flag.
  if (t.BCryptGenRandom && t.BCryptGenRandom(nullptr, out, n, kUseSystemPreferredRng) == 0)
    return 0;
  if (t.CryptAcquireContextA && t.CryptGenRandom) {
    // Guards the lazy creation of context_, so two threads cannot both acquire one and lose a
    // handle.
    std::lock_guard<std::mutex> guard(lock_);
    // Opens the existing key container first and creates it only if that fails. The body runs when
    // both attempts fail, and the zero left in context_ makes the next call try again.
    if (!context_ && !t.CryptAcquireContextA(&context_, kKeyContainer, nullptr, kProvRsaFull, 0) &&
        !t.CryptAcquireContextA(&context_, kKeyContainer, nullptr, kProvRsaFull, kCryptNewKeyset)) {
      context_ = 0;
    }
    if (context_ && t.CryptGenRandom(context_, n, out)) return 0;
  }
  if (plat::FillFromNativeGenerator(out, n)) return 0;
  return kResultNoRandomSource;
}

RandomGenerator SelectedRandomGenerator() {
  return g_selector.load();
}
void SelectRandomGenerator(RandomGenerator generator) {
  g_selector.store(generator);
}

RandomSource::RandomSource() = default;
RandomSource::~RandomSource() = default;

OSRandom* RandomSource::SystemGenerator() {
  plat::CallOnce(osOnce_, [this] { os_.reset(new (std::nothrow) OSRandom); });
  return os_.get();
}

int RandomSource::Generate(uint8_t* buffer, int32_t offset, int32_t count) {
  if (!buffer || count <= 0) return 0;
  if (SelectedRandomGenerator() == RandomGenerator::kOperatingSystem) {
    OSRandom* os = SystemGenerator();
    // A null generator means the allocation failed, reported as 200.
    return os ? os->Generate(buffer, offset, count) : 200;
  }
  // Held through Generate as well as creation: HashDRBG has no lock of its own and its state is
  // shared by all callers.
  std::lock_guard<std::mutex> guard(drbgLock_);
  if (!drbg_) {
    std::unique_ptr<HashDRBG> drbg(new (std::nothrow) HashDRBG);
    if (!drbg) return 200;
    int result = drbg->Instantiate(kHashSHA256, nullptr, 0, nullptr, 0, 256, false);
    if (result) return result;
    // Stored only after seeding succeeded, so a failed Instantiate is retried on the next request
    // instead of leaving an unseeded generator behind.
    drbg_ = std::move(drbg);
  }
  return drbg_->Generate(buffer, offset, count);
}

RandomSource& ProcessRandomSource() {
  static RandomSource source;  // destroyed when the library is unloaded
  return source;
}

int FillRandom(uint8_t* buffer, int32_t offset, int32_t count) {
  return ProcessRandomSource().Generate(buffer, offset, count);
}

int GetRandomBytes(int32_t count, ByteString& out) {
  // A negative count is treated as 0 and gives an empty string with result 0.
  if (int result = out.SetLength(count < 0 ? 0 : count)) return result;
  return FillRandom(out.Bytes(), 0, out.Length());
}

void AddBytesBigEndian(uint8_t* target, int32_t targetLength, const uint8_t* addend,
                       int32_t addendLength) {
  unsigned carry = 0;
  // Walks from the last, least significant byte. Adding 01 to 01 FF gives 0x100 at the last byte,
  // which stores 00 and carries 1, so the result is 02 00. A carry out of the first byte is
  // dropped: FF plus 01 becomes 00.
  for (int32_t i = 0; i < targetLength; ++i) {
    const int32_t t = targetLength - 1 - i;
    const int32_t a = addendLength - 1 - i;
    unsigned sum = target[t] + carry + (a >= 0 ? addend[a] : 0);
    target[t] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
    // Once the addend is used up and no carry is left, the higher bytes cannot change.
    if (a < 0 && carry == 0) break;
  }
}

}  // namespace tavrel
