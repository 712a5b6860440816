// The CNG path of ML-KEM. Keys travel as MLKP (public) and MLKR (private) blobs: magic,
// cbParameterSet, cbKey (32-bit little-endian), the UTF-16 set name with its zero, the key.
#include <cstring>
#include <mutex>

#include "platform/cng_functions.h"
#include "platform/heap.h"
#include "pubkey/mlkem/mlkem.h"

namespace tavrel {
namespace {

constexpr uint32_t kPublicMagic = 0x504B4C4D;   // "MLKP"
constexpr uint32_t kPrivateMagic = 0x524B4C4D;  // "MLKR"
constexpr int32_t kBlobHeaderBytes = 12;
constexpr int kResultBadExportedBlob = 9998;  // shorter than its header or stated lengths

// Opens the process-wide "ML-KEM" handle once; the table's tear-down closes it, after which
// the next use opens it again.
std::mutex g_algorithmLock;

// The lock keeps two first users from each opening a handle and losing one of them. The handle is
// stored only after a successful open, so a failure leaves the table as it was and the next call
// tries again. A table without the open function gives -1.
int OpenAlgorithm(plat::CngKEMFunctions& kem) {
  std::lock_guard<std::mutex> guard(g_algorithmLock);
  if (kem.algorithm) return 0;
  if (!kem.BCryptOpenAlgorithmProvider) return -1;
  plat::BcryptHandle handle = nullptr;
  plat::NtStatus status = kem.BCryptOpenAlgorithmProvider(&handle, u"ML-KEM", nullptr, 0);
  if (status) return status;
  kem.algorithm = handle;
  return 0;
}

// The UTF-16 name of a set with its terminating zero, or null.
const char16_t* SetName(int32_t set, uint32_t& bytes) {
  switch (set) {
    case 512:
      bytes = 8;
      return u"512";
    case 768:
      bytes = 8;
      return u"768";
    case 1024:
      bytes = 10;
      return u"1024";
    default:
      bytes = 0;
      return nullptr;
  }
}

void AppendUInt32LE(ByteString& out, uint32_t value) {
  // Shifting the bytes out one by one fixes the order whatever the host uses: 0x504B4C4D is
  // written as 4D 4C 4B 50, which reads "MLKP".
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out.Append(bytes, 4);
}

// The key of an exported blob, after the header and the set name.
int KeyOfBlob(const ByteString& blob, ByteString& key) {
  if (blob.Length() < kBlobHeaderBytes) return kResultBadExportedBlob;
  const uint8_t* b = blob.Bytes();
  // The top byte is widened before its shift, since moving a byte of 0x80 or more up by 24 would
  // run into the sign bit of an int.
  uint32_t nameBytes = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
  uint32_t keyBytes = b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<uint32_t>(b[11]) << 24);
  // Summed in 64 bits so that two large stated lengths cannot wrap around to a small end. For a
  // public key of set 768 the sum is 12 + 8 + 1184 = 1204. Once end is within the blob's length,
  // keyBytes also fits the int32_t cast below.
  uint64_t end = kBlobHeaderBytes + static_cast<uint64_t>(nameBytes) + keyBytes;
  if (end > static_cast<uint64_t>(blob.Length())) return kResultBadExportedBlob;
  return key.Assign(b + kBlobHeaderBytes + nameBytes, static_cast<int32_t>(keyBytes));
}

int ExportKeyBytes(plat::CngKEMFunctions& kem, plat::BcryptHandle key, const char16_t* type,
                   ByteString& out) {
  uint32_t size = 0;
  // With a null buffer this first call just reports the size needed; the second one fills the
  // buffer and sets size to what was written, to which the blob is then cut.
  plat::NtStatus status = kem.BCryptExportKey(key, nullptr, type, nullptr, 0, &size, 0);
  if (status) return status;
  ByteString blob;
  int result = blob.SetLength(static_cast<int32_t>(size));
  if (result) return result;
  status = kem.BCryptExportKey(key, nullptr, type, blob.Bytes(), size, &size, 0);
  if (status) return status;
  blob.SetLength(static_cast<int32_t>(size));
  result = KeyOfBlob(blob, out);
  // For a private key the blob holds the whole secret, so it is wiped whether or not KeyOfBlob
  // accepted it.
  plat::WipeBytes(blob.Bytes(), static_cast<std::size_t>(blob.Length()));
  return result;
}

// Builds the blob that KeyOfBlob takes apart and hands it to CNG. The caller owns the resulting
// key handle, which the functions here receive straight into a KeyGuard. OpenAlgorithm must have
// succeeded first, because kem.algorithm is used as it stands.
int ImportKey(plat::CngKEMFunctions& kem, bool isPrivate, int32_t set, const uint8_t* keyBytes,
              int32_t keyLength, plat::BcryptHandle& key) {
  uint32_t nameBytes = 0;
  const char16_t* name = SetName(set, nameBytes);
  ByteString blob;
  AppendUInt32LE(blob, isPrivate ? kPrivateMagic : kPublicMagic);
  AppendUInt32LE(blob, nameBytes);
  // A negative length is written as zero, as the cast alone would turn -1 into 4294967295.
  AppendUInt32LE(blob, static_cast<uint32_t>(keyLength < 0 ? 0 : keyLength));
  // A set without a name leaves nameBytes at 0 and adds nothing, so the header still agrees with
  // what follows and the verdict on the blob is left to CNG.
  if (name) blob.Append(name, nameBytes);
  int result = keyBytes && keyLength > 0 ? blob.Append(keyBytes, keyLength) : 0;
  if (result) return result;
  plat::NtStatus status = kem.BCryptImportKeyPair(
      kem.algorithm, nullptr, isPrivate ? u"MLKEMPRIVATEBLOB" : u"MLKEMPUBLICBLOB", &key,
      blob.Bytes(), static_cast<uint32_t>(blob.Length()), 0);
  // Wiped before the status is returned, so a refused import leaves no copy of the key in this
  // buffer either.
  plat::WipeBytes(blob.Bytes(), static_cast<std::size_t>(blob.Length()));
  return status;
}

int GetLengthProperty(plat::CngKEMFunctions& kem, plat::BcryptHandle key, const char16_t* name,
                      uint32_t& value) {
  uint32_t written = 0;
  // The property is read as a 32-bit number, hence the size of 4, straight into the caller's
  // variable.
  return kem.BCryptGetProperty(key, name, reinterpret_cast<uint8_t*>(&value), 4, &written, 0);
}

// Destroys the key when the operation ends.
struct KeyGuard {
  plat::CngKEMFunctions& kem;
  plat::BcryptHandle key = nullptr;
  ~KeyGuard() {
    if (key && kem.BCryptDestroyKey) kem.BCryptDestroyKey(key);
  }
};

}  // namespace

