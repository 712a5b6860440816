// SymmetricCipher: defaults, size rules, key schedules and the process calls.
#include "crypto/symmetric_cipher.h"

#include "core/text/text_utils.h"
#include "crypto/cipher/aead_crypt.h"
#include "crypto/cipher/block_padding.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher_options.h"
#include "platform/text.h"

namespace tavrel {

namespace {

// Drives a set of cipher contexts through one object: the algorithm id picks the defaults, the
// size checks, the context that gets the key and the route the data takes. Key, IV, associated
// data and cipher parameters are first stored in members and reach the chosen context in SetupKey,
// so they have to be set before it runs. Data then follows one of three routes: AES in XTS mode
// goes through a held-back block, the other block algorithms go through the shared mode state, and
// stream and AEAD algorithms go through RunStream. Results are 0 for success or a cipher code, and
// output is appended to the caller's string.
constexpr int kUnchanged = -1;

// One row of starting values. The stream flag later decides whether Update and Final use the
// block-mode state or RunStream, and kUnchanged in mode or padding leaves the object's present
// value in place.
struct Defaults {
  int32_t keyBits, blockBits, mode, padding;
  bool stream;
};

// Indexed directly by algorithm id, so the rows must stay in the order of SymmetricAlgorithm. A
// row left out would still compile: the later ones would shift and the last id would get zeros.
constexpr Defaults kDefaults[kSymAlgorithmCount] = {
    {256, 128, kModeCBC, kPaddingNone, false},   // AES
    {64, 64, kModeCBC, kPaddingNone, false},     // DES
    {128, 64, kModeCBC, kPaddingNone, false},    // 3DES
    {128, 64, kModeCBC, kPaddingNone, false},    // CAST-128
    {128, 64, kModeCBC, kPaddingNone, false},    // Blowfish
    {256, 128, kModeCBC, kPaddingNone, false},   // Twofish
    {128, 64, kModeCBC, kPaddingNone, false},    // IDEA
    {128, 64, kUnchanged, kUnchanged, true},     // RC4
    {64, 64, kModeCBC, kPaddingNone, false},     // RC2
    {128, 64, kModeCBC, kPaddingNone, false},    // TEA
    {128, 64, kModeCBC, kPaddingNone, false},    // XTEA
    {128, 64, kModeCBC, kPaddingNone, false},    // XXTEA
    {256, 128, kModeGCM, kPaddingNone, true},    // AES-GCM
    {256, 128, kModeCBC, kPaddingNone, false},   // Rijndael
    {256, 512, kUnchanged, kUnchanged, true},    // ChaCha20
    {256, 128, kUnchanged, kPaddingNone, true},  // ChaCha20-Poly1305
    {256, 512, kUnchanged, kPaddingNone, true},  // Salsa20
    {256, 128, kUnchanged, kPaddingNone, true},  // AES-OCB
};

// Steps are counted from low, not from zero. With 128, 256 and 64, a value of 192 passes because
// 64 % 64 is 0, while 200 fails because 72 % 64 is 8.
bool InSteps(int32_t bits, int32_t low, int32_t high, int32_t step) {
  return bits >= low && bits <= high && (bits - low) % step == 0;
}

// Lengthens out by n bytes and returns the start of the new part, so earlier output stays in
// front. On failure it returns null with rc set. A caller whose cipher fails afterwards has to
// shrink out again itself.
uint8_t* GrowBy(ByteString& out, int32_t n, int& rc) {
  const int32_t old = out.Length();
  rc = out.SetLength(old + n);
  return rc ? nullptr : out.Bytes() + old;
}

}  // namespace

// Sizes are those of a single cipher key; SetKey halves the doubled XTS key before asking. Ids
// outside the list are refused, which also stops a key for an id that SetDefaults rejected.
int ValidateKeySize(int32_t algorithm, int32_t bits) {
  bool ok = false;
  switch (algorithm) {
    case kSymAES:
    case kSymAESGCM:
    case kSymRijndael:
    case kSymAESOCB:
      ok = InSteps(bits, 128, 256, 64);
      break;
    case kSymDES:
      ok = bits == 64;
      break;
    case kSym3DES:
      // 128 bits is the two-key form and 192 bits the three-key form, parity bits counted in both.
      ok = bits == 128 || bits == 192;
      break;
    case kSymCAST128:
      ok = InSteps(bits, 40, 128, 8);
      break;
    case kSymBlowfish:
      // A step of 1 admits each bit count in the range, although SetKey asks only about multiples
      // of 8.
      ok = InSteps(bits, 32, 448, 1);
      break;
    case kSymTwofish:
      ok = InSteps(bits, 128, 256, 8);
      break;
    case kSymIDEA:
    case kSymTEA:
    case kSymXTEA:
    case kSymXXTEA:
      ok = bits == 128;
      break;
    case kSymRC4:
      ok = InSteps(bits, 8, 2048, 8);
      break;
    case kSymRC2:
      ok = InSteps(bits, 8, 128, 8);
      break;
    case kSymChaCha20:
    case kSymChaCha20Poly1305:
      ok = bits == 256;
      break;
    case kSymSalsa20:
      ok = bits == 128 || bits == 256;
      break;
    default:
      ok = false;
  }
  return ok ? 0 : kCipherBadKeySize;
}

// Serves two callers: SetBlockSize for the block itself and SetIV for the IV length in bits. A
// case added here therefore changes which IVs are accepted too.
int ValidateBlockSize(int32_t algorithm, int32_t bits) {
  bool ok = false;
  switch (algorithm) {
    case kSymAES:
    case kSymTwofish:
      ok = bits == 128;
      break;
    case kSymDES:
    case kSym3DES:
    case kSymCAST128:
    case kSymBlowfish:
    case kSymIDEA:
    case kSymRC2:
    case kSymTEA:
    case kSymXTEA:
      ok = bits == 64;
      break;
    case kSymXXTEA:
      // XXTEA works on 32-bit words and needs at least two of them: 64 and 96 bits pass, 80 fails
      // because 16 % 32 is not 0. There is no upper limit here.
      ok = bits >= 64 && (bits - 64) % 32 == 0;
      break;
    case kSymRijndael:
      ok = bits == 128 || bits == 192 || bits == 256;
      break;
    case kSymRC4:
    case kSymChaCha20:
    case kSymSalsa20:
      // These ciphers have no block to match, so SetIV lets an IV of any length through to their
      // own key setup.
      ok = true;
      break;
    case kSymAESGCM:
    case kSymChaCha20Poly1305:
    case kSymAESOCB:
      ok = bits == 0;
      break;
    default:
      ok = false;
  }
  return ok ? 0 : kCipherBadBlockSize;
}

int ValidateTagBits(int32_t mode, int32_t bits) {
  bool ok = false;
  if (mode == kModeGCM) {
    ok = InSteps(bits, 96, 128, 8);
  } else if (mode == kModeOCB) {
    ok = InSteps(bits, 8, 128, 8);
  } else {
    ok = bits == 0;
  }
  return ok ? 0 : kCipherBadTagLength;
}

SymmetricCipher::SymmetricCipher() {
  SetDefaults(kSymAES);
}

SymmetricCipher::~SymmetricCipher() = default;  // every ByteString clears itself

// The id is stored and stream_ cleared before the range check. After a refused id the object thus
// holds that id, and later key, setup and processing calls answer with an error instead of running
// the previous algorithm. Key, IV and associated data are not touched.
int SymmetricCipher::SetDefaults(int32_t algorithm) {
  stream_ = false;
  algorithm_ = algorithm;
  if (algorithm < 0 || algorithm >= kSymAlgorithmCount) return kCipherUnknownAlgorithm;
  const Defaults& d = kDefaults[algorithm];
  keyBits_ = d.keyBits;
  blockBits_ = d.blockBits;
  // Feedback starts at the full block width, so CFB moves a whole block at a time unless
  // FeedbackSize says otherwise.
  feedbackBits_ = d.blockBits;
  if (d.mode != kUnchanged) {
    mode_ = d.mode;
  } else if (mode_ == kModeGCM || mode_ == kModeXTS) {
    // Those two belong to AES-GCM and AES alone: an object that served them before starts
    // the stream algorithms from the constructor's mode, not with a mode they refuse.
    mode_ = kModeCBC;
  }
  if (d.padding != kUnchanged) padding_ = d.padding;
  stream_ = d.stream;
  // 96 bits gives the 12-byte tag that EffectiveTagBytes also falls back to when the stored size
  // is 0.
  if (algorithm == kSymAESGCM || algorithm == kSymAESOCB) tagBits_ = 96;
  return 0;
}

int SymmetricCipher::SetKeySize(int32_t bits) {
  if (int rc = ValidateKeySize(algorithm_, bits)) return rc;
  keyBits_ = bits;
  return 0;
}

// The mode has to be set before the key, because the accepted length depends on whether AES runs
// in XTS mode. The key is only stored; a context sees it at the next SetupKey.
int SymmetricCipher::SetKey(const uint8_t* key, int32_t length) {
  // The upper bound keeps 8 * length within int32_t: 0x0FFFFFFF * 8 is 2147483640, just under the
  // maximum.
  if (length < 0 || length > 0x0FFFFFFF) return kCipherBadKeySize;
  // XTS takes two AES keys, so AES-256-XTS has a 64-byte key.
  const bool xts = algorithm_ == kSymAES && mode_ == kModeXTS;
  // For XTS each half counts as one key: 64 bytes give 4 * 64 = 256 bits and pass. A plain AES key
  // of 32 bytes gives 8 * 32 = 256.
  if (int rc = ValidateKeySize(algorithm_, xts ? 4 * length : 8 * length)) return rc;
  return key_.Assign(key, length);
}

int SymmetricCipher::SetIV(const uint8_t* iv, int32_t length) {
  if (mode_ == kModeECB) return 0;
  const bool unchecked = mode_ == kModeGCM || algorithm_ == kSymAESGCM ||
                         algorithm_ == kSymChaCha20Poly1305 || algorithm_ == kSymAESOCB;
  if (!unchecked) {
    if (length < 0 || length > 0x0FFFFFFF) return kCipherBadBlockSize;
    // The IV has to be as long as an admissible block: for AES in CBC mode 16 bytes give 128 bits
    // and pass, 12 bytes give 96 and are refused.
    if (int rc = ValidateBlockSize(algorithm_, 8 * length)) return rc;
  }
  return iv_.Assign(iv, length);
}

int SymmetricCipher::SetBlockSize(int32_t bits) {
  if (int rc = ValidateBlockSize(algorithm_, bits)) return rc;
  blockBits_ = bits;
  return 0;
}

// For AES-GCM a size of 0 skips the range check, since it stands for the default that
// EffectiveTagBytes supplies.
int SymmetricCipher::SetTagBits(int32_t bits) {
  if (algorithm_ == kSymAESGCM && bits != 0) {
    if (int rc = ValidateTagBits(mode_, bits)) return rc;
  }
  tagBits_ = bits;
  return 0;
}

// Hands out a pointer into tag_ without copying, so it must be used before the next setup clears
// the tag. Either output may be null when the caller doesn't want it.
int SymmetricCipher::GetTag(const uint8_t** tag, int32_t* length) const {
  if (tag) *tag = tag_.Bytes();
  if (length) *length = tag_.Length();
  return 0;
}

// Most values go into members that SetupKey or Settings reads later. The two XTS values go back to
// Init instead, because they belong in the XTS context, which is not keyed until SetupKey has run.
int SymmetricCipher::ParseOptions(const char* options, int64_t& xtsTweak, int32_t& xtsUnitLength) {
  return ForEachCipherOption(options, [&](const char* name, const char* value) -> int {
    auto is = [name](const char* known) { return plat::lstrcmpiA(name, known) == 0; };
    if (is("AESXTSInitialTweak")) {
      xtsTweak = StrToInt64(value);
    } else if (is("AESXTSDataUnitLength")) {
      xtsUnitLength = StrToInt(value);
    } else if (is("ChaChaInitialCounter")) {
      chachaCounter_ = static_cast<uint64_t>(StrToInt64(value));
    } else if (is("ChaCha20Algorithm")) {
      chachaVariant_ = StrToInt(value);
    } else if (is("Salsa20Algorithm")) {
      // Exactly 1 selects XSalsa20 and any other number selects Salsa20. Without this option the
      // member keeps its value, which starts as XSalsa20.
      salsaVariant_ = StrToInt(value) == 1 ? kXSalsa20Variant : kSalsa20Variant;
    } else if (is("SalsaRounds")) {
      const int32_t rounds = StrToInt(value);
      if (rounds != 8 && rounds != 12 && rounds != 20) return kCipherBadRounds;
      salsaRounds_ = rounds;
    } else if (is("TeaRounds")) {
      teaCycles_ = xteaCycles_ = StrToInt(value);
    } else if (is("XTEAAlgorithm")) {
      xteaVariant_ = StrToInt(value);
    } else if (is("BlockSize")) {
      // Passes through ValidateBlockSize, so it offers a real choice just for Rijndael and XXTEA
      // among the block ciphers; AES, for instance, accepts nothing but 128.
      if (int rc = SetBlockSize(StrToInt(value))) return rc;
    } else if (is("FeedbackSize")) {
      feedbackBits_ = StrToInt(value);
    }
    return 0;
  });
}

// The order matters: defaults come first so that the arguments can override them, the mode
// precedes the key because of the XTS key length, and the options precede the padding check and
// key setup that depend on them. The first error ends the call, with the values stored up to then
// left in place.
int SymmetricCipher::Init(int32_t algorithm, const uint8_t* key, int32_t keyLength,
                          const uint8_t* iv, int32_t ivLength, int32_t decrypt, int32_t mode,
                          int32_t padding, const char* options) {
  encrypting_ = decrypt == 0;
  if (int rc = SetDefaults(algorithm)) return rc;
  // Zero or a negative number keeps the mode and padding that SetDefaults chose.
  if (mode > 0) mode_ = mode;
  if (padding > 0) padding_ = padding;
  if (int rc = CheckPaddingCode(padding_)) return rc;
  if (int rc = SetKey(key, keyLength)) return rc;
  if (iv && ivLength >= 1) {
    if (int rc = SetIV(iv, ivLength)) return rc;
  }
  int64_t xtsTweak = 0;
  int32_t xtsUnitLength = 0;
  if (int rc = ParseOptions(options, xtsTweak, xtsUnitLength)) return rc;
  if (!stream_) {
    // Runs after the options because BlockSize may have changed the block that the padding has to
    // fit. Stream algorithms have no block to fill and skip it.
    if (int rc = CheckPaddingForBlock(padding_, blockBits_ / 8)) return rc;
  }
  if (int rc = encrypting_ ? SetupEncryptKey(0) : SetupDecryptKey(0)) return rc;
  // Applied after SetupKey, which initialises the XTS context; a tweak or unit length of 0 or less
  // leaves that context's own value.
  if (xtsTweak > 0) {
    if (int rc = SetXTSTweak(static_cast<uint64_t>(xtsTweak))) return rc;
  }
  if (xtsUnitLength > 0) xts_.SetDataUnitLength(xtsUnitLength);
  return 0;
}

// Rekeys with the algorithm, mode and padding already chosen. Unlike Init, it always passes the IV
// to SetIV, so AES in CBC mode can't be started without one; ECB ignores it.
int SymmetricCipher::InitEncrypt(const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                                 int32_t ivLength) {
  if (int rc = SetKey(key, keyLength)) return rc;
  if (int rc = SetIV(iv, ivLength)) return rc;
  return SetupEncryptKey(0);
}

int SymmetricCipher::InitDecrypt(const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                                 int32_t ivLength) {
  if (int rc = SetKey(key, keyLength)) return rc;
  if (int rc = SetIV(iv, ivLength)) return rc;
  return SetupDecryptKey(0);
}

int SymmetricCipher::SetupEncryptKey(int32_t noPadding) {
  return SetupKey(true, noPadding);
}
int SymmetricCipher::SetupDecryptKey(int32_t noPadding) {
  return SetupKey(false, noPadding);
}

// Gives the tag length in bytes: 128 bits become 16, and 0 becomes 12 for AES-GCM and AES-OCB.
// DecryptAEAD cuts this many bytes off the end of its input, so both directions must run with the
// same setting.
int32_t SymmetricCipher::EffectiveTagBytes() const {
  if (tagBits_ == 0 && (algorithm_ == kSymAESGCM || algorithm_ == kSymAESOCB)) return 12;
  return tagBits_ / 8;
}

// Starts a new message: the old tag and held XTS block are dropped before the chosen context is
// loaded from the stored members. Where the direction and mode_ are part of the key schedule call,
// changing either afterwards needs another setup.
int SymmetricCipher::SetupKey(bool encrypting, int32_t noPadding) {
  encrypting_ = encrypting;
  tag_.Clear();
  xtsHold_.Clear();
  const uint8_t* k = key_.Bytes();
  const int32_t kl = key_.Length();
  const uint8_t* n = iv_.Bytes();
  const int32_t nl = iv_.Length();
  // The 64-bit starting counter is passed as two 32-bit words: 0x100000002 becomes low 2 and high
  // 1.
  const uint32_t counterLow = static_cast<uint32_t>(chachaCounter_);
  const uint32_t counterHigh = static_cast<uint32_t>(chachaCounter_ >> 32);
  if (!stream_ && algorithm_ >= 0 && algorithm_ < kSymAlgorithmCount) {
    // Only Rijndael and XXTEA have a variable block, so they take it from blockBits_; the others
    // use the fixed width in the table.
    const int32_t blockBytes = algorithm_ == kSymRijndael || algorithm_ == kSymXXTEA
                                   ? blockBits_ / 8
                                   : kDefaults[algorithm_].blockBits / 8;
    if (int rc = modes_.Reset(n, nl, blockBytes)) return rc;
  }
  switch (algorithm_) {
    case kSymAES:
      if (mode_ == kModeXTS) return xts_.Init(k, kl, encrypting);
      return aes_.SetKey(k, kl, encrypting, mode_);
    case kSymDES:
      return des_.SetKey(k, kl, encrypting, mode_);
    case kSym3DES:
      return tdes_.SetKey(k, kl, encrypting, mode_);
    case kSymIDEA:
      return idea_.SetKey(k, kl, encrypting, mode_);
    case kSymCAST128:
      return cast_.SetKey(k, kl);
    case kSymBlowfish:
      return blowfish_.SetKey(k, kl);
    case kSymTwofish:
      return twofish_.SetKey(k, kl);
    case kSymRC4:
      return rc4_.SetKey(k, kl);
    case kSymRC2:
      return rc2_.SetKey(k, kl);
    case kSymXXTEA:
      if (int rc = xxtea_.SetBlockBytes(blockBits_ / 8)) return rc;
      return xxtea_.SetKey(k, kl);
    case kSymTEA:
      tea_.SetCycles(teaCycles_);
      return tea_.SetKey(k, kl);
    case kSymXTEA:
      xtea_.SetCycles(xteaCycles_);
      xtea_.SetVariant(xteaVariant_);
      return xtea_.SetKey(k, kl);
    case kSymAESGCM: {
      if (int rc = gcm_.Init(k, kl)) return rc;
      // Without an IV the context waits in its IV phase; processing refuses until StartAEAD
      // brings a nonce.
      if (nl == 0) return 0;
      // GCM absorbs its inputs in the order IV, associated data, message, so the associated data
      // has to be added here before the first data call.
      if (int rc = gcm_.AddIV(n, static_cast<size_t>(nl))) return rc;
      return gcm_.AddAAD(aad_.Bytes(), static_cast<size_t>(aad_.Length()));
    }
    case kSymRijndael:
      return rijndael_.SetKey(k, kl, blockBits_ / 8, encrypting, mode_);
    case kSymChaCha20:
      return chacha_.SetKey(k, kl, n, nl, counterLow, counterHigh, chachaVariant_);
    case kSymChaCha20Poly1305: {
      // The one algorithm that uses noPadding; the other cases ignore it.
      if (int rc = chachaPoly_.Init(k, kl, n, nl, counterLow, counterHigh, chachaVariant_,
                                    noPadding != 0))
        return rc;
      return chachaPoly_.AddAAD(aad_.Bytes(), static_cast<size_t>(aad_.Length()));
    }
    case kSymSalsa20:
      return salsa_.SetKey(k, kl, n, nl, 0, 0, salsaVariant_, salsaRounds_);
    case kSymAESOCB:
      // The tag length is needed already at setup because OCB mixes it into the nonce block.
      // Changing the tag size later therefore calls for a new setup.
      return ocb_.Init(k, kl, n, nl, aad_.Bytes(), static_cast<size_t>(aad_.Length()),
                       EffectiveTagBytes(), encrypting);
    default:
      return kCipherUnknownAlgorithm;
  }
}

// Returns a member that stays owned by this object, or null for the stream and AEAD ids, which
// Update and Final turn into an unknown-algorithm error.
BlockCipher* SymmetricCipher::CurrentBlockCipher() {
  switch (algorithm_) {
    case kSymAES:
      return &aes_;
    case kSymDES:
      return &des_;
    case kSym3DES:
      return &tdes_;
    case kSymCAST128:
      return &cast_;
    case kSymBlowfish:
      return &blowfish_;
    case kSymTwofish:
      return &twofish_;
    case kSymIDEA:
      return &idea_;
    case kSymRC2:
      return &rc2_;
    case kSymTEA:
      return &tea_;
    case kSymXTEA:
      return &xtea_;
    case kSymXXTEA:
      return &xxtea_;
    case kSymRijndael:
      return &rijndael_;
    default:
      return nullptr;
  }
}

// Built anew for each call, so mode, padding, feedback width and direction are taken as they stand
// at that moment.
BlockModeSettings SymmetricCipher::Settings() const {
  BlockModeSettings s;
  s.mode = mode_;
  s.padding = padding_;
  s.feedbackBits = feedbackBits_;
  s.encrypting = encrypting_;
  return s;
}

int SymmetricCipher::CryptStream(const uint8_t* data, int32_t length, ByteString& out) {
  if (length <= 0) return 0;
  int rc;
  uint8_t* dst = GrowBy(out, length, rc);
  if (rc) return rc;
  const size_t n = static_cast<size_t>(length);
  switch (algorithm_) {
    case kSymRC4:
      rc4_.Crypt(data, n, dst);
      return 0;
    case kSymChaCha20:
      rc = chacha_.Crypt(data, n, dst);
      break;
    case kSymSalsa20:
      salsa_.Crypt(data, n, dst);
      return 0;
    default:
      rc = kCipherUnknownAlgorithm;
  }
  // A refused call leaves the output as it was.
  if (rc) out.SetLength(out.Length() - length);
  return rc;
}

// The stream and AEAD algorithms; GCM is the one mode a stream algorithm may name, and only
// AES-GCM serves it.
int SymmetricCipher::RunStream(const uint8_t* data, int32_t& length, ByteString& out, bool final) {
  if (algorithm_ == kSymAESGCM) {
    // Init may have replaced the default GCM mode with its mode argument, so it is checked again
    // here.
    if (mode_ != kModeGCM) return kCipherUnknownAlgorithm;
    if (iv_.IsEmpty()) return kCipherBadBlockSize;
    return CryptGCM(gcm_, encrypting_, data, length, out, final, tag_, EffectiveTagBytes());
  }
  if (mode_ == kModeGCM || mode_ == kModeXTS) return kCipherModeNotSupported;
  if (algorithm_ == kSymChaCha20Poly1305)
    return CryptChaChaPoly(chachaPoly_, encrypting_, data, length, out, final, tag_);
  if (algorithm_ == kSymAESOCB)
    return CryptOCB(ocb_, encrypting_, data, length, out, final, tag_, EffectiveTagBytes());
  return CryptStream(data, length, out);
}

// Processes the leading part of the input and writes its size back through length. The caller must
// offer the bytes beyond that count again, with the next call or with Final.
int SymmetricCipher::Update(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out) {
  if (length < 0) length = 0;
  const uint8_t* in = data ? data + offset : nullptr;
  if (mode_ == kModeXTS && algorithm_ == kSymAES) {
    // XTS takes whole 16-byte blocks here: of 40 bytes 32 are consumed and 8 stay with the caller.
    length -= length % 16;
    return length > 0 ? UpdateXTS(in, length, out) : 0;
  }
  if (!stream_) {
    BlockCipher* cipher = CurrentBlockCipher();
    if (!cipher) return kCipherUnknownAlgorithm;
    const int32_t b = cipher->BlockBytes();
    // Unpadding needs the last block in the final call: a non-final call that would take every
    // byte leaves one block to the caller.
    const bool holdBack = BlockModeState::UnpadsFinalBlock(Settings());
    // CFB, OFB and unpadded CTR can stop in the middle of a block, so they take all the input.
    const bool anyLength = !holdBack && (mode_ == kModeCFB || mode_ == kModeOFB ||
                                         (mode_ == kModeCTR && padding_ == kPaddingNone));
    if (!anyLength) {
      // With 16-byte blocks, 40 bytes shrink to 32. When a block must be held back, an input of
      // exactly 32 shrinks to 16, but 40 still gives 32, since the 8 left over already show that
      // more data follows.
      const int32_t whole = length - length % b;
      length = holdBack && whole == length && whole > 0 ? whole - b : whole;
    }
    return modes_.CryptBlocks(*cipher, Settings(), in, length, out);
  }
  return RunStream(in, length, out, false);
}

// XTS steals from the last whole block for a partial final one, so a non-final call keeps its
// last block back for the next call: whatever the final call brings, even fewer than 16 bytes,
// has that block before it. The consumed length is still every whole block given.
int SymmetricCipher::UpdateXTS(const uint8_t* in, int32_t length, ByteString& out) {
  // Update guarantees a length of 16 or a larger multiple. A first call of 48 bytes writes 32 and
  // holds 16; a following call of 16 bytes writes the held block and holds the new one.
  const int32_t old = out.Length();
  const int32_t held = xtsHold_.Length();
  int rc;
  uint8_t* dst = GrowBy(out, held + length - 16, rc);
  if (rc) return rc;
  int32_t first = held, rest = length - 16;
  // The chain stops at the first failure, and out is then cut back to its old length. Zero parts
  // are skipped: the first call has nothing held, and a 16-byte call has no rest. The new block is
  // stored last because the held one must be processed first.
  if ((held && (rc = xts_.Process(xtsHold_.Bytes(), first, dst, false))) ||
      (rest && (rc = xts_.Process(in, rest, dst + held, false))) ||
      (rc = xtsHold_.Assign(in + length - 16, 16))) {
    out.SetLength(old);
    return rc;
  }
  return 0;
}

// Joins the held block and the remaining bytes so that ciphertext stealing sees them as one run:
// 16 held bytes and 5 new ones are processed as 21 and give 21 bytes of output. With nothing held
// and no input it succeeds without output.
int SymmetricCipher::FinalXTS(const uint8_t* in, int32_t length, ByteString& out) {
  ByteString last;
  int rc = last.AssignString(xtsHold_);
  if (!rc && length > 0) rc = last.Append(in, length);
  xtsHold_.Clear();
  if (rc || last.IsEmpty()) return rc;
  const int32_t old = out.Length();
  uint8_t* dst = GrowBy(out, last.Length(), rc);
  if (rc) return rc;
  int32_t done = last.Length();
  if ((rc = xts_.Process(last.Bytes(), done, dst, true))) out.SetLength(old);
  return rc;
}

// Ends the message, taking all the input given. For the AEAD algorithms the final flag passed to
// RunStream is what brings the tag into play.
int SymmetricCipher::Final(const uint8_t* data, int32_t offset, int32_t length, ByteString& out) {
  if (length < 0) length = 0;
  const uint8_t* in = data ? data + offset : nullptr;
  if (mode_ == kModeXTS && algorithm_ == kSymAES) return FinalXTS(in, length, out);
  if (stream_) return RunStream(in, length, out, true);
  BlockCipher* cipher = CurrentBlockCipher();
  if (!cipher) return kCipherUnknownAlgorithm;
  return modes_.Final(*cipher, Settings(), in, length, out);
}

// A final call doesn't write length back, as Final takes its own copy.
int SymmetricCipher::Encrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
                             int32_t final) {
  return final ? Final(data, offset, length, out) : Update(data, offset, length, out);
}

