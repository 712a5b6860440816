/*
 * Runs AES and Triple DES through the Windows CNG functions, adding the parts that CNG is not
 * asked to do here: counter mode, padding, partial CFB segments and the byte counts reported to
 * the caller. Init fixes the direction, mode and padding and imports the key; Encrypt and Decrypt
 * then both dispatch on that state to Crypt, CryptXTS or the AEAD methods. Output is appended to
 * the caller's ByteString through GrowBy. The chaining state lives in members between calls, so
 * the pieces of one message must arrive in order on one object.
 */
#include "crypto/cng/cng_cipher.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/text/text_utils.h"
#include "crypto/cipher/block_modes.h"
#include "crypto/cipher/block_padding.h"
#include "crypto/cipher/cipher_result.h"
#include "crypto/cipher_options.h"
#include "crypto/cng/cng_names.h"
#include "crypto/crypto_provider_results.h"
#include "crypto/symmetric_cipher.h"
#include "platform/cng_functions.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr plat::NtStatus kStatusNotSupported =
    static_cast<plat::NtStatus>(0xC00000BB);  // STATUS_NOT_SUPPORTED
// STATUS_AUTH_TAG_MISMATCH
constexpr plat::NtStatus kStatusAuthTagMismatch = static_cast<plat::NtStatus>(0xC000A002);
constexpr uint32_t kKeyDataBlobMagic = 0x4D42444B;
constexpr uint32_t kChainCallsFlag = 1;  // BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG

// The byte count includes the terminating zero: the 15 characters of ChainingModeCBC are passed as
// 32 bytes. The cast is there because BCryptSetProperty takes a non-const pointer.
int SetWide(plat::BcryptHandle h, const char16_t* property, const char16_t* value) {
  size_t n = 0;
  while (value[n]) ++n;
  return plat::CngSymmetricTable().BCryptSetProperty(
      h, property, reinterpret_cast<uint8_t*>(const_cast<char16_t*>(value)),
      static_cast<uint32_t>((n + 1) * 2), 0);
}

int SetDword(plat::BcryptHandle h, const char16_t* property, uint32_t value) {
  return plat::CngSymmetricTable().BCryptSetProperty(h, property,
                                                     reinterpret_cast<uint8_t*>(&value), 4, 0);
}

// Returns the start of the n new bytes. The pointer is good only until out changes size again, so
// callers fetch a new one for each piece; they test rc, not the pointer.
uint8_t* GrowBy(ByteString& out, int32_t n, int& rc) {
  const int32_t old = out.Length();
  rc = out.SetLength(old + n);
  return rc ? nullptr : out.Bytes() + old;
}

}  // namespace

// Finds out whether CNG accepts CFB with 16 bytes of feedback by setting the properties on a
// temporary provider. The answer is kept in the shared table as 1 or -1, with 0 meaning not asked
// yet, and the lock keeps two threads from probing at once. Missing functions also count as -1.
int ProbeCNGFullBlockCFB() {
  plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  std::lock_guard<std::mutex> guard(CNGOpenLock());
  if (t.cfbProbe) return t.cfbProbe;
  int answer = -1;
  plat::BcryptHandle h = nullptr;
  if (t.BCryptOpenAlgorithmProvider && t.BCryptSetProperty && t.BCryptCloseAlgorithmProvider &&
      t.BCryptOpenAlgorithmProvider(&h, u"AES", nullptr, 0) == 0) {
    if (SetWide(h, u"ChainingMode", u"ChainingModeCFB") == 0 &&
        SetDword(h, u"MessageBlockLength", 16) == 0)
      answer = 1;
    t.BCryptCloseAlgorithmProvider(h, 0);
  }
  t.cfbProbe = answer;
  return answer;
}

bool CanCNGServeCipher(int32_t id, int32_t ivLength, int32_t blockMode, const char* options) {
  if (!plat::IsWindowsVistaOrLater() || plat::CryptoApisUnloaded()) return false;
  const char* text = options ? options : "";
  if (id == 0 || id == 2) {
    if (blockMode == kModeCBC || blockMode == kModeECB || blockMode == kModeCTR) return true;
    // Eight-bit feedback is accepted without a probe; any other feedback size depends on the
    // probe's answer.
    if (blockMode == kModeCFB)
      return std::strstr(text, "FeedbackSize=8") != nullptr || ProbeCNGFullBlockCFB() == 1;
    return false;
  }
  // GCM is offered only for a 12-byte nonce, and not when the options ask to skip the tag check.
  if (id == 15) return ivLength == 12 && !std::strstr(text, "AESGCMSkipVerifyAuthTag=true");
  return false;
}