int CNGMLKEMGenerateKeyPair(int32_t parameterSet, ByteString& decapsulationKey,
                            ByteString& encapsulationKey) {
  plat::CngKEMFunctions& kem = plat::CngKEMTable();
  int result = OpenAlgorithm(kem);
  if (result) return result;
  uint32_t nameBytes = 0;
  const char16_t* name = SetName(parameterSet, nameBytes);
  if (!name) return kResultMLKEMBadParameterSet;
  KeyGuard guard{kem};
  // The order of the next three calls matters: CNG accepts the parameter set on a key pair that
  // has been generated but not finalized, and the pair can be exported only once finalized. The
  // length is passed as 0 because the set name decides the size. Each step runs only if the one
  // before it succeeded.
  plat::NtStatus status = kem.BCryptGenerateKeyPair(kem.algorithm, &guard.key, 0, 0);
  if (!status) {
    status = kem.BCryptSetProperty(guard.key, u"ParameterSetName",
                                   reinterpret_cast<uint8_t*>(const_cast<char16_t*>(name)),
                                   nameBytes, 0);
  }
  if (!status) status = kem.BCryptFinalizeKeyPair(guard.key, 0);
  if (status) return status;
  // The private key goes out first; if the public export then fails, decapsulationKey already
  // holds the new key although an error is returned.
  result = ExportKeyBytes(kem, guard.key, u"MLKEMPRIVATEBLOB", decapsulationKey);
  if (result) return result;
  return ExportKeyBytes(kem, guard.key, u"MLKEMPUBLICBLOB", encapsulationKey);
}

