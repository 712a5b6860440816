// The EC key held by CNG (P-256, P-384, P-521): an NCrypt key of the software key storage
// provider (or a certificate's key kept by Windows) beside the object's own copy of the parts.
// Agreement runs through CNG's secret agreement and key derivation functions.
#pragma once

#include "platform/cng_functions.h"
#include "pubkey/keys/key_interfaces.h"

namespace tavrel {

constexpr int kResultECEmptySignature = 1405;

// Imports parts (private with privateBlob, "ECK" blobs with agreement) into key, freeing what key
// held; provider receives the open provider, which the caller frees.
int ImportECKeyToCNG(const ECKeyParts& parts, bool privateBlob, bool agreement,
                     plat::NcryptHandle& key, plat::NcryptHandle& provider);

class PlatformECKey : public ECKey {
 public:
  PlatformECKey() { parts_.curveId = 0; }
  ~PlatformECKey() override;
  PlatformECKey(const PlatformECKey&) = delete;
  PlatformECKey& operator=(const PlatformECKey&) = delete;

  ECKeyParts& GetParts() override { return parts_; }
  int SetParts(const ECKeyParts& source) override;
  int Verify(const uint8_t* hash, int32_t hashLength, const uint8_t* signature,
             int32_t signatureLength, int32_t& valid) override;
  int Sign(const uint8_t* hash, int32_t hashLength, ByteString& out) override;
  int EdDSAVerify(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t& valid, int,
                  const uint8_t*, int32_t) override;
  int EdDSASign(const uint8_t*, int32_t, ByteString&, int, const uint8_t*, int32_t) override;
  int DeriveKey(const ECKeyParts& peer, int32_t method, ByteString& out, const uint8_t* first,
                int32_t firstLength, const uint8_t* second, int32_t secondLength,
                const uint8_t* hmacKey, int32_t hmacKeyLength) override;
  int DeriveKeyConcat(const ECKeyParts& peer, const char* hashName, const uint8_t* algorithmId,
                      int32_t algorithmIdLength, const uint8_t* partyUInfo,
                      int32_t partyUInfoLength, const uint8_t* partyVInfo, int32_t partyVInfoLength,
                      const uint8_t* suppPubInfo, int32_t suppPubInfoLength,
                      const uint8_t* suppPrivInfo, int32_t suppPrivInfoLength,
                      ByteString& out) override;
  int CompletePublicPart(ECKeyParts& parts) override;

  // A new key on the own curveId (unless the own parts hold a public key), copied into out with
  // its private part when withPrivate is set.
  int Generate(bool withPrivate, ECKeyParts& out);
  int OpenCertificateKey(const void* certificateContext, const char* pin, uint32_t flags);
  int CreateKey();
  // x and y of a private key through an import and a public export.
  static int ExportPublicPart(ECKeyParts& parts);
  // The NCrypt secret of the own private key and peer.
  int AgreeSecret(const ECKeyParts& peer, plat::NcryptHandle& secret);

  plat::NcryptHandle KeyHandle() const { return key_; }

 private:
  int ExportInto(const char16_t* blobType, ECKeyParts& out);

  plat::NcryptHandle key_ = 0;
  ECKeyParts parts_;
};

}  // namespace tavrel