CNGCipher::~CNGCipher() {
  ReleaseHandles();
}

void CNGCipher::ReleaseHandles() {
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  // The key goes before its provider, and its memory is freed only after BCryptDestroyKey, since
  // CNG uses that buffer as long as the key handle exists. The pointers are reset so that both
  // Init and the destructor can call this.
  if (key_ && t.BCryptDestroyKey) t.BCryptDestroyKey(key_);
  if (algorithm_ && t.BCryptCloseAlgorithmProvider) t.BCryptCloseAlgorithmProvider(algorithm_, 0);
  key_ = algorithm_ = nullptr;
  if (keyObject_ && keyObject_ != inlineKeyObject_) delete[] keyObject_;
  keyObject_ = nullptr;
  xts_.Release();
  useXTS_ = false;
}

int CNGCipher::Init(int32_t id, const uint8_t* key, int32_t keyLength, const uint8_t* iv,
                    int32_t ivLength, int32_t decrypt, int32_t mode, int32_t padding,
                    const char* options) {
  // Dropping the old handles first lets one object be initialised again. It also leaves key_ null
  // on the failure paths below, which Crypt and CryptGCM check.
  ReleaseHandles();
  if (id == 0 || id == 15) {
    blockBits_ = 128;
  } else if (id == 2) {
    blockBits_ = 64;
  } else {
    return kProviderNoCNGAlgorithm;
  }
  // Both engines refuse a padding code they do not know before any data.
  if (padding > 0 && CheckPaddingCode(padding)) return kCipherBadPadding;
  decrypt_ = decrypt != 0;
  refusal_ = 0;
  feedbackBits_ = blockBits_;
  // 16 is at least the block size of either cipher, so the first CTR byte makes CryptCTR produce a
  // new keystream block.
  keystreamPosition_ = 16;
  // -1 stands for "not given", because 0 is a valid tweak.
  int64_t tweak = -1;
  int32_t unitLength = 0;
  // The callback returns 0 for every item, so unknown names are ignored and a repeated name takes
  // its last value.
  const int optionsRc = ForEachCipherOption(options, [&](const char* name, const char* value) {
    if (plat::lstrcmpiA(name, "AESXTSInitialTweak") == 0) tweak = StrToInt64(value);
    if (plat::lstrcmpiA(name, "AESXTSDataUnitLength") == 0) unitLength = StrToInt(value);
    if (plat::lstrcmpiA(name, "FeedbackSize") == 0) feedbackBits_ = StrToInt(value);
    return 0;
  });
  if (optionsRc) return optionsRc;
  // XTS is handed over to xts_ and returns here without opening algorithm_ or key_; its starting
  // tweak comes from the options, not from iv.
  if (id == 0 && mode == kModeXTS) {
    mode_ = kModeXTS;
    if (int rc = xts_.SetUp(key, keyLength)) return rc;
    if (tweak >= 0) xts_.SetTweak(static_cast<uint64_t>(tweak));
    if (unitLength > 0) {
      if (int rc = xts_.SetDataUnitLength(unitLength)) return rc;
    }
    useXTS_ = true;
    return 0;
  }
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  if (!t.BCryptOpenAlgorithmProvider || !t.BCryptGetProperty || !t.BCryptImportKey ||
      !t.BCryptSetProperty || !t.BCryptEncrypt || !t.BCryptDecrypt)
    return kProviderNoCNGAlgorithm;
  if (!key || (keyLength != 16 && keyLength != 24 && keyLength != 32))
    return kProviderCNGBadKeyLength;
  uint8_t keyBytes[32];
  std::memcpy(keyBytes, key, static_cast<size_t>(keyLength));
  int32_t usedLength = keyLength;
  mode_ = mode > 0 ? mode : (id == 15 ? kModeGCM : kModeCBC);
  padding_ = padding > 0 ? padding : kPaddingNone;
  tagLength_ = 12;
  // Init still succeeds in this case; the stored code comes back from the first Encrypt or Decrypt
  // call instead.
  if (id == 15 && mode_ != kModeGCM) {
    // AES-GCM runs in GCM mode only: processing fails as in the own engine.
    refusal_ = kCipherUnknownAlgorithm;
    return 0;
  }
  if (id == 2) {
    // Triple DES is imported with 24 key bytes: 16 are extended, 24 are used as they are, and 32,
    // which passed the check above, are refused.
    if (keyLength == 16) {
      std::memcpy(keyBytes + 16, key, 8);  // K1 K2 K1
      usedLength = 24;
    } else if (keyLength != 24) {
      return kProviderCNGBadKeyLength;
    }
  }
  const char16_t* chaining = nullptr;
  switch (mode_) {
    case kModeCBC:
      chaining = u"ChainingModeCBC";
      break;
    case kModeECB:
    // CTR uses the ECB chaining mode because CryptCTR encrypts the counter blocks itself and XORs
    // them in.
    case kModeCTR:
      chaining = u"ChainingModeECB";
      break;
    case kModeCFB:
      chaining = u"ChainingModeCFB";
      break;
    case kModeGCM:
      chaining = u"ChainingModeGCM";
      break;
    default:
      return kProviderCNGNoChainingMode;
  }
  const int32_t blockBytes = blockBits_ / 8;
  // CBC, CFB and CTR need an IV of exactly one block, 16 bytes for AES or 8 for Triple DES; ECB
  // ignores it and GCM may take its nonce later from StartAEAD.
  if (mode_ != kModeECB && mode_ != kModeGCM && (ivLength != blockBytes || !iv))
    return kProviderCNGBadLength;
  if (plat::NtStatus s =
          t.BCryptOpenAlgorithmProvider(&algorithm_, id == 2 ? u"3DES" : u"AES",
                                        mode_ == kModeGCM ? kPrimitiveProvider : nullptr, 0)) {
    // Reset so that ReleaseHandles does not close a handle that was never opened.
    algorithm_ = nullptr;
    return s;
  }
  uint32_t objectLength = 0, got = 0;
  if (plat::NtStatus s = t.BCryptGetProperty(algorithm_, u"ObjectLength",
                                             reinterpret_cast<uint8_t*>(&objectLength), 4, &got, 0))
    return s;
  // CNG reports how much memory a key object needs. Small ones use the buffer inside this object,
  // larger ones the heap, and ReleaseHandles tells them apart by the pointer.
  if (objectLength > sizeof(inlineKeyObject_)) {
    if (!(keyObject_ = new (std::nothrow) uint8_t[objectLength])) return 200;
  } else {
    keyObject_ = inlineKeyObject_;
  }
  std::memset(iv_, 0, sizeof(iv_));
  if (mode_ == kModeECB) {
    ivPointer_ = nullptr;
    ivLength_ = 0;
  } else {
    const int32_t n = ivLength > 16 ? 16 : ivLength;
    if (iv && n > 0) std::memcpy(iv_, iv, static_cast<size_t>(n));
    // CNG updates the IV buffer in place on each call, which is how CBC and CFB continue from one
    // call to the next.
    ivPointer_ = iv_;
    ivLength_ = static_cast<uint32_t>(n > 0 ? n : 0);
  }
  // The mode has to be set on the provider before the import, because the key takes over the
  // provider's properties when it is created.
  if (plat::NtStatus s = SetWide(algorithm_, u"ChainingMode", chaining)) return s;
  feedbackBytes_ = blockBytes;
  if (mode_ == kModeCFB) {
    feedbackBytes_ = feedbackBits_ / 8;
    plat::NtStatus s =
        SetDword(algorithm_, u"MessageBlockLength", static_cast<uint32_t>(feedbackBytes_));
    // A system that cannot set the feedback length is refused only if a full block was asked for;
    // with another size Init goes on with CNG's own default.
    if (s == kStatusNotSupported) {
      if (feedbackBits_ == blockBits_) return kProviderNoCNGAlgorithm;
    } else if (s) {
      return s;
    }
  }
  // The blob is a 12-byte header (magic, version 1, key length) followed by the key, so a 16-byte
  // AES key makes 28 bytes.
  uint8_t blob[12 + 32];
  const uint32_t header[3] = {kKeyDataBlobMagic, 1, static_cast<uint32_t>(usedLength)};
  std::memcpy(blob, header, 12);
  std::memcpy(blob + 12, keyBytes, static_cast<size_t>(usedLength));
  plat::NtStatus s =
      t.BCryptImportKey(algorithm_, nullptr, u"KeyDataBlob", &key_, keyObject_, objectLength, blob,
                        static_cast<uint32_t>(12 + usedLength), 0);
  std::memset(blob, 0, sizeof(blob));
  std::memset(keyBytes, 0, sizeof(keyBytes));
  if (s) {
    key_ = nullptr;
    return s;
  }
  // Without StartAEAD the IV is the nonce of a message without associated data.
  if (mode_ == kModeGCM) return StartAEAD(iv, ivLength, tagLength_, nullptr, 0, 0);
  return 0;
}

