/*
 * Expands a key into 64 words of 16 bits and runs 8-byte blocks through them. Encryption spends
 * the words in ascending order over sixteen mixing passes, with a mashing pass after the fifth and
 * the eleventh; decryption undoes the same steps backwards from word 63. Both directions share one
 * schedule, so one successful SetKey serves both.
 */
#include "crypto/cipher/rc2.h"

#include "crypto/cipher/cipher_bytes.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/cipher_tables.h"

namespace tavrel {

using cipher_bytes::Wipe;
using cipher_tables::kRc2PiTable;

namespace {

constexpr int kShift[4] = {1, 2, 3, 5};

uint16_t Rol16(uint16_t v, int n) { return static_cast<uint16_t>((v << n) | (v >> (16 - n))); }
uint16_t Ror16(uint16_t v, int n) { return static_cast<uint16_t>((v >> n) | (v << (16 - n))); }

}  // namespace

RC2Context::~RC2Context() { Wipe(k_, sizeof k_); }

// A rejected length returns before k_ is touched, so an earlier key stays in force. An
// effectiveBits outside 1 to 1024 falls back to 8 * length.
int RC2Context::SetKey(const uint8_t* key, int32_t length, int32_t effectiveBits) {
  if (length < 1) return 1;
  if (length > 128) return kCipherBadKeySize;
  int t1 = effectiveBits > 0 && effectiveBits <= 1024 ? effectiveBits : 8 * length;
  uint8_t l[128];
  for (int i = 0; i < length; ++i) l[i] = key[i];
  for (int i = length; i < 128; ++i) l[i] = kRc2PiTable[(l[i - 1] + l[i - length]) & 0xFF];
  int t8 = (t1 + 7) / 8;
  // 63 effective bits give t8 = 8 and tm = 0x7F, so l[120] loses its top bit before the lookup,
  // and the loop below rebuilds l[119] down to l[0] from the last 8 bytes alone. At 1024 bits that
  // loop does not run.
  uint8_t tm = static_cast<uint8_t>(0xFF >> (8 * t8 - t1));
  l[128 - t8] = kRc2PiTable[l[128 - t8] & tm];
  for (int i = 127 - t8; i >= 0; --i) l[i] = kRc2PiTable[l[i + 1] ^ l[i + t8]];
  for (int i = 0; i < 64; ++i) k_[i] = static_cast<uint16_t>(l[2 * i] | (l[2 * i + 1] << 8));
  Wipe(l, sizeof l);
  hasKey_ = true;
  return 0;
}

int RC2Context::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint16_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  int j = 0;
  auto mix = [&] {
    for (int i = 0; i < 4; ++i) {
      uint16_t a = r[(i + 3) & 3], b = r[(i + 2) & 3], c = r[(i + 1) & 3];
      r[i] = static_cast<uint16_t>(r[i] + k_[j++] + (a & b) + (~a & c));
      r[i] = Rol16(r[i], kShift[i]);
    }
  };
  auto mash = [&] {
    for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(r[i] + k_[r[(i + 3) & 3] & 63]);
  };
  for (int n = 0; n < 5; ++n) mix();
  mash();
  for (int n = 0; n < 6; ++n) mix();
  mash();
  for (int n = 0; n < 5; ++n) mix();
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<uint8_t>(r[i]);
    out[2 * i + 1] = static_cast<uint8_t>(r[i] >> 8);
  }
  return 0;
}

int RC2Context::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!hasKey_) return kCipherNoContext;
  uint16_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  int j = 63;
  auto unmix = [&] {
    // Runs from 3 down to 0 so that the neighbours hold the values they had when r[i] was mixed;
    // the rotation came last there, so it is undone first.
    for (int i = 3; i >= 0; --i) {
      r[i] = Ror16(r[i], kShift[i]);
      uint16_t a = r[(i + 3) & 3], b = r[(i + 2) & 3], c = r[(i + 1) & 3];
      r[i] = static_cast<uint16_t>(r[i] - k_[j--] - (a & b) - (~a & c));
    }
  };
  auto unmash = [&] {
    for (int i = 3; i >= 0; --i) r[i] = static_cast<uint16_t>(r[i] - k_[r[(i + 3) & 3] & 63]);
  };
  for (int n = 0; n < 5; ++n) unmix();
  unmash();
  for (int n = 0; n < 6; ++n) unmix();
  unmash();
  for (int n = 0; n < 5; ++n) unmix();
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<uint8_t>(r[i]);
    out[2 * i + 1] = static_cast<uint8_t>(r[i] >> 8);
  }
  return 0;
}

}  // namespace tavrel
