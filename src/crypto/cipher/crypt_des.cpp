// crypt(3) and the DES one-shots on the DES engine of the block ciphers.
#include "crypto/cipher/crypt_des.h"

#include <cstring>
#include <new>

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/des.h"
#include "platform/once.h"

namespace tavrel {

using namespace cipher_bytes;

namespace {

const char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct CryptTables {
  uint8_t value[256];  // the crypt(3) alphabet's character values; 0 for every other byte
};

const CryptTables& Tables() {
  static CryptTables tables;
  static plat::OnceFlag once;
  plat::CallOnce(once, [] {
    std::memset(tables.value, 0, sizeof tables.value);
    for (int i = 0; i < 64; ++i)
      tables.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    // The DES tables come into being here too, so the first rounds never build them.
    DESContext warm;
    const uint8_t zero[8] = {};
    warm.SetKey(zero, 8, true, 0);
  });
  return tables;
}

// The engine of CryptDESSetKey and CryptDESBlock: one per thread. It lives in plain per-thread
// bytes and is never destroyed: with the DLL's toolchain the destructor of a thread-local object
// can run after the thread's storage was released (a write into freed memory at thread exit).
// Each CryptDESSetKey replaces the whole schedule.
DESContext& ThreadEngine() {
  alignas(DESContext) thread_local unsigned char storage[sizeof(DESContext)];
  thread_local DESContext* engine = nullptr;
  if (!engine) engine = new (storage) DESContext;
  return *engine;
}

void SetKey(DESContext& context, const uint8_t* key) {
  Tables();
  context.SetKey(key, 8, true, 0);
}

uint64_t Encrypt(const DESContext& k, uint64_t x) {
  return k.CryptSalted(x, 0, 1);
}
uint64_t Decrypt(const DESContext& k, uint64_t x) {
  return k.CryptSalted(x, 0, -1);
}

// The three keys of 3DES-EDE for 8, 16 and 24-byte keys.
bool SetTripleKeys(DESContext (&k)[3], const uint8_t* key, int32_t keyLength) {
  if (keyLength != 8 && keyLength != 16 && keyLength != 24) return false;
  SetKey(k[0], key);
  SetKey(k[1], keyLength > 8 ? key + 8 : key);
  SetKey(k[2], keyLength > 16 ? key + 16 : key);
  return true;
}

}  // namespace

int CryptDESSetKey(const uint8_t* key) {
  SetKey(ThreadEngine(), key);
  return 0;
}

int CryptDESBlock(const uint8_t* in, uint8_t* out, int32_t salt, int32_t count) {
  Tables();
  Store64BE(out,
            ThreadEngine().CryptSalted(Load64BE(in), static_cast<uint32_t>(salt) & 0xFFF, count));
  return 0;
}

const char* DESPasswordHash(const char* password, const char* setting) {
  thread_local char result[14];
  const CryptTables& tables = Tables();
  uint8_t key[8];
  const char* p = password ? password : "";
  for (int i = 0; i < 8; ++i) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c) ++p;
    key[i] = static_cast<uint8_t>(c << 1);
  }
  DESContext engine;
  SetKey(engine, key);
  Wipe(key, sizeof key);

  const char* s = setting ? setting : "";
  result[0] = s[0] ? s[0] : '.';
  result[1] = (s[0] && s[1]) ? s[1] : '.';
  const uint32_t salt = tables.value[static_cast<uint8_t>(result[1])] * 64u +
                        tables.value[static_cast<uint8_t>(result[0])];
  uint64_t block = engine.CryptSalted(0, salt, 25);
  // 64 bits and two zero bits as eleven 6-bit characters, most significant first.
  for (int i = 0; i < 11; ++i) {
    const int shift = 60 - 6 * i;  // within the 66-bit value block << 2
    const uint64_t v = shift >= 2 ? (block >> (shift - 2)) : (block << (2 - shift));
    result[2 + i] = kAlphabet[v & 0x3F];
  }
  result[13] = 0;
  block = 0;
  return result;
}

int DESEncryptECB(uint8_t* data, int32_t blocks, const uint8_t* key) {
  DESContext k;
  SetKey(k, key);
  for (int32_t i = 0; i < blocks; ++i, data += 8) Store64BE(data, Encrypt(k, Load64BE(data)));
  return 0;
}

void DESDecryptECB(uint8_t* data, int32_t blocks, const uint8_t* key) {
  DESContext k;
  SetKey(k, key);
  for (int32_t i = 0; i < blocks; ++i, data += 8) Store64BE(data, Decrypt(k, Load64BE(data)));
}

void DESEncryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, const uint8_t* iv) {
  DESContext k;
  SetKey(k, key);
  uint64_t chain = Load64BE(iv);
  for (int32_t i = 0; i < blocks; ++i, data += 8) {
    chain = Encrypt(k, Load64BE(data) ^ chain);
    Store64BE(data, chain);
  }
}

void DESDecryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, const uint8_t* iv) {
  DESContext k;
  SetKey(k, key);
  uint64_t chain = Load64BE(iv);
  for (int32_t i = 0; i < blocks; ++i, data += 8) {
    const uint64_t cipher = Load64BE(data);
    Store64BE(data, Decrypt(k, cipher) ^ chain);
    chain = cipher;
  }
}

int TripleDESEncryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, int32_t keyLength,
                        const uint8_t* iv) {
  DESContext k[3];
  if (!SetTripleKeys(k, key, keyLength)) return kCipherBadKeySize;
  uint64_t chain = Load64BE(iv);
  for (int32_t i = 0; i < blocks; ++i, data += 8) {
    chain = Encrypt(k[2], Decrypt(k[1], Encrypt(k[0], Load64BE(data) ^ chain)));
    Store64BE(data, chain);
  }
  return 0;
}

int TripleDESDecryptCBC(uint8_t* data, int32_t blocks, const uint8_t* key, int32_t keyLength,
                        const uint8_t* iv) {
  DESContext k[3];
  if (!SetTripleKeys(k, key, keyLength)) return kCipherBadKeySize;
  uint64_t chain = Load64BE(iv);
  for (int32_t i = 0; i < blocks; ++i, data += 8) {
    const uint64_t cipher = Load64BE(data);
    Store64BE(data, Decrypt(k[0], Encrypt(k[1], Decrypt(k[2], cipher))) ^ chain);
    chain = cipher;
  }
  return 0;
}

}  // namespace tavrel
