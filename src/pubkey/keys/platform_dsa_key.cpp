/*
 * Keeps a DSA key in Windows CNG and moves it between part records and CNG key blobs. SetParts
 * pads the parts, packs them into a blob and imports it into the handle held by key_. Export goes
 * the other way and first creates a key pair if there is no handle and private parts are wanted;
 * Generate builds on it and keeps a copy of the result in parts_. Verify and Sign pass straight to
 * key_.
 */
#include "pubkey/keys/platform_dsa_key.h"

#include "crypto/cng/cng_names.h"
#include "pubkey/keys/cng_key_blobs.h"

namespace tavrel {

int PlatformDSAKey::SetParts(const DSAKeyParts& source) {
  // The old handle goes first, so a load that fails later cannot leave the former key in use.
  key_.ReleaseKey();
  DSAKeyParts padded;
  if (int e = padded.Copy(source)) return e;
  if (int e = padded.PadToSizes()) return e;
  if (int e = parts_.Copy(padded)) return e;
  const plat::CngDSAFunctions& t = plat::CngDSATable();
  if (!t.BCryptOpenAlgorithmProvider || !t.BCryptImportKeyPair || !t.BCryptCloseAlgorithmProvider)
    return -1;
  plat::BcryptHandle algorithm = nullptr;
  int status = t.BCryptOpenAlgorithmProvider(&algorithm, u"DSA", kPrimitiveProvider, 0);
  if (status) return status;
  WipingString blob;
  const char16_t* type = nullptr;
  status = BuildDSAKeyBlob(parts_, blob, &type);
  if (!status)
    status = t.BCryptImportKeyPair(algorithm, nullptr, type, &key_.keyHandle, blob.Bytes(),
                                   static_cast<uint32_t>(blob.Length()), 0);
  // The algorithm handle is needed only for the import and is closed whether that worked or not.
  t.BCryptCloseAlgorithmProvider(algorithm, 0);
  if (status) key_.keyHandle = nullptr;
  return status;
}

int PlatformDSAKey::Export(int32_t bits, DSAKeyParts& out, bool withPrivate) {
  // bits matters only when a pair has to be created; with a handle present, the key it holds is
  // exported.
  if (!key_.keyHandle) {
    if (!withPrivate) return kResultNoKeyHandle;
    if (int status = BCryptCreateKeyPair(key_, bits)) {
      key_.ReleaseKey();
      return status;
    }
  }
  const plat::CngDSAFunctions& t = plat::CngDSATable();
  if (!t.BCryptExportKey) return -1;
  const char16_t* type = withPrivate ? u"DSAPRIVATEBLOB" : u"DSAPUBLICBLOB";
  WipingString blob;
  int status = CNGSizedCall(blob, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.BCryptExportKey(key_.keyHandle, nullptr, type, buffer, size, got, 0);
  });
  if (status) return status;
  return ReadDSAKeyBlob(blob.Bytes(), blob.Length(), out);
}

int PlatformDSAKey::Generate(int32_t keyBits, DSAKeyParts& out) {
  if (int status = Export(keyBits, out, true)) return status;
  return parts_.Copy(out);
}

int PlatformDSAKey::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                           int32_t signatureLength, int32_t& valid) {
  int verified = 0;
  const int status = key_.Verify(hash, hashLength, signature, signatureLength, verified);
  valid = verified;
  return status;
}

int PlatformDSAKey::Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) {
  return key_.Sign(hash, hashLength, out);
}

}  // namespace tavrel
