// The chain of the current certificate: the platform's answer where it has one, else built
// from the certificate's own store, the extra certificates and the CA sources, with its trust
// status.
#include <cstring>
#include <string>

#include "core/codec/hex.h"
#include "core/text/string_list.h"
#include "core/text/string_list_split.h"
#include "crypto/hash/hash_object.h"
#include "pki/certificate/certificate.h"
#include "pki/certificate/certificate_store.h"
#include "pki/formats/pem.h"
#include "platform/certificate_chain.h"

namespace tavrel {
namespace {

constexpr uint32_t kStatusNotInValidity = 1;
constexpr uint32_t kStatusUntrusted = 32;
constexpr uint32_t kFlagIgnoreValidity = 1;
constexpr uint32_t kFlagIgnoreUntrustedRoot = 16;

constexpr uint32_t kEdDSANotSupported = 0x80090008;
constexpr int kResultChainFailed = 275;

int AppendElement(void* context, const uint8_t* der, int32_t length) {
  return static_cast<StringList*>(context)->Append(der, length);
}

int AppendPointer(CertificatePool& pool, X509Certificate* certificate) {
  const int32_t n = pool.Count();
  const int result = pool.SetCount(n + 1);
  return result ? result : pool.Store(n, certificate);
}

int AppendAll(CertificatePool& pool, const CertificatePool& more) {
  for (int32_t i = 0; i < more.Count(); ++i) {
    if (int result = AppendPointer(pool, more.GetAt(i))) return result;
  }
  return 0;
}

bool ThumbprintListed(const X509Certificate& certificate, const StringList& thumbprints) {
  HashObject hash;
  ByteString digest, text;
  if (hash.SetAlgorithmByName("SHA256") != 0 ||
      hash.HashData(certificate.encoding.CStr(),
                    static_cast<uint32_t>(certificate.encoding.Length()), digest) != 0 ||
      HexEncode(text, digest.CStr(), digest.Length()) != 0) {
    return false;
  }
  return thumbprints.Find(text.CStr()) >= 0;
}

// Trusted: the same subject and public key as a trusted certificate, or the same encoding.
bool IsTrusted(const X509Certificate& certificate, const CertificatePool& trusted) {
  for (int32_t i = 0; i < trusted.Count(); ++i) {
    const X509Certificate* anchor = trusted.GetAt(i);
    if (anchor->encoding.Equals(certificate.encoding)) return true;
    if (anchor->tbs.subjectText.Equals(certificate.tbs.subjectText) &&
        anchor->tbs.keyInfo.key.Equals(certificate.tbs.keyInfo.key)) {
      return true;
    }
  }
  return false;
}

bool SelfIssued(const X509Certificate& certificate) {
  return certificate.tbs.issuerText.Equals(certificate.tbs.subjectText);
}

uint32_t ApplyFlags(uint32_t status, uint32_t flags, bool endsSelfIssued) {
  if (flags & kFlagIgnoreValidity) status &= ~kStatusNotInValidity;
  if ((flags & kFlagIgnoreUntrustedRoot) && endsSelfIssued) status &= ~kStatusUntrusted;
  return status;
}

// One Certificate per DER, appended to the list.
int AppendEncoded(Certificate& owner, CertificateList& out, const void* der, int32_t length) {
  Certificate* element = new (std::nothrow) Certificate();
  if (!element) return owner.CheckOutOfMemory(200);
  if (int result = element->SetEncoded(der, length)) {
    owner.SetLastErrorAndCode(result, element->LastErrorText.CStr());
    delete element;
    return result;
  }
  const int32_t n = out.Count();
  if (int result = out.SetCount(n + 1)) {
    delete element;
    return owner.CheckOutOfMemory(result);
  }
  return out.Store(n, element);
}

// Loads each ";"-separated source into its own store of the holder; required sources fail the
// whole load.
int LoadSources(Certificate& owner, const char* sources, bool required,
                PtrArray<KeyStore, Deletion::kDelete>& holder, CertificatePool& out) {
  if (!sources || !*sources) return 0;
  StringList entries;
  if (int result = SplitStringTrimmed(sources, ";", &entries)) return result;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    KeyStore* store = new (std::nothrow) KeyStore();
    if (!store) return owner.CheckOutOfMemory(200);
    ByteString errorText;
    int result = store->Load(entries.Item(i), entries.ItemLength(i), true, "", &errorText, nullptr);
    if (result) {
      delete store;
      if (!required) continue;
      owner.SetLastErrorAndCode(result, errorText.CStr());
      return result;
    }
    const int32_t n = holder.Count();
    if ((result = holder.SetCount(n + 1)) != 0) {
      delete store;
      return owner.CheckOutOfMemory(result);
    }
    holder.Store(n, store);
    if ((result = store->CollectCertificates(out)) != 0) return owner.CheckOutOfMemory(result);
  }
  return 0;
}

}  // namespace

