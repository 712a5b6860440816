// RandomSource: every random byte of the library. The operating-system generator (BCryptGenRandom,
// then the CryptoAPI key container "_KSV_RNG_", natively the kernel's generator) serves by
// default; a Hash_DRBG seeded from it can be selected instead. When no system generator works
// the request fails with kResultNoRandomSource: there is no predictable stand-in.
//
// Safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/text/byte_string.h"
#include "platform/once.h"

namespace tavrel {

class HashDRBG;

constexpr int kResultNoRandomSource = 610;
extern const char kNoRandomSourceText[];  // "No system random number generator is available."

// The operating-system generator with its lazily acquired CryptoAPI context.
class OSRandom {
 public:
  OSRandom() = default;
  ~OSRandom();
  OSRandom(const OSRandom&) = delete;
  OSRandom& operator=(const OSRandom&) = delete;
  // 0, or kResultNoRandomSource when no generator filled the buffer.
  int Generate(uint8_t* buffer, int32_t offset, int32_t count);
  // Whether the CryptoAPI context was ever acquired (BCryptGenRandom normally serves).
  bool HoldsLegacyContext() const { return context_ != 0; }

 private:
  std::mutex lock_;
  uintptr_t context_ = 0;
};

enum class RandomGenerator { kOperatingSystem, kHashDRBG };

// The process-wide choice of generator; the operating system's unless a test changes it.
RandomGenerator SelectedRandomGenerator();
void SelectRandomGenerator(RandomGenerator generator);

class RandomSource {
 public:
  RandomSource();
  ~RandomSource();
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;
  // Fills count bytes at buffer + offset: 0, or kResultNoRandomSource (the buffer is then
  // unusable). A null buffer or a count of 0 does nothing.
  int Generate(uint8_t* buffer, int32_t offset, int32_t count);
  // The operating-system generator, created on first use (null when out of memory).
  OSRandom* SystemGenerator();

 private:
  plat::OnceFlag osOnce_;
  std::unique_ptr<OSRandom> os_;
  std::mutex drbgLock_;
  std::unique_ptr<HashDRBG> drbg_;
};

// The process-wide source.
RandomSource& ProcessRandomSource();
int FillRandom(uint8_t* buffer, int32_t offset, int32_t count);
// Resizes out to count bytes and fills it: 0, 200 or kResultNoRandomSource.
int GetRandomBytes(int32_t count, ByteString& out);

// target += addend, both big-endian, modulo 2^(8 * targetLength); the addend may be shorter.
void AddBytesBigEndian(uint8_t* target, int32_t targetLength, const uint8_t* addend,
                       int32_t addendLength);

}  // namespace tavrel
