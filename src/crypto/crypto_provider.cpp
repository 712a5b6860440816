// Engine selection of the crypto provider: which engine serves an id, and the FIPS rules.
#include "crypto/crypto_provider.h"

#include <new>

#include "core/process_switches.h"
#include "crypto/algorithm_names.h"
#include "crypto/cng/cng_cipher.h"
#include "crypto/cng/cng_hash.h"
#include "crypto/cng/cng_xts.h"
#include "crypto/hash/heap_new.h"
#include "crypto/hash/hmac_object.h"
#include "crypto/hash/internal_hash.h"
#include "crypto/symmetric_cipher.h"
#include "crypto/umac.h"
#include "platform/cng_functions.h"

namespace tavrel {

const char kFIPSCipherRefusedFormat[] =
    "The symmetrical algorithm %s is not supported in FIPS mode.";
const char kCNGModeNotSupportedText[] =
    "The cipher mode is not supported in Windows CNG implementation.";
const char kCNGGCMIVSizeText[] =
    "Invalid IV size: Windows CNG requires that the IV size for AES-GCM must be 96 bits.";

namespace {

constexpr int32_t kLibraryDefaultMode = 0;

struct CipherRow {
  int32_t blockBits;
  int32_t symmetricId;
};
// The row number is the provider id. The cipher ids match it up to 11 and then part: 12 gives 13,
// 13 gives 14, 14 gives 16, 15 gives 12, 16 gives 17 and 17 gives 15.
constexpr CipherRow kCiphers[18] = {
    {128, 0}, {64, 1},  {64, 2},  {64, 3},   {64, 4},   {128, 5},  {64, 6},   {64, 7},   {64, 8},
    {64, 9},  {64, 10}, {64, 11}, {128, 13}, {512, 14}, {512, 16}, {128, 12}, {128, 17}, {128, 15}};

// CNG index of hash ids 23, 25, 30, 27 and HMAC ids 45, 47, 50, 49; -1 for the rest.
int32_t CNGIndexOf(int32_t id) {
  switch (id) {
    case 23:
    case 45:
      return 0;
    case 25:
    case 47:
      return 1;
    case 30:
    case 50:
      return 2;
    case 27:
    case 49:
      return 3;
    default:
      return -1;
  }
}

// Being admitted does not mean being served: id 26 passes here but has no CNG index, so SelectHash
// then ends with kProviderNoCNGAlgorithm. HMAC id 48 behaves the same way in SelectHMAC.
bool IsHashAdmittedInFIPS(int32_t id) {
  return id == 23 || id == 25 || id == 26 || id == 27 || id == 30;
}
bool IsHMACAdmittedInFIPS(int32_t id) {
  return id == 45 || id == 47 || id == 48 || id == 49 || id == 50;
}

// The HashObject id of an HMAC id 45-51, -1 otherwise.
int32_t HMACHashIdOf(int32_t id) {
  // HashObject ids, to which 23 is added for the provider's hash id: HMAC id 50 gives 7, the hash
  // of id 30.
  static constexpr int32_t kIds[7] = {0, 1, 2, 3, 4, 7, 8};
  return id >= 45 && id <= 51 ? kIds[id - 45] : -1;
}

}  // namespace

bool IsFIPSModeOn() {
  return Switches().useFIPSCompliantAPI.load(std::memory_order_relaxed);
}

// Ids outside the ranges, 20 and 21 among them, give kKindNone, which the selection methods treat
// as out of range.
CryptoKind CryptoAlgorithmKind(int32_t id) {
  if (id >= 0 && id <= 14) return kKindCipher;
  if (id >= 15 && id <= 17) return kKindAEAD;
  if (id == 18 || id == 19 || id == 22) return kKindPublicKey;
  if (id >= 23 && id <= 44) return kKindHash;
  if (id >= 45 && id <= 51) return kKindHMAC;
  if (id == 52) return kKindUMAC;
  if (id == 53) return kKindXTS;
  return kKindNone;
}

int32_t CipherBlockBits(int32_t id) {
  return id >= 0 && id <= 17 ? kCiphers[id].blockBits : -1;
}

int32_t SymmetricCipherIdOf(int32_t id) {
  return id >= 0 && id <= 17 ? kCiphers[id].symmetricId : -1;
}

int32_t CryptoAlgorithmOutputSize(int32_t id) {
  // The Keccak forms have the digest sizes of ids 35 to 38, so 41 maps to HashObject id 12, just
  // as 35 does.
  if (id >= 41 && id <= 44) return HashDigestSize(static_cast<uint32_t>(id - 41 + 12));
  if (id >= 23 && id <= 40) return HashDigestSize(static_cast<uint32_t>(id - 23));
  if (id >= 45 && id <= 51) return HashDigestSize(static_cast<uint32_t>(HMACHashIdOf(id)));
  return -1;
}

bool IsCNGServedId(int32_t id) {
  // Once the crypto functions are unloaded no id counts as served, so requests in the default mode
  // fall back to the library's own code.
  if (!plat::IsWindowsVistaOrLater() || plat::CryptoApisUnloaded()) return false;
  return CNGIndexOf(id) >= 0;
}

bool IsCipherAllowedInFIPS(int32_t id) {
  // Outside FIPS mode even unknown ids pass; the selection itself has to turn them down.
  if (!IsFIPSModeOn()) return true;
  if (id == 0 || id == 15) return true;
  return id == 2 && Switches().allow3DESInFIPS.load(std::memory_order_relaxed);
}

CryptoProvider::~CryptoProvider() {
  Release();
}

// Also the way one engine makes room for another, so everything must end up null: the Select
// methods create an engine only where its pointer is null. umac_ comes from HeapNew and therefore
// goes back through HeapDelete.
void CryptoProvider::Release() {
  ReleaseKey();
  delete hash_;
  delete mac_;
  delete cipher_;
  delete xts_;
  HeapDelete(umac_);
  hash_ = nullptr;
  mac_ = nullptr;
  cipher_ = nullptr;
  xts_ = nullptr;
  umac_ = nullptr;
  engineIsCNG_ = false;
  id_ = -1;
  mode_ = 0;
}

int CryptoProvider::OutOfMemory() {
  SetLastErrorAndCode(200, "Out of memory.");
  return 200;
}

// Settles the mode, then drops an engine that does not fit, then stores id and mode. A refusal
// returns before the last two steps, so the held engine, id_ and mode_ stay as they were. FIPS
// mode overrides even an explicit request for own code.
int CryptoProvider::ResolveMode(int32_t id, int32_t requested, bool cngCanServe, CryptoKind kind) {
  int32_t resolved = requested == 2 ? kLibraryDefaultMode : requested;
  if (IsFIPSModeOn()) {
    resolved = 1;
    if (kind == kKindHash && !IsHashAdmittedInFIPS(id)) return kProviderFIPSRefused;
    if (kind == kKindHMAC && !IsHMACAdmittedInFIPS(id)) return kProviderFIPSRefused;
    if ((kind == kKindCipher || kind == kKindAEAD) && !IsCipherAllowedInFIPS(id)) {
      SetErrorParts("The symmetrical algorithm ", CipherName(id),
                    " is not supported in FIPS mode.");
      return kProviderFIPSRefused;
    }
  } else if (requested == 2 && !IsInternalCryptoAPIOn() && cngCanServe) {
    resolved = 1;
  }
  // A held engine serves again only for the same id, requested and resolved mode alike: an
  // engine of the other implementation must never take the request.
  if (HoldsEngine() && (id != id_ || requested != mode_ || resolved != mode_)) Release();
  mode_ = resolved;
  id_ = id;
  return 0;
}

int CryptoProvider::SelectHash(int32_t id, int32_t mode) {
  const bool inRange = CryptoAlgorithmKind(id) == kKindHash;
  // Also runs for ids out of range, so a selection that fails further down has still replaced id_
  // and mode_ and may have released the old engine.
  if (int refused = ResolveMode(id, mode, inRange && IsCNGServedId(id), kKindHash)) return refused;
  if (mode_ == 1) {
    const int32_t index = inRange ? CNGIndexOf(id) : -1;
    if (index < 0) return kProviderNoCNGAlgorithm;
    if (!hash_) {
      if (!(hash_ = new (std::nothrow) CNGHash)) return OutOfMemory();
      engineIsCNG_ = true;
    }
    return hash_->SelectAlgorithm(index);
  }
  if (!inRange) return kProviderNotImplemented;
  const bool keccak = id >= 41;
  const int32_t hashId = keccak ? id - 41 + 12 : id - 23;
  if (!hash_ && !(hash_ = new (std::nothrow) InternalHash)) return OutOfMemory();
  int result = hash_->SelectAlgorithm(hashId);
  // The cast holds because ResolveMode releases an engine of the other mode, so a hash_ reached
  // here was created as InternalHash. The padding cannot carry over from id 41 to 35 either, as a
  // change of id releases the engine.
  if (result == 0 && keccak) result = static_cast<InternalHash*>(hash_)->hash.SetKeccakPadding(1);
  return result;
}

int CryptoProvider::SelectHMAC(int32_t id, const void* key, int32_t keyLength, int32_t mode) {
  const bool inRange = CryptoAlgorithmKind(id) == kKindHMAC;
  // An empty key keeps the default mode on the library's own code; an explicit mode 1 or FIPS mode
  // still leads to CNG.
  const bool cng = inRange && keyLength != 0 && IsCNGServedId(id);
  if (int refused = ResolveMode(id, mode, cng, kKindHMAC)) return refused;
  int32_t index = -1;
  if (mode_ == 1) {
    if ((index = inRange ? CNGIndexOf(id) : -1) < 0) return kProviderNoCNGAlgorithm;
    if (!mac_) {
      if (!(mac_ = new (std::nothrow) CNGHMAC)) return OutOfMemory();
      engineIsCNG_ = true;
    }
  } else {
    // The index means different things on the two paths: id 47 is index 1 for CNG but HashObject
    // id 2 here.
    if ((index = HMACHashIdOf(id)) < 0) return kProviderNotImplemented;
    if (!mac_ && !(mac_ = new (std::nothrow) HMACObject)) return OutOfMemory();
  }
  return mac_->Init(index, key, keyLength);
}

int CryptoProvider::SelectCipher(int32_t id, const uint8_t* key, int32_t keyLength,
                                 const uint8_t* iv, int32_t ivLength, int32_t decrypt,
                                 int32_t blockMode, int32_t padding, int32_t mode,
                                 const char* options) {
  const bool cng = CanCNGServeCipher(id, ivLength, blockMode, options);
  if (int refused = ResolveMode(id, mode, cng, kKindCipher)) return refused;
  if (mode_ == 1) {
    // OFB and CTS are turned down before an engine is created, though id_ and mode_ are already
    // set.
    if (blockMode == kModeOFB || blockMode == kModeCTS) {
      SetLastErrorText(kCNGModeNotSupportedText);
      return kProviderNotImplemented;
    }
    if (!cipher_) {
      if (!(cipher_ = new (std::nothrow) CNGCipher)) return OutOfMemory();
      engineIsCNG_ = true;
    }
    // The CNG engine takes the provider id itself, whereas SymmetricCipher below takes the
    // translated one: id 15 goes in here as 15 and there as 12.
    return cipher_->Init(id, key, keyLength, iv, ivLength, decrypt, blockMode, padding, options);
  }
  const int32_t algorithm = SymmetricCipherIdOf(id);
  if (algorithm < 0) return kProviderNotImplemented;
  if (!cipher_ && !(cipher_ = new (std::nothrow) SymmetricCipher)) return OutOfMemory();
  return cipher_->Init(algorithm, key, keyLength, iv, ivLength, decrypt, blockMode, padding,
                       options);
}

int CryptoProvider::SelectHashByName(const char* name, int32_t mode) {
  return SelectHash(HashIdFromName(name), mode);
}

int CryptoProvider::SelectHMACByName(const char* name, const void* key, int32_t keyLength,
                                     int32_t mode) {
  return SelectHMAC(ParseHMACName(name), key, keyLength, mode);
}

int CryptoProvider::SelectCipherByName(const char* name, const uint8_t* key, int32_t keyLength,
                                       const uint8_t* iv, int32_t ivLength, int32_t decrypt,
                                       int32_t blockMode, int32_t padding, int32_t mode,
                                       const char* options) {
  return SelectCipher(CipherIdFromName(name), key, keyLength, iv, ivLength, decrypt, blockMode,
                      padding, mode, options);
}

int CryptoProvider::SelectUMAC(const uint8_t* key, int32_t keyLength, int32_t tagBits) {
  if (int refused = ResolveMode(52, 0, false, kKindUMAC)) return refused;
  // Own code is requested above, so mode 1 can only come from FIPS mode, and UMAC has no CNG
  // engine.
  if (mode_ == 1) return kProviderNoCNGAlgorithm;
  if (!umac_ && !(umac_ = HeapNew<UMACContext>())) return OutOfMemory();
  return umac_->SetKey(key, keyLength, tagBits);
}

// Does not go through ResolveMode: the mode is fixed at 1 and any held engine is replaced, even
// one with the same key. A dataUnitLength of 0 or less keeps the 512 bytes of the new context.
int CryptoProvider::SelectXTS(const uint8_t* key, int32_t keyLength, int32_t dataUnitLength) {
  Release();
  id_ = 53;
  mode_ = 1;
  if (!(xts_ = new (std::nothrow) CNGXTSContext)) return OutOfMemory();
  engineIsCNG_ = true;
  if (int result = xts_->SetUp(key, keyLength)) return result;
  return dataUnitLength > 0 ? xts_->SetDataUnitLength(dataUnitLength) : 0;
}

int CryptoProvider::Reset() {
  const CryptoKind kind = CryptoAlgorithmKind(id_);
  // The kind follows from id_, and the pointer is checked as well because id_ is set even when a
  // selection fails before creating its engine.
  if (kind == kKindHash && hash_) return hash_->Reset();
  if (kind == kKindHMAC && mac_) return mac_->Reset();
  return 0;
}

int CryptoProvider::StartAEAD(const uint8_t* nonce, int32_t nonceLength, int32_t tagLength,
                              const uint8_t* aad, int32_t aadLength, int32_t noPadding) {
  // 12 bytes are the 96 bits named in the text. Own-code GCM skips this test and leaves the nonce
  // to the engine.
  if (mode_ == 1 && id_ == 15 && nonceLength != 12) {
    SetLastErrorText(kCNGGCMIVSizeText);
    return kProviderNotImplemented;
  }
  if (!cipher_) return kProviderNotImplemented;
  return cipher_->StartAEAD(nonce, nonceLength, tagLength, aad, aadLength, noPadding);
}

int CryptoProvider::EncryptXTSUnit(uint8_t* buffer, int32_t length, uint32_t tweakLow,
                                   uint32_t tweakHigh) {
  if (id_ != 53 || !xts_) return kProviderNoCNGAlgorithm;
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
  // make unit 0x100000002. Setting it on each call makes calls independent of one another.
  xts_->SetTweak((uint64_t{tweakHigh} << 32) | tweakLow);
  return xts_->Transform(buffer, length, buffer, true);
}

int CryptoProvider::DecryptXTSUnit(uint8_t* buffer, int32_t length, uint32_t tweakLow,
                                   uint32_t tweakHigh) {
  if (id_ != 53 || !xts_) return kProviderNoCNGAlgorithm;
  // The same unit number as for encryption is needed to get the data back.
  xts_->SetTweak((uint64_t{tweakHigh} << 32) | tweakLow);
  return xts_->Transform(buffer, length, buffer, false);
}

}  // namespace tavrel