// Handles input already cut to a length the mode accepts. The flags are 0, so CNG adds no padding
// and the output is as long as the input; padding is left to Crypt.
int CNGCipher::CryptWhole(const uint8_t* in, int32_t length, uint8_t* out) {
  if (length <= 0) return 0;
  if (mode_ == kModeCTR) return CryptCTR(in, length, out);
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  uint32_t done = 0;
  const uint32_t n = static_cast<uint32_t>(length);
  return decrypt_ ? t.BCryptDecrypt(key_, in, n, nullptr, ivPointer_, ivLength_, out, n, &done, 0)
                  : t.BCryptEncrypt(key_, in, n, nullptr, ivPointer_, ivLength_, out, n, &done, 0);
}

// Serves both directions, since XOR with the same keystream undoes itself; the block cipher
// therefore always encrypts. The unused keystream is kept between calls: after 20 bytes of AES, 12
// bytes of the second block are left for the next call.
int CNGCipher::CryptCTR(const uint8_t* in, int32_t length, uint8_t* out) {
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  const int32_t b = blockBits_ / 8;
  for (int32_t i = 0; i < length; ++i) {
    if (keystreamPosition_ >= b) {
      uint32_t done = 0;
      if (plat::NtStatus s = t.BCryptEncrypt(key_, iv_, static_cast<uint32_t>(b), nullptr, nullptr,
                                             0, keystream_, static_cast<uint32_t>(b), &done, 0))
        return s;
      // Incremented after use, so the first keystream block comes from the IV itself.
      IncrementCounterBE(iv_, b);
      keystreamPosition_ = 0;
    }
    out[i] = in[i] ^ keystream_[keystreamPosition_++];
  }
  return 0;
}

