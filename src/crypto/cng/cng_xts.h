// AES-XTS (IEEE 1619) through CNG: the system's "XTS-AES" algorithm where it exists, otherwise
// two AES keys in ECB with the tweak arithmetic done here. Also the engine of provider id 53.
#pragma once

#include <cstdint>

#include "platform/cng_functions.h"

namespace tavrel {

class CNGXTSContext {
 public:
  CNGXTSContext() = default;
  ~CNGXTSContext() { Release(); }
  CNGXTSContext(const CNGXTSContext&) = delete;
  CNGXTSContext& operator=(const CNGXTSContext&) = delete;

  // The key is the data key followed by the tweak key. 600 without the CNG functions, else 0 or
  // the CNG status.
  int SetUp(const uint8_t* key, int32_t keyLength);
  // Stored, and set as the system key's message block length where the system serves XTS.
  int SetDataUnitLength(int32_t bytes);
  void SetTweak(uint64_t unit) { tweak_ = unit; }
  uint64_t Tweak() const { return tweak_; }
  int32_t DataUnitLength() const { return unitLength_; }
  bool IsNative() const { return native_; }
  // Encrypts or decrypts length bytes (in may equal out); the tweak moves on by the number of
  // whole data units. 0 bytes do nothing; fewer than 16 give 602.
  int Transform(const uint8_t* in, int32_t length, uint8_t* out, bool encrypt);
  void Release();

 private:
  int ImportKey(plat::BcryptHandle& key, uint8_t*& object, const uint8_t* bytes, int32_t length);
  int CryptUnit(const uint8_t* in, int32_t length, uint8_t* out, bool encrypt);
  int Ecb(plat::BcryptHandle key, const uint8_t* in, uint8_t* out, int32_t length, bool encrypt);

  plat::BcryptHandle algorithm_ = nullptr;
  plat::BcryptHandle key1_ = nullptr;
  plat::BcryptHandle key2_ = nullptr;
  uint8_t* object1_ = nullptr;
  uint8_t* object2_ = nullptr;
  uint64_t tweak_ = 0;
  bool native_ = false;
  int32_t unitLength_ = 512;
};

}  // namespace tavrel
