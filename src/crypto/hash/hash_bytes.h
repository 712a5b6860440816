// Word loads, stores and rotations of the hash compression functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrel::hashbytes {

inline uint32_t Rotl32(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}
inline uint32_t Rotr32(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}
inline uint64_t Rotl64(uint64_t x, int n) {
  return (x << n) | (x >> (64 - n));
}
inline uint64_t Rotr64(uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline uint32_t FromLE32(uint32_t v) {
  return __builtin_bswap32(v);
}
inline uint64_t FromLE64(uint64_t v) {
  return __builtin_bswap64(v);
}
inline uint32_t FromBE32(uint32_t v) {
  return v;
}
inline uint64_t FromBE64(uint64_t v) {
  return v;
}
#else
inline uint32_t FromLE32(uint32_t v) {
  return v;
}
inline uint64_t FromLE64(uint64_t v) {
  return v;
}
inline uint32_t FromBE32(uint32_t v) {
  return __builtin_bswap32(v);
}
inline uint64_t FromBE64(uint64_t v) {
  return __builtin_bswap64(v);
}
#endif

inline uint32_t LoadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return FromLE32(v);
}
inline uint32_t LoadBE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return FromBE32(v);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return FromLE64(v);
}
inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return FromBE64(v);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  v = FromLE32(v);
  std::memcpy(p, &v, 4);
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
  v = FromBE32(v);
  std::memcpy(p, &v, 4);
}
inline void StoreLE64(uint8_t* p, uint64_t v) {
  v = FromLE64(v);
  std::memcpy(p, &v, 8);
}
inline void StoreBE64(uint8_t* p, uint64_t v) {
  v = FromBE64(v);
  std::memcpy(p, &v, 8);
}

// Clears memory that held message or key material, in a way the optimiser keeps: a plain memset
// (wide stores), then a barrier that tells the compiler the bytes are read.
inline void Wipe(void* block, std::size_t size) {
  std::memset(block, 0, size);
  __asm__ __volatile__("" : : "r"(block) : "memory");
}

}  // namespace tavrel::hashbytes
