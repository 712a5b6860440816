// AES-NI block operations over a schedule of round keys in byte order (x86 only). The caller
// checks the processor first; elsewhere Available() is false and nothing here runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel::aes_ni {

// The processor has AES-NI and SSE4.1, and the portable code is not forced.
bool Available();
// The encrypting schedule of a 16, 24 or 32-byte key: 4 * (length / 4 + 7) words in byte order.
void ExpandKey(const uint8_t* key, int32_t length, uint8_t* roundKeys);
// The equivalent-inverse-cipher schedule from the encrypting one (both rounds + 1 keys).
void InverseRoundKeys(const uint8_t* roundKeys, int rounds, uint8_t* inverse);
void EncryptBlocks(const uint8_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out,
                   size_t count);
// roundKeys: the equivalent-inverse-cipher schedule (InvMixColumns on the inner keys).
void DecryptBlocks(const uint8_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out,
                   size_t count);
// CBC encryption of count blocks with the chaining value iv (updated to the last block).
void EncryptCbc(const uint8_t* roundKeys, int rounds, uint8_t* iv, const uint8_t* in, uint8_t* out,
                size_t count);

// CTR: out = in XOR E(counter + i) for count blocks; the 16-byte big-endian counter advances.
void CtrXor(const uint8_t* roundKeys, int rounds, uint8_t* counter, const uint8_t* in, uint8_t* out,
            size_t count);

// The same with only the last four bytes counting, big-endian and wrapping within them (GCM).
void CtrXor32(const uint8_t* roundKeys, int rounds, uint8_t* counter, const uint8_t* in,
              uint8_t* out, size_t count);

}  // namespace tavrel::aes_ni