int GetWindowsChain(Certificate& certificate, StringList& chain, uint32_t& errorStatus,
                    uint32_t& infoStatus) {
  chain.Clear();
  errorStatus = 0;
  infoStatus = 0;
  const X509Certificate* current = certificate.keyStore.GetCurrentCertificate();
  if (!current) {
    certificate.SetLastErrorAndCode(kResultCertificateNotFound,
                                    "A certificate must be specified prior to this operation.");
    return kResultCertificateNotFound;
  }
  // The system context (built on first use) brings its own store along: a PFX's other
  // certificates help build the chain. Without one (a PFX the system does not import) the DER
  // alone is asked about, and the failed build leaves no error behind.
  const int32_t earlierCode = certificate.LastErrorCode;
  TextString earlierText;
  if (int result = earlierText.AssignString(certificate.LastErrorText)) return result;
  void* context = GetPrivateKeyHandle(certificate);
  if (!context) {
    certificate.LastErrorCode = earlierCode;
    if (int result = certificate.LastErrorText.AssignString(earlierText)) return result;
  }
  const uint32_t error =
      context ? plat::GetContextChain(context, AppendElement, &chain, errorStatus, infoStatus)
              : plat::GetCertificateChain(current->encoding.Bytes(), current->encoding.Length(),
                                          AppendElement, &chain, errorStatus, infoStatus);
  if (error == plat::kNoChainEngine) {
    // No system engine: the certificate alone, not known to be trusted.
    errorStatus = kStatusUntrusted;
    return chain.Append(current->encoding.CStr(), current->encoding.Length());
  }
  if (error == kEdDSANotSupported && certificate.keyStore.GetCurrentKey() &&
      certificate.keyStore.GetCurrentKey()->keyType == kKeyEdDSA) {
    chain.Clear();
    return 0;
  }
  if (error) {
    chain.Clear();
    certificate.SetErrorWithHex("Cannot get certificate chain (error 0x", error, ").");
    certificate.LastErrorCode = kResultChainFailed;
    return kResultChainFailed;
  }
  return 0;
}

int Certificate::GetChain(CertificateList& out, uint32_t& status, uint32_t flags,
                          const char* extraCertificates, const char* requiredCASources,
                          const char* optionalCASources, const char* excludedThumbprints) {
  status = 0;
  X509Certificate* current = keyStore.GetCurrentCertificate();
  const bool noExtra = !extraCertificates || !*extraCertificates;
  if (noExtra && (!requiredCASources || !*requiredCASources)) {
    StringList platform;
    uint32_t errorStatus = 0, infoStatus = 0;
    if (int result = GetWindowsChain(*this, platform, errorStatus, infoStatus)) return result;
    if (platform.Count() > 1 || IsIssuedBy(*this)) {
      for (int32_t i = 0; i < platform.Count(); ++i) {
        if (int result = AppendEncoded(*this, out, platform.Item(i), platform.ItemLength(i)))
          return result;
      }
      status = ApplyFlags(errorStatus, flags, current && SelfIssued(*current));
      return 0;
    }
  }
  if (!current) {
    SetLastErrorAndCode(kResultCertificateNotFound,
                        "A certificate must be specified prior to this operation.");
    return kResultCertificateNotFound;
  }
  // Trusted sources are offered to the chain builder before the other candidates.
  PtrArray<KeyStore, Deletion::kDelete> sourceStores;
  CertificatePool trusted, candidates, extra;
  if (int result = LoadSources(*this, requiredCASources, true, sourceStores, trusted))
    return result;
  if (int result = LoadSources(*this, optionalCASources, false, sourceStores, trusted))
    return result;
  KeyStore extraStore;
  if (!noExtra) {
    ByteString errorText;
    if (int result = extraStore.Load(extraCertificates, -1, false, "", &errorText, nullptr)) {
      SetLastErrorAndCode(result, errorText.CStr());
      return result;
    }
    if (int result = extraStore.CollectCertificates(extra)) return CheckOutOfMemory(result);
  }
  StringList excluded;
  if (excludedThumbprints && *excludedThumbprints)
    SplitStringTrimmed(excludedThumbprints, ",", &excluded);
  int result = AppendAll(candidates, trusted);
  if (!result) result = keyStore.CollectCertificates(candidates);
  for (int32_t i = 0; i < extra.Count() && !result; ++i) {
    if (!ThumbprintListed(*extra.GetAt(i), excluded))
      result = AppendPointer(candidates, extra.GetAt(i));
  }
  if (result) return CheckOutOfMemory(result);
  CertificateChain chain;
  if ((result = BuildChain(current, candidates, chain)) != 0) {
    SetLastErrorAndCode(result, "Failed to get the certificate chain");
    return result;
  }
  uint32_t chainStatus = kStatusUntrusted;
  for (int32_t i = 0; i < chain.Count(); ++i) {
    const X509Certificate* element = chain.GetAt(i);
    if (CheckValidityPeriod(element->tbs.notBefore.CStr(), element->tbs.notAfter.CStr()) != 0)
      chainStatus |= kStatusNotInValidity;
  }
  for (int32_t i = chain.Count() - 1; i >= 0; --i) {
    if (IsTrusted(*chain.GetAt(i), trusted)) {
      chainStatus &= ~kStatusUntrusted;
      break;
    }
  }
  const X509Certificate* last = chain.GetAt(chain.Count() - 1);
  chainStatus = ApplyFlags(chainStatus, flags, last && SelfIssued(*last));
  for (int32_t i = 0; i < chain.Count(); ++i) {
    const ByteString& der = chain.GetAt(i)->encoding;
    if ((result = AppendEncoded(*this, out, der.CStr(), der.Length())) != 0) return result;
  }
  if ((chainStatus & kStatusUntrusted) && last) {
    Certificate top;
    ByteString pem;
    StringList platform;
    uint32_t errorStatus = 0, infoStatus = 0;
    if (PEMEncode(last->encoding.CStr(), last->encoding.Length(), "CERTIFICATE", pem) == 0 &&
        top.SetEncoded(pem.CStr(), pem.Length()) == 0 &&
        GetWindowsChain(top, platform, errorStatus, infoStatus) == 0 && errorStatus == 0 &&
        platform.Count() > 0) {
      for (int32_t i = 1; i < platform.Count(); ++i) {
        if ((result = AppendEncoded(*this, out, platform.Item(i), platform.ItemLength(i))) != 0)
          return result;
      }
      chainStatus &= ~kStatusUntrusted;
    }
  }
  status = chainStatus;
  return 0;
}

}  // namespace tavrel