int CNGCipher::Crypt(const uint8_t* in, int32_t& length, ByteString& out, bool final) {
  if (!key_) return kProviderNoCNGAlgorithm;
  if (length < 0) length = 0;
  const int32_t b = blockBits_ / 8;
  int rc = 0;
  // A stream without padding takes any length at any time, so length stays as passed and final
  // makes no difference.
  if (mode_ == kModeCTR && padding_ == kPaddingNone) {
    uint8_t* dst = GrowBy(out, length, rc);
    return rc ? rc : CryptCTR(in, length, dst);
  }
  // With one-byte feedback each byte is a complete segment, so no remainder is held back.
  const bool cfbBytes = mode_ == kModeCFB && feedbackBytes_ == 1 && padding_ == kPaddingNone;
  const int32_t r = cfbBytes ? 0 : length % b;
  const bool unpads = decrypt_ && padding_ != kPaddingNone;
  if (!final) {
    // Whole blocks are taken and the length says how many; the caller passes the rest again.
    // Unpadding needs the last block in the final call, so a call that would take every byte
    // leaves one block. Full-block CFB cannot continue a partial segment here: refused.
    if (r > 0 && mode_ == kModeCFB && !unpads) return kProviderCNGBadLength;
    // With 16-byte blocks, 35 bytes of CBC encryption give a length of 32; 32 bytes of padded
    // decryption give 16, as the last block may hold the pad.
    int32_t whole = length - r;
    if (unpads && whole == length && whole > 0) whole -= b;
    length = whole;
    uint8_t* dst = GrowBy(out, whole, rc);
    return rc ? rc : CryptWhole(in, whole, dst);
  }
  // Without padding, ECB and CBC have no way to finish a partial block.
  if (r > 0 && padding_ == kPaddingNone && feedbackBytes_ > 1 && mode_ != kModeCFB &&
      mode_ != kModeCTR)
    return kProviderCNGBadLength;
  const int32_t whole = length - r;
  const int32_t start = out.Length();
  uint8_t* dst = GrowBy(out, whole, rc);
  if (rc || (rc = CryptWhole(in, whole, dst))) return rc;
  if (!decrypt_) {
    if (r == 0 && padding_ == kPaddingNone) return 0;
    uint8_t last[32] = {};
    std::memcpy(last, in + whole, static_cast<size_t>(r));
    // With padding one more block always follows: r = 3 adds 13 pad bytes, and r = 0 adds a block
    // made of padding alone.
    int32_t n = b;
    int32_t added = 0;
    if (padding_ != kPaddingNone) {
      if ((rc = AddBlockPadding(last + r, b - r, padding_))) return rc;
    } else {
      // A partial CFB segment: zero bytes up to the next feedback unit, cut off afterwards.
      const int32_t fb = feedbackBytes_ > 0 ? feedbackBytes_ : b;
      // With 16 bytes of feedback, r = 5 gives n = 16 and added = 11, so only 5 of the new bytes
      // stay in out.
      n = r % fb ? r + (fb - r % fb) : r;
      added = n - r;
    }
    dst = GrowBy(out, n, rc);
    if (rc || (rc = CryptWhole(last, n, dst))) return rc;
    return added ? out.SetLength(out.Length() - added) : 0;
  }
  if (r > 0) {
    // Padded ciphertext is always a whole number of blocks, so a remainder cannot be valid.
    if (padding_ != kPaddingNone) return kProviderCNGBadLength;
    uint8_t last[32] = {};
    std::memcpy(last, in + whole, static_cast<size_t>(r));
    const int32_t fb = feedbackBytes_ > 0 ? feedbackBytes_ : b;
    const int32_t n = r % fb ? r + (fb - r % fb) : r;
    dst = GrowBy(out, n, rc);
    if (rc || (rc = CryptWhole(last, n, dst))) return rc;
    if ((rc = out.SetLength(out.Length() - (n - r)))) return rc;
  }
  if (padding_ == kPaddingNone) return 0;
  // The pad is in the last block of this call; nothing before it is looked at.
  if (out.Length() - start < b) return kCipherBadPadding;
  // kept goes in as the block size and comes back as the number of data bytes: a 5-byte pad in a
  // 16-byte block leaves 11, and the last 5 bytes of out are cut off.
  int32_t kept = b;
  if ((rc = RemoveBlockPadding(out.Bytes() + out.Length() - b, kept, padding_, b))) return rc;
  return out.SetLength(out.Length() - (b - kept));
}

