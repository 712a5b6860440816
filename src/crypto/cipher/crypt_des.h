// The traditional DES-based crypt(3) password hash and the one-call DES and 3DES routines over
// whole 8-byte blocks. The DES tables are built once for the process; every call works on key
// schedules of its own, and the engine schedule that CryptDESSetKey sets and CryptDESBlock uses,
// like the result of DESPasswordHash, belongs to the calling thread, so concurrent callers give
// the results of one thread.
#pragma once

#include <cstdint>

namespace tavrel {

// The 13-character hash of password (up to its first 8 characters) with the 2-character salt at
// the start of setting; valid until this thread's next call.
const char* DESPasswordHash(const char* password, const char* setting);

// The 8-byte key of this thread's engine (parity bits ignored, weak keys accepted). 0.
int CryptDESSetKey(const uint8_t* key);
// DES with the crypt(3) salt rule (12 bits) over |count| iterations on this thread's engine key;
// out may be in. A negative count decrypts. 0.
int CryptDESBlock(const uint8_t* in, uint8_t* out, int32_t salt, int32_t count);

// In place over blocks of 8 bytes (a count of 0 or less does nothing); the key is 8 bytes.
int DESEncryptECB(uint8_t* data, int32_t blocks, const uint8_t* key);
void DESDecryptECB(uint8_t* data, int32_t blocks, const uint8_t* key);
void DESEncryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, const uint8_t* iv);
void DESDecryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, const uint8_t* iv);
// 3DES-EDE in CBC with K1 K2 K3 (24-byte key), K1 K2 K1 (16) or K1 K1 K1 (8); 2005 and nothing
// done for another key length.
int TripleDESEncryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, int32_t keyLength,
                        const uint8_t* iv);
int TripleDESDecryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, int32_t keyLength,
                        const uint8_t* iv);

}  // namespace tavrel
