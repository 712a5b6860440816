#include "pubkey/keys/platform_ec_key.h"

#include "core/text/byte_order.h"
#include "crypto/cng/cng_key_operations.h"
#include "crypto/cng/cng_names.h"
#include "pubkey/ec/ec_engine.h"
#include "pubkey/keys/cng_certificate_key.h"
#include "pubkey/keys/cng_key_blobs.h"
#include "pubkey/pubkey_results.h"

namespace tavrel {
namespace {

const plat::NcryptECFunctions& Table() {
  return plat::NcryptECTable();
}

int ExportBlob(plat::NcryptHandle key, const char16_t* type, ByteString& blob) {
  const plat::NcryptECFunctions& t = Table();
  if (!t.NCryptExportKey) return -1;
  return CNGSizedCall(blob, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.NCryptExportKey(key, 0, type, nullptr, buffer, size, got, 0);
  });
}

int DeriveWithList(plat::NcryptHandle secret, KDFParameters& params, ByteString& out) {
  const plat::NcryptECFunctions& t = Table();
  if (!t.NCryptDeriveKey) return -1;
  CNGBufferList* list = params.List();
  return CNGSizedCall(out, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.NCryptDeriveKey(secret, params.kdf, list, buffer, size, got, 0);
  });
}

}  // namespace

int ImportECKeyToCNG(const ECKeyParts& parts, bool privateBlob, bool agreement,
                     plat::NcryptHandle& key, plat::NcryptHandle& provider) {
  WipingString blob;
  if (int e = parts.ToCNGBlob(privateBlob, agreement, blob)) return e;
  const plat::NcryptECFunctions& t = Table();
  FreeNCryptObject(t, key);
  if (int status = OpenNCryptStorageProvider(t, provider)) return status;
  if (!t.NCryptImportKey) return -1;
  int status =
      t.NCryptImportKey(provider, 0, privateBlob ? u"ECCPRIVATEBLOB" : u"ECCPUBLICBLOB", nullptr,
                        &key, blob.Bytes(), static_cast<uint32_t>(blob.Length()), 0);
  if (status) key = 0;
  return status;
}

PlatformECKey::~PlatformECKey() {
  FreeNCryptObject(Table(), key_);
}

int PlatformECKey::SetParts(const ECKeyParts& source) {
  if (int e = parts_.Copy(source)) return e;
  plat::NcryptHandle provider = 0;
  int status = ImportECKeyToCNG(parts_, parts_.HasPrivateKey(), false, key_, provider);
  FreeNCryptObject(Table(), provider);
  return status;
}

int PlatformECKey::Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
                          int32_t signatureLength, int32_t& valid) {
  valid = 0;
  if (!hash || hashLength <= 0) return kResultECNoHash;
  if (!signature || signatureLength <= 0) return kResultECEmptySignature;
  if (parts_.x.IsEmpty() || parts_.y.IsEmpty()) return kResultECNoPublicKey;
  ByteString raw;
  if (int e = ECDSASignatureDERToCNG(signature, signatureLength,
                                     NISTCurveCoordinateBytes(parts_.curveId), raw))
    return e;
  if (!key_) return kResultECNoPublicKey;
  const plat::NcryptECFunctions& t = Table();
  if (!t.NCryptVerifySignature) return -1;
  int verified = 0;
  const int status = CNGVerifyResult(
      t.NCryptVerifySignature(key_, nullptr, hash, static_cast<uint32_t>(hashLength), raw.Bytes(),
                              static_cast<uint32_t>(raw.Length()), 0),
      verified);
  valid = verified;
  return status;
}

int PlatformECKey::Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) {
  if (!key_) return kResultECNoPrivateKey;
  const plat::NcryptECFunctions& t = Table();
  if (!t.NCryptSignHash) return -1;
  return CNGSizedCall(out, [&](uint8_t* buffer, uint32_t size, uint32_t* got) {
    return t.NCryptSignHash(key_, nullptr, hash, static_cast<uint32_t>(hashLength), buffer, size,
                            got, 0);
  });
}

int PlatformECKey::EdDSAVerify(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t& valid,
                               int, const uint8_t*, int32_t) {
  valid = 0;
  return kResultECUnknownCurve;
}

int PlatformECKey::EdDSASign(const uint8_t*, int32_t, ByteString&, int, const uint8_t*, int32_t) {
  return kResultECUnknownCurve;
}

int PlatformECKey::AgreeSecret(const ECKeyParts& peer, plat::NcryptHandle& secret) {
  const plat::NcryptECFunctions& t = Table();
  plat::NcryptHandle provider = 0, own = 0, other = 0;
  int status = ImportECKeyToCNG(parts_, true, true, own, provider);
  if (!status) status = ImportECKeyToCNG(peer, false, true, other, provider);
  if (!status)
    status = t.NCryptSecretAgreement ? t.NCryptSecretAgreement(own, other, &secret, 0) : -1;
  FreeNCryptObject(t, own);
  FreeNCryptObject(t, other);
  FreeNCryptObject(t, provider);
  return status;
}