int CNGMLKEMEncapsulate(const uint8_t* encapsulationKey, int32_t keyLength, ByteString& ciphertext,
                        ByteString& sharedSecret) {
  plat::CngKEMFunctions& kem = plat::CngKEMTable();
  int result = OpenAlgorithm(kem);
  if (result) return result;
  KeyGuard guard{kem};
  result = ImportKey(kem, false, MLKEMParams::SetOfEncapsulationKey(keyLength), encapsulationKey,
                     keyLength, guard.key);
  if (result) return result;
  uint32_t secretLength = 0, ciphertextLength = 0;
  // The buffer sizes are asked of the imported key rather than kept in a table here. For set 768
  // they are 32 bytes of secret and 1088 of ciphertext.
  result = GetLengthProperty(kem, guard.key, u"KEMSharedSecretLength", secretLength);
  if (!result) result = GetLengthProperty(kem, guard.key, u"KEMCiphertextLength", ciphertextLength);
  if (result) return result;
  ByteString secret, cipher;
  if ((result = secret.SetLength(static_cast<int32_t>(secretLength))) != 0) return result;
  if ((result = cipher.SetLength(static_cast<int32_t>(ciphertextLength))) != 0) return result;
  uint32_t secretWritten = 0, cipherWritten = 0;
  plat::NtStatus status =
      kem.BCryptEncapsulate(guard.key, secret.Bytes(), secretLength, &secretWritten, cipher.Bytes(),
                            ciphertextLength, &cipherWritten, 0);
  if (status) return status;
  // The results are built in local buffers and copied out by the written counts, so a failed
  // encapsulation leaves both outputs untouched. The secret is handed over only if the ciphertext
  // was, and its local copy is wiped in either case; the ciphertext is public and needs no wipe.
  result = ciphertext.Assign(cipher.Bytes(), static_cast<int32_t>(cipherWritten));
  if (!result) result = sharedSecret.Assign(secret.Bytes(), static_cast<int32_t>(secretWritten));
  plat::WipeBytes(secret.Bytes(), static_cast<std::size_t>(secret.Length()));
  return result;
}

int CNGMLKEMDecapsulate(const uint8_t* decapsulationKey, int32_t keyLength,
                        const uint8_t* ciphertext, int32_t ciphertextLength,
                        ByteString& sharedSecret) {
  plat::CngKEMFunctions& kem = plat::CngKEMTable();
  int result = OpenAlgorithm(kem);
  if (result) return result;
  KeyGuard guard{kem};
  // The set follows from the key length, 2400 bytes meaning 768. The ciphertext length is not
  // compared here but passed on, so a wrong one comes back as a CNG status.
  result = ImportKey(kem, true, MLKEMParams::SetOfDecapsulationKey(keyLength), decapsulationKey,
                     keyLength, guard.key);
  if (result) return result;
  uint32_t secretLength = 0;
  result = GetLengthProperty(kem, guard.key, u"KEMSharedSecretLength", secretLength);
  if (result) return result;
  ByteString secret;
  if ((result = secret.SetLength(static_cast<int32_t>(secretLength))) != 0) return result;
  uint32_t written = 0;
  plat::NtStatus status =
      kem.BCryptDecapsulate(guard.key, ciphertext, static_cast<uint32_t>(ciphertextLength),
                            secret.Bytes(), secretLength, &written, 0);
  if (status) return status;
  result = sharedSecret.Assign(secret.Bytes(), static_cast<int32_t>(written));
  plat::WipeBytes(secret.Bytes(), static_cast<std::size_t>(secret.Length()));
  return result;
}

}  // namespace tavrel