int CNGCipher::CryptXTS(const uint8_t* in, int32_t& length, ByteString& out, bool final) {
  if (length < 0) length = 0;
  // Each transform starts a data unit: a non-final call takes whole units only (and says so),
  // so a message split anywhere gives what one call gives.
  if (!final) {
    // With 512-byte units, 1000 bytes are cut to 512 and 300 bytes to 0, and the caller passes the
    // rest again. A unit length is first rounded down to whole blocks; the fallback of 16 avoids a
    // division by zero.
    const int32_t unit = xts_.DataUnitLength() - xts_.DataUnitLength() % 16;
    length -= length % (unit > 0 ? unit : 16);
  }
  if (length == 0) return 0;
  const int32_t start = out.Length();
  int rc;
  uint8_t* dst = GrowBy(out, length, rc);
  if (rc) return rc;
  // On failure the bytes added by this call are taken off again, while earlier output stays.
  if ((rc = xts_.Transform(in, length, dst, !decrypt_))) out.SetLength(start);
  return rc;
}

// The direction comes from decrypt_, set in Init, not from the method called; Decrypt simply
// forwards here. In GCM mode length is passed by value and stays unchanged, so the whole input
// counts as consumed.
int CNGCipher::Encrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
                       int32_t final) {
  const uint8_t* in = data ? data + offset : nullptr;
  if (refusal_) return refusal_;
  if (useXTS_) return CryptXTS(in, length, out, final != 0);
  if (mode_ == kModeGCM)
    return decrypt_ ? DecryptAEAD(data, offset, length, out, final)
                    : EncryptAEAD(data, offset, length, out, final);
  return Crypt(in, length, out, final != 0);
}

int CNGCipher::Decrypt(const uint8_t* data, int32_t offset, int32_t& length, ByteString& out,
                       int32_t final) {
  return Encrypt(data, offset, length, out, final);
}

