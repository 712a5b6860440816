// The SHA-3 and SHAKE hash classes over Keccak-f[1600]. KeccakHash itself is SHA3-512; the
// subclasses set their rate and output length. The SHAKE classes squeeze outputBits / 8 bytes,
// which users may change before Final (Ed448 takes 114 bytes of SHAKE256).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

class KeccakHash {
 public:
  KeccakHash() : KeccakHash(72, 512, 0) {}
  virtual ~KeccakHash();

  // Copies the running state, rate, output length and padding mode. Returns 0.
  virtual int CopyFrom(const KeccakHash& other);
  // Pads and writes the output into `output`; null when it cannot be stored.
  virtual const uint8_t* Final();

  // Starts over: empty buffer and output, zero state.
  void Reset();
  void Absorb(const void* data, uint32_t length);
  // The XOF final: pads with the SHAKE domain and squeezes outputBits / 8 bytes.
  const uint8_t* SqueezeXOF();

  int32_t rate;
  int32_t outputBits;
  uint64_t state[25];
  uint8_t block[168];
  int32_t buffered = 0;
  TextString output;
  int32_t keccakPadding = 0;  // 0: SHA-3 pad byte 0x06, otherwise the Keccak pad byte 0x01
  int32_t strengthBits;       // 128 or 256 for SHAKE; carried along by copies only

 protected:
  KeccakHash(int32_t rateBytes, int32_t bits, int32_t strength);

 private:
  void AbsorbBlock(const uint8_t* data);
  void PadAndAbsorb(uint8_t domain);
};

class SHA3_384Hash : public KeccakHash {
 public:
  SHA3_384Hash() : KeccakHash(104, 384, 0) {}
};

class SHA3_256Hash : public KeccakHash {
 public:
  SHA3_256Hash() : KeccakHash(136, 256, 0) {}
};

class SHA3_224Hash : public KeccakHash {
 public:
  SHA3_224Hash() : KeccakHash(144, 224, 0) {}
};

class SHAKEHash : public KeccakHash {
 public:
  SHAKEHash() : KeccakHash(136, 512, 256) {}
  const uint8_t* Final() override { return SqueezeXOF(); }
  // Copies strengthBits, then everything CopyFrom copies.
  virtual int CopyWithStrength(const SHAKEHash& other);

 protected:
  SHAKEHash(int32_t rateBytes, int32_t bits, int32_t strength)
      : KeccakHash(rateBytes, bits, strength) {}
};

class SHAKE256Hash : public SHAKEHash {
 public:
  SHAKE256Hash() : SHAKEHash(136, 512, 256) {}
};

class SHAKE128Hash : public SHAKEHash {
 public:
  SHAKE128Hash() : SHAKEHash(168, 256, 128) {}
};

}  // namespace tavrel
