// SymmetricCipher: the library's own CipherEngine. One object encrypts or decrypts one message
// stream with one of eighteen algorithms, a block mode, a padding, key, IV and, for the AEAD
// ciphers, nonce, associated data and tag.
//
// Algorithm ids (not the provider's from 12 on): 0 AES, 1 DES, 2 3DES, 3 CAST-128, 4 Blowfish,
// 5 Twofish, 6 IDEA, 7 RC4, 8 RC2, 9 TEA, 10 XTEA, 11 XXTEA, 12 AES-GCM, 13 Rijndael, 14 ChaCha20,
// 15 ChaCha20-Poly1305, 16 Salsa20, 17 AES-OCB. Results: the codes of
// crypto/cipher/cipher_result.h.
//
// Option text of Init: "Name=value" items separated by ",", names in any case: AESXTSInitialTweak,
// AESXTSDataUnitLength, ChaChaInitialCounter, ChaCha20Algorithm, Salsa20Algorithm, SalsaRounds,
// TeaRounds, XTEAAlgorithm, BlockSize, FeedbackSize (UseAESASM and unknown names are ignored).
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/block_modes.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cast128.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/chacha20_poly1305.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/gcm.h"
#include "crypto/cipher/idea.h"
#include "crypto/cipher/ocb.h"
#include "crypto/cipher/rc2.h"
#include "crypto/cipher/rc4.h"
#include "crypto/cipher/rijndael.h"
#include "crypto/cipher/salsa20.h"
#include "crypto/cipher/tea.h"
#include "crypto/cipher/twofish.h"
#include "crypto/cipher/xts.h"
#include "crypto/cipher_engine.h"

namespace tavrel {

enum SymmetricAlgorithm : int32_t {
  kSymAES = 0,
  kSymDES,
  kSym3DES,
  kSymCAST128,
  kSymBlowfish,
  kSymTwofish,
  kSymIDEA,
  kSymRC4,
  kSymRC2,
  kSymTEA,
  kSymXTEA,
  kSymXXTEA,
  kSymAESGCM,
  kSymRijndael,
  kSymChaCha20,
  kSymChaCha20Poly1305,
  kSymSalsa20,
  kSymAESOCB,
  kSymAlgorithmCount
};

// 0 or 2005 for a key of that many bits; 0 or 2006 for a block (or IV) of that many bits.
int ValidateKeySize(int32_t algorithm, int32_t bits);
int ValidateBlockSize(int32_t algorithm, int32_t bits);
// AEAD tag lengths by block mode: GCM (6) 96 to 128 bits, OCB (9) 8 to 128 bits, both in steps
// of 8; any other mode only 0 (2009 otherwise).
int ValidateTagBits(int32_t mode, int32_t bits);

class SymmetricCipher : public CipherEngine {
 public:
  SymmetricCipher();
  ~SymmetricCipher() override;
  SymmetricCipher(const SymmetricCipher&) = delete;
  SymmetricCipher& operator=(const SymmetricCipher&) = delete;

  int Init(int32_t algorithm, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
           int32_t ivLength, int32_t decrypt, int32_t mode, int32_t padding,
           const char* options) override;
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

  // Stores the id and its default sizes, mode and padding; 2001 for an id of 18 or more.
  int SetDefaults(int32_t algorithm);
  int SetKeySize(int32_t bits);
  int SetKey(const uint8_t* key, int32_t length);
  // Stores nothing in ECB mode; checks the length against the admissible block sizes except
  // for GCM and the AEAD ids.
  int SetIV(const uint8_t* iv, int32_t length);
  int SetBlockSize(int32_t bits);
  int SetTagBits(int32_t bits);
  // The XTS data-unit number of the next block.
  int SetXTSTweak(uint64_t unit) { return xts_.SetTweak(unit); }
  int GetTag(const uint8_t** tag, int32_t* length) const;
  int InitEncrypt(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength);
  int InitDecrypt(const uint8_t* key, int32_t keyLength, const uint8_t* iv, int32_t ivLength);
  int SetupEncryptKey(int32_t noPadding);
  int SetupDecryptKey(int32_t noPadding);
  // length is written back as the number of bytes consumed.
  int Update(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out);
  int Final(const uint8_t* data, int32_t offset, int32_t length, ByteString& out);

  int32_t Algorithm() const { return algorithm_; }
  int32_t KeyBits() const { return keyBits_; }
  int32_t BlockMode() const { return mode_; }
  int32_t Padding() const { return padding_; }
  int32_t FeedbackBits() const { return feedbackBits_; }
  int32_t TagBits() const { return tagBits_; }
  bool IsEncrypting() const { return encrypting_; }
  bool IsStream() const { return stream_; }
  int TeaCycles() const { return teaCycles_; }
  int XteaCycles() const { return xteaCycles_; }
  int SalsaRounds() const { return salsaRounds_; }
  uint64_t ChaChaInitialCounter() const { return chachaCounter_; }
  int32_t XTSDataUnitLength() const { return xts_.DataUnitLength(); }
  uint64_t XTSUnit() const { return xts_.Unit(); }

 private:
  int ParseOptions(const char* options, int64_t& xtsTweak, int32_t& xtsUnitLength);
  int SetupKey(bool encrypting, int32_t noPadding);
  BlockCipher* CurrentBlockCipher();
  BlockModeSettings Settings() const;
  int32_t EffectiveTagBytes() const;
  int CryptStream(const uint8_t* data, int32_t length, ByteString& out);
  int RunStream(const uint8_t* data, int32_t& length, ByteString& out, bool final);
  int UpdateXTS(const uint8_t* in, int32_t length, ByteString& out);
  int FinalXTS(const uint8_t* in, int32_t length, ByteString& out);

  int32_t algorithm_ = 0;
  int32_t keyBits_ = 256;
  int32_t blockBits_ = 128;
  int32_t mode_ = kModeCBC;
  int32_t padding_ = kPaddingNone;
  int32_t feedbackBits_ = 128;
  bool encrypting_ = true;
  bool stream_ = false;
  ByteString iv_;
  ByteString key_;
  ByteString tag_;
  ByteString aad_;
  int32_t tagBits_ = 0;

  int teaCycles_ = kTeaDefaultCycles;
  int xteaCycles_ = kTeaDefaultCycles;
  int xteaVariant_ = 0;
  uint64_t chachaCounter_ = 0;
  int chachaVariant_ = 0;
  int salsaVariant_ = kXSalsa20Variant;
  int salsaRounds_ = 20;

  BlockModeState modes_;
  AESContext aes_;
  DESContext des_;
  TripleDESContext tdes_;
  CAST128Context cast_;
  BlowfishContext blowfish_;
  TwofishContext twofish_;
  IDEAContext idea_;
  RC4Context rc4_;
  RC2Context rc2_;
  TEAContext tea_;
  XTEAContext xtea_;
  XXTEAContext xxtea_;
  GCMContext gcm_;
  RijndaelContext rijndael_;
  ChaCha20Context chacha_;
  ChaCha20Poly1305Context chachaPoly_;
  Salsa20Context salsa_;
  XTSContext xts_;
  ByteString xtsHold_;  // the last whole block of the non-final calls, for stealing
  OCBContext ocb_;
};

}  // namespace tavrel
