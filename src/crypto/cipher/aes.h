// AES (FIPS 197): the key schedules and the block operations, with AES-NI where the processor
// has it and the table-driven form everywhere else. Both give the same results.
#pragma once

#include <cstdint>

#include "crypto/cipher/block_cipher.h"

namespace tavrel {

class AESContext : public BlockCipher {
 public:
  AESContext() = default;
  ~AESContext() override;
  AESContext(const AESContext&) = default;
  AESContext& operator=(const AESContext&) = default;

  // Builds the schedule for a 16, 24 or 32-byte key (2005 for other lengths). The decrypting
  // schedule is built only when it will be used (decrypting in a mode other than CFB, OFB, CTR).
  int SetKey(const uint8_t* key, int32_t length, bool encrypting, int mode);
  int SetEncryptKey(const uint8_t* key, int32_t length) { return SetKey(key, length, true, 0); }
  // Both schedules, for users that run the two directions (OCB, XTS).
  int SetBothKeys(const uint8_t* key, int32_t length);

  int BlockBytes() const override { return 16; }
  int EncryptBlock(const uint8_t* in, uint8_t* out) override;
  int DecryptBlock(const uint8_t* in, uint8_t* out) override;
  int EncryptBlocks(const uint8_t* in, uint8_t* out, size_t count) override;
  int DecryptBlocks(const uint8_t* in, uint8_t* out, size_t count) override;
  int EncryptCbc(uint8_t* iv, const uint8_t* in, uint8_t* out, size_t count) override;
  int CtrXor(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count) override;
  // CTR with a 32-bit counter in the last four bytes of the block, wrapping within them (GCM).
  int CtrXor32(uint8_t* counter, const uint8_t* in, uint8_t* out, size_t count);

  int Rounds() const { return rounds_; }
  bool HasKey() const { return hasEncrypt_; }
  bool UsesHardware() const { return hardware_; }
  // Round keys as bytes in the order the hardware instructions take them.
  const uint8_t* EncryptRoundKeyBytes() const { return encBytes_; }

 private:
  void ExpandKey(const uint8_t* key, int32_t length);
  void BuildDecryptSchedule();

  uint32_t enc_[60] = {};
  uint32_t dec_[60] = {};
  uint8_t encBytes_[240] = {};  // loaded unaligned: heap blocks may be 8-byte aligned
  uint8_t decBytes_[240] = {};
  int rounds_ = 14;
  bool hasEncrypt_ = false;
  bool hasDecrypt_ = false;
  bool hardware_ = false;
};

// The table-driven primitives over a schedule of 4 * (rounds + 1) words, shared with Rijndael's
// 16-byte block form.
namespace aes_portable {
void EncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out);
void DecryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out);
uint8_t SBox(uint8_t x);
uint8_t InvSBox(uint8_t x);
// The S-box of each byte of w by arithmetic in GF(2^8), without a table: the key schedule's
// SubWord, so that no key byte chooses a memory address or a branch.
uint32_t SubWordFixedTime(uint32_t w);
// InvMixColumns of one big-endian column word (for decrypting schedules).
uint32_t InvMixColumn(uint32_t w);
}  // namespace aes_portable

}  // namespace tavrel