// The direction was fixed by the last setup and is held in encrypting_, so both names run the same
// code.
int SymmetricCipher::Decrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
                             int32_t final) {
  return Encrypt(data, offset, length, out, final);
}

// Begins a new message under the key already stored, in the direction last set up. Tag size, nonce
// and associated data must be in their members before SetupKey, which feeds them to the context. A
// tagLength of 16 is stored as 128 bits.
int SymmetricCipher::StartAEAD(const uint8_t* nonce, int32_t nonceLength, int32_t tagLength,
                               const uint8_t* aad, int32_t aadLength, int32_t noPadding) {
  if (int rc = SetTagBits(8 * tagLength)) return rc;
  if (int rc = SetIV(nonce, nonceLength)) return rc;
  if (int rc = aad_.Assign(aad, aadLength)) return rc;
  return encrypting_ ? SetupEncryptKey(noPadding) : SetupDecryptKey(noPadding);
}

// The tag follows the ciphertext in out. It exists only once Final has filled tag_, so non-final
// calls append data alone.
int SymmetricCipher::EncryptAEAD(const uint8_t* data, int32_t offset, int32_t length,
                                 ByteString& out, int32_t final) {
  if (!final) return Update(data, offset, length, out);
  if (int rc = Final(data, offset, length, out)) return rc;
  const uint8_t* tag = nullptr;
  int32_t tagLength = 0;
  GetTag(&tag, &tagLength);
  return out.Append(tag, tagLength);
}

// The final call must carry the complete tag at the end of its input: 100 bytes with a 16-byte tag
// are 84 bytes of ciphertext followed by the tag.
int SymmetricCipher::DecryptAEAD(const uint8_t* data, int32_t offset, int32_t length,
                                 ByteString& out, int32_t final) {
  if (!final) return Update(data, offset, length, out);
  const int32_t t = EffectiveTagBytes();
  // Input too short to hold the tag counts as failed authentication. All of out is cleared,
  // including plaintext that earlier calls put in the same string.
  if (length < t) {
    out.Clear();
    return kCipherAuthFailed;
  }
  const uint8_t* in = data ? data + offset : nullptr;
  // The received tag goes into tag_ first because RunStream hands that member to the AEAD routine
  // together with the last data.
  if (int rc = tag_.Assign(in ? in + length - t : nullptr, t)) return rc;
  return Final(data, offset, length - t, out);
}

}  // namespace tavrel
