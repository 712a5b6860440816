// CNGCipher: AES, 3DES and AES-GCM through the system's CNG symmetric functions, and AES-XTS
// through CNGXTSContext, with the calling contract, block modes, paddings and options of
// SymmetricCipher. CNG runs without its own padding; the paddings are applied here.
//
// Non-final calls take whole blocks (XTS: whole data units) and write back how many; decrypting
// with padding, they leave the last block to the final call, which unpads it.
//
// Results: 0, 600 (unsupported id, missing functions, no full-block CFB), 601 (key length), 602
// (IV or data length), 604 (no CNG chaining mode), 2001 (AES-GCM outside GCM mode), 2004 (bad
// padding or padding code), 2009 (tag length), 2010 (GCM tag mismatch), 200, or a CNG status
// unchanged.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/cipher_engine.h"
#include "crypto/cng/cng_xts.h"
#include "platform/cng_functions.h"

namespace tavrel {

// Whether CNG can take a cipher request in the provider's default mode.
bool CanCNGServeCipher(int32_t id, int32_t ivLength, int32_t blockMode, const char* options);
// The full-block CFB probe, run once per process (1 supported, -1 not).
int ProbeCNGFullBlockCFB();

class CNGCipher : public CipherEngine {
 public:
  CNGCipher() = default;
  ~CNGCipher() override;
  CNGCipher(const CNGCipher&) = delete;
  CNGCipher& operator=(const CNGCipher&) = delete;

  int Init(int32_t id, const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength,
           int32_t decrypt, int32_t mode, int32_t padding, const char* options) override;
  int Encrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
              int32_t final) override;
  int Decrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
              int32_t final) override;
  int32_t GetBlockBits() const override { return blockBits_; }
  int StartAEAD(const uint8_t* nonce, int32_t nonceLength, int32_t tagLength, const uint8_t* aad,
                int32_t aadLength, int32_t noPadding) override;
  int EncryptAEAD(const uint8_t* data, int32_t offset, int32_t length, ByteString& out,
                  int32_t final) override;
  int DecryptAEAD(const uint8_t* data, int32_t offset, int32_t length, ByteString& out,
                  int32_t final) override;

  int32_t BlockMode() const { return mode_; }
  int32_t FeedbackBytes() const { return feedbackBytes_; }
  const CNGXTSContext& XTS() const { return xts_; }

  // The CNG record of an authenticated message (BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO).
  struct AuthInfo {
    uint32_t cbSize;
    uint32_t dwInfoVersion;
    uint8_t* pbNonce;
    uint32_t cbNonce;
    uint8_t* pbAuthData;
    uint32_t cbAuthData;
    uint8_t* pbTag;
    uint32_t cbTag;
    uint8_t* pbMacContext;
    uint32_t cbMacContext;
    uint32_t cbAAD;
    uint64_t cbData;
    uint32_t dwFlags;
  };

 private:
  void ReleaseHandles();
  int Crypt(const uint8_t* in, int32_t& length, ByteString& out, bool final);
  int CryptWhole(const uint8_t* in, int32_t length, uint8_t* out);
  int CryptCTR(const uint8_t* in, int32_t length, uint8_t* out);
  int CryptXTS(const uint8_t* in, int32_t& length, ByteString& out, bool final);
  int CryptGCM(const uint8_t* in, int32_t length, ByteString& out, bool final);

  int32_t mode_ = 1;
  int32_t padding_ = 1;
  int32_t feedbackBits_ = 128;
  int32_t feedbackBytes_ = 16;
  int32_t blockBits_ = 128;
  bool decrypt_ = false;
  plat::BcryptHandle algorithm_ = nullptr;
  plat::BcryptHandle key_ = nullptr;
  uint8_t* keyObject_ = nullptr;
  uint8_t* ivPointer_ = nullptr;
  uint32_t ivLength_ = 0;
  uint8_t iv_[16] = {};
  uint8_t inlineKeyObject_[1024] = {};
  uint8_t keystream_[16] = {};
  int32_t keystreamPosition_ = 16;
  TextString aad_;
  int32_t tagLength_ = 12;
  uint8_t tag_[16] = {};
  uint8_t chainIV_[16] = {};
  uint8_t macContext_[16] = {};
  AuthInfo info_ = {};
  CNGXTSContext xts_;
  bool useXTS_ = false;
  int refusal_ = 0;  // the code every process call returns (AES-GCM outside GCM mode)
};

}  // namespace tavrel