int PlatformECKey::DeriveKey(const ECKeyParts& peer, int32_t method, ByteString& out,
                             const uint8_t* first, int32_t firstLength, const uint8_t* second,
                             int32_t secondLength, const uint8_t* hmacKey, int32_t hmacKeyLength) {
  if (int e = CheckDeriveKey(parts_, peer, method, firstLength, secondLength)) return e;
  plat::NcryptHandle secret = 0;
  int status = AgreeSecret(peer, secret);
  KDFParameters params;
  BuildKDFParameters(method, first, firstLength, second, secondLength, hmacKey, hmacKeyLength,
                     params);
  if (!status) status = DeriveWithList(secret, params, out);
  FreeNCryptObject(Table(), secret);
  if (!status && method == 99) {
    // CNG hands out the shared x coordinate least significant byte first.
    ReverseBytes(out.Bytes(), out.Length());
  }
  return status;
}

int PlatformECKey::DeriveKeyConcat(const ECKeyParts& peer, const char*, const uint8_t* algorithmId,
                                   int32_t algorithmIdLength, const uint8_t* partyUInfo,
                                   int32_t partyUInfoLength, const uint8_t* partyVInfo,
                                   int32_t partyVInfoLength, const uint8_t* suppPubInfo,
                                   int32_t suppPubInfoLength, const uint8_t* suppPrivInfo,
                                   int32_t suppPrivInfoLength, ByteString& out) {
  if (int e =
          CheckDeriveKeyConcat(parts_, peer, algorithmIdLength, partyUInfoLength, partyVInfoLength))
    return e;
  plat::NcryptHandle secret = 0;
  int status = AgreeSecret(peer, secret);
  KDFParameters params;
  BuildConcatKDFParameters(algorithmId, algorithmIdLength, partyUInfo, partyUInfoLength, partyVInfo,
                           partyVInfoLength, suppPubInfo, suppPubInfoLength, suppPrivInfo,
                           suppPrivInfoLength, params);
  if (!status) status = DeriveWithList(secret, params, out);
  FreeNCryptObject(Table(), secret);
  return status;
}

int PlatformECKey::ExportPublicPart(ECKeyParts& parts) {
  const plat::NcryptECFunctions& t = Table();
  plat::NcryptHandle provider = 0, key = 0;
  int status = ImportECKeyToCNG(parts, true, false, key, provider);
  ByteString blob;
  if (!status) status = ExportBlob(key, u"ECCPUBLICBLOB", blob);
  FreeNCryptObject(t, key);
  FreeNCryptObject(t, provider);
  if (status) return status;
  ECKeyParts read;
  if (int e = read.FromCNGBlob(blob)) return e;
  if (int e = parts.x.AssignString(read.x)) return e;
  return parts.y.AssignString(read.y);
}

int PlatformECKey::CompletePublicPart(ECKeyParts& parts) {
  if (!parts.HasPrivateKey() || parts.HasPublicKey()) return 0;
  if (!parts.IsPlatformCurve()) return kResultECUnknownCurve;
  return ExportPublicPart(parts);
}

int PlatformECKey::CreateKey() {
  const plat::NcryptECFunctions& t = Table();
  FreeNCryptObject(t, key_);
  const int status = NCryptCreateExportableKey(t, CNGECDSAAlgorithmName(parts_.curveId), 0, key_);
  if (status) FreeNCryptObject(t, key_);
  return status;
}

int PlatformECKey::ExportInto(const char16_t* blobType, ECKeyParts& out) {
  WipingString blob;
  if (int status = ExportBlob(key_, blobType, blob)) return status;
  return out.FromCNGBlob(blob);
}

int PlatformECKey::Generate(bool withPrivate, ECKeyParts& out) {
  if (!parts_.HasPublicKey()) {
    if (!parts_.IsPlatformCurve()) return kResultECUnknownCurve;
    if (int status = CreateKey()) return status;
    if (int status = ExportInto(u"ECCPRIVATEBLOB", parts_)) return status;
  }
  return out.Assign(parts_, withPrivate);
}

int PlatformECKey::OpenCertificateKey(const void* certificateContext, const char* pin,
                                      uint32_t flags) {
  FreeNCryptObject(Table(), key_);
  if (int status = AcquireCertificateKey(certificateContext, pin, flags, key_)) return status;
  int status = ExportInto(u"ECCPRIVATEBLOB", parts_);
  if (status) status = ExportInto(u"ECCPUBLICBLOB", parts_);
  return status;
}

}  // namespace tavrel