int CNGCipher::StartAEAD(const uint8_t* nonce, int32_t nonceLength, int32_t tagLength,
                         const uint8_t* aad, int32_t aadLength, int32_t) {
  // The chaining buffers must start at zero for each message, or state from the previous one would
  // enter the new tag.
  std::memset(chainIV_, 0, sizeof(chainIV_));
  std::memset(macContext_, 0, sizeof(macContext_));
  std::memset(&info_, 0, sizeof(info_));
  // The tag rule of the own engine: 0 asks for the default 12 bytes, else 12 to 16.
  if (tagLength == 0) tagLength = 12;
  if (int rc = ValidateTagBits(kModeGCM, 8 * tagLength)) return rc;
  tagLength_ = tagLength;
  // Without a nonce the one already in iv_ stays, which is how Init starts a message on its own
  // IV. Longer nonces are cut to the 16 bytes iv_ holds.
  if (nonce && nonceLength > 0) {
    const int32_t n = nonceLength > 16 ? 16 : nonceLength;
    std::memcpy(iv_, nonce, static_cast<size_t>(n));
    ivLength_ = static_cast<uint32_t>(n);
  }
  if (int rc = aad_.Assign(aad, aadLength)) return rc;
  info_.cbSize = sizeof(info_);
  info_.dwInfoVersion = 1;
  // info_ points into this object's own members, so iv_, aad_, tag_ and macContext_ must stay in
  // place and unchanged by others until the final call.
  info_.pbNonce = iv_;
  info_.cbNonce = ivLength_;
  info_.pbAuthData = aad_.IsEmpty() ? nullptr : aad_.Bytes();
  info_.cbAuthData = static_cast<uint32_t>(aad_.Length());
  info_.pbTag = tag_;
  info_.cbTag = static_cast<uint32_t>(tagLength_);
  info_.pbMacContext = macContext_;
  info_.cbMacContext = sizeof(macContext_);
  info_.dwFlags = kChainCallsFlag;
  return 0;
}

// Processes one piece of a message. While the chain flag is set, CNG expects whole 16-byte blocks,
// and nothing is rounded here, so only the final piece may have another length; it may also be
// empty.
int CNGCipher::CryptGCM(const uint8_t* in, int32_t length, ByteString& out, bool final) {
  if (refusal_) return refusal_;
  if (!key_) return kProviderNoCNGAlgorithm;
  const plat::CngSymmetricFunctions& t = plat::CngSymmetricTable();
  if (length < 0) length = 0;
  const int32_t start = out.Length();
  int rc;
  uint8_t* dst = GrowBy(out, length, rc);
  if (rc) return rc;
  // Clearing the flag makes CNG finish the message: encryption writes the tag to tag_, decryption
  // compares its own with the one there. StartAEAD must set the flag again before another message.
  if (final) info_.dwFlags &= ~kChainCallsFlag;
  uint32_t done = 0;
  const uint32_t n = static_cast<uint32_t>(length);
  plat::NtStatus s = decrypt_
                         ? t.BCryptDecrypt(key_, in, n, &info_, chainIV_, 16, dst, n, &done, 0)
                         : t.BCryptEncrypt(key_, in, n, &info_, chainIV_, 16, dst, n, &done, 0);
  if (s == kStatusAuthTagMismatch) {
    out.SetLength(start);
    // A wrong tag empties out completely, including plaintext from earlier calls, because none of
    // the message is authentic.
    out.Clear();
    return kCipherAuthFailed;
  }
  return s;
}

int CNGCipher::EncryptAEAD(const uint8_t* data, int32_t offset, int32_t length, ByteString& out,
                           int32_t final) {
  const uint8_t* in = data ? data + offset : nullptr;
  if (int rc = CryptGCM(in, length, out, final != 0)) return rc;
  // tag_ holds the finished tag only after the final CryptGCM call, so it is appended only then.
  return final ? out.Append(tag_, tagLength_) : 0;
}

int CNGCipher::DecryptAEAD(const uint8_t* data, int32_t offset, int32_t length, ByteString& out,
                           int32_t final) {
  const uint8_t* in = data ? data + offset : nullptr;
  // Earlier calls treat all their input as ciphertext, so the whole tag has to arrive in the final
  // call.
  if (!final) return CryptGCM(in, length, out, false);
  if (length < tagLength_) {
    out.Clear();
    return kCipherAuthFailed;
  }
  // The tag must be in tag_ before CryptGCM compares it. With a 12-byte tag, a final input of 40
  // bytes gives 28 bytes of ciphertext and takes bytes 28 to 39 as the tag.
  std::memcpy(tag_, in + length - tagLength_, static_cast<size_t>(tagLength_));
  return CryptGCM(in, length - tagLength_, out, true);
}

}  // namespace tavrel
