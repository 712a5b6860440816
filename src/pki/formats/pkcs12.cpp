// PFXContent::Parse: MacData checked first, then every ContentInfo of the AuthenticatedSafe
// and every SafeBag of its SafeContents.
#include "pki/formats/pkcs12.h"

#include <cstring>

#include "crypto/crypto_provider.h"
#include "crypto/hash/hash_object.h"
#include "crypto/hash/hmac_object.h"
#include "pki/asn1/asn1_element.h"
#include "pki/asn1/asn1_results.h"
#include "pki/formats/asn1_tree.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pkcs8_decrypt.h"

namespace tavrel {

// Used both for a MAC that does not match and for a failed decryption, as a wrong password can
// cause either.
const char kPFXIntegrityText[] = "PFX integrity check failed (wrong password or damaged file).";

namespace {

constexpr char kDataOid[] = "1.2.840.113549.1.7.1";
constexpr char kEncryptedDataOid[] = "1.2.840.113549.1.7.6";
constexpr char kKeyBagOid[] = "1.2.840.113549.1.12.10.1.1";
constexpr char kShroudedBagOid[] = "1.2.840.113549.1.12.10.1.2";
constexpr char kCertBagOid[] = "1.2.840.113549.1.12.10.1.3";
constexpr char kLocalKeyIdOid[] = "1.2.840.113549.1.9.21";
constexpr char kFriendlyNameOid[] = "1.2.840.113549.1.9.20";
constexpr char kX509CertificateOid[] = "1.2.840.113549.1.9.22.1";
constexpr char kKeyNotParsedText[] = "Private key is not parsed.";

// Codes of a failed decryption that are not turned into the wrong-password code.
bool PassedUp(int result) {
  // Both codes mean that the algorithm cannot be run here, so another password would not help. The
  // callers turn other decryption failures into kResultPFXIntegrity.
  return result == kResultUnsupportedAlgorithm || result == kResultFIPSRefused;
}

// FindMacDigest searches by oid, PKCS12Mac by hash; the name must also be one that
// SetAlgorithmByName accepts. block is the hash's input block in bytes, which the PKCS#12 key
// derivation needs.
struct MacDigest {
  const char* oid;
  const char* hash;
  int32_t block;
};

constexpr MacDigest kMacDigests[] = {{"1.3.14.3.2.26", "SHA1", 64},
                                     {"2.16.840.1.101.3.4.2.4", "SHA-224", 64},
                                     {"2.16.840.1.101.3.4.2.1", "SHA-256", 64},
                                     {"2.16.840.1.101.3.4.2.2", "SHA-384", 128},
                                     {"2.16.840.1.101.3.4.2.3", "SHA-512", 128}};

int Fail(ByteString& errorText, const char* text, int code) {
  errorText.AssignCStr(text);
  return code;
}

// The bytes of an OCTET STRING, primitive or constructed (BER), or of an implicit [0] one.
int OctetsOf(ByteString& errorText, const Asn1Element* element, ByteString& out) {
  // Lets callers pass the result of GetChild without a null check of their own.
  if (!element) return kAsn1NotFound;
  // BER writers may split the string into chunks, which have to be joined before use.
  if (element->IsConstructed()) return ConcatOctetStrings(errorText, *element, out);
  return element->GetContent(out);
}

bool SameBytes(const ByteString& a, const ByteString& b) {
  if (a.Length() != b.Length()) return false;
  // Gathers the differing bits of all bytes and has no early exit, so the time does not tell where
  // the first difference lies. Only unequal lengths return at once.
  uint8_t difference = 0;
  for (int32_t i = 0; i < a.Length(); ++i) difference |= a.Bytes()[i] ^ b.Bytes()[i];
  return difference == 0;
}

int FindMacDigest(const char* oid, const MacDigest*& out) {
  for (const MacDigest& d : kMacDigests) {
    if (!std::strcmp(d.oid, oid)) {
      out = &d;
      return 0;
    }
  }
  return kResultUnsupportedAlgorithm;
}

}  // namespace

// Derives a MAC key from password and salt, then computes the HMAC of data with it. bmpEmpty
// selects the other form of an empty password, one zero byte, which Parse tries second.
int PKCS12Mac(const char* hashName, const char* password, bool bmpEmpty, const ByteString& salt,
              int32_t iterations, const ByteString& data, ByteString& out) {
  const MacDigest* digest = nullptr;
  for (const MacDigest& d : kMacDigests) {
    if (!std::strcmp(d.hash, hashName)) digest = &d;
  }
  if (!digest) return kResultUnsupportedAlgorithm;
  HashObject hash;
  int result = hash.SetAlgorithmByName(hashName);
  if (result) return result;
  ByteString probe;
  // Hashing nothing yields the digest size, which is the length of the MAC key: 32 bytes for
  // SHA-256, for example.
  if ((result = hash.HashData("", 0, probe)) != 0) return result;
  PKCS12PBEParams params;
  params.blockLength = digest->block;
  result = params.hashName.AssignCStr(hashName);
  if (!result) result = params.password.AssignCStr(password ? password : "");
  if (!result) result = params.salt.AssignString(salt);
  WipingString key;
  if (!result) result = PKCS12DeriveKey(params, 3, iterations, probe.Length(), key, bmpEmpty);
  if (result) return result;
  HMACObject mac;
  if ((result = mac.Init(static_cast<int32_t>(hash.id), key.CStr(), key.Length())) != 0)
    return result;
  return mac.ComputeMAC(data.CStr(), static_cast<uint32_t>(data.Length()), out);
}

namespace {

// An empty string stands for an absent attribute. Both hold the raw content octets; the friendly
// name is not converted to another character encoding.
struct BagAttributes {
  ByteString localKeyId;
  ByteString friendlyName;
};

int ReadBagAttributes(const Asn1Element* set, BagAttributes& out) {
  // The attributes of a bag are optional; without them both fields stay empty.
  if (!set) return 0;
  for (Asn1Element* attribute = set->FirstChild(); attribute;
       attribute = attribute->NextSibling()) {
    ByteString oid;
    // An unreadable attribute is skipped and does not fail the bag, as attributes only help to
    // match and name entries.
    if (OidOf(attribute->GetChild(0), oid) != 0) continue;
    Asn1Element* values = attribute->GetChild(1);
    // Only the first value of an attribute's set is read.
    Asn1Element* first = values ? values->GetChild(0) : nullptr;
    if (!first) continue;
    if (!std::strcmp(oid.CStr(), kLocalKeyIdOid)) first->GetContent(out.localKeyId);
    if (!std::strcmp(oid.CStr(), kFriendlyNameOid)) first->GetContent(out.friendlyName);
  }
  return 0;
}

// Decodes into a local entry first, so a malformed key leaves pfx unchanged.
int AddKey(PFXContent& pfx, const ByteString& der, const BagAttributes& attributes) {
  KeyEntry entry;
  int result = DecodePrivateKeyInfo(der.CStr(), der.Length(), entry);
  if (result) return result;
  int32_t index = pfx.keys.Count();
  if ((result = pfx.keys.SetCount(index + 1)) != 0) return result;
  KeyEntry* stored = pfx.keys.GetOrCreate(index);
  if (!stored || stored->Copy(entry) != 0) return 200;
  // One identifier per key, empty when the bag has none, keeps keyIds in step with keys. GetKey
  // relies on this when it uses an index of one list in the other.
  return pfx.keyIds.Append(attributes.localKeyId.CStr(), attributes.localKeyId.Length());
}

// The encrypted content of an EncryptedPrivateKeyInfo or EncryptedContentInfo decrypted. An
// empty password that does not give one well-formed element is tried again in the form of a
// password of one zero byte (BMP 00 00), as other writers derive the key from it.
int DecryptWith(ByteString& errorText, const Asn1Element& algorithm, const ByteString& data,
                const char* password, ByteString& out) {
  ByteString oid, parameters;
  int32_t iterations = 0;
  // Gives the scheme's OID, its parameters and the iteration count, which both attempts below
  // share.
  int result = DecodePBEAlgorithm(errorText, algorithm, oid, parameters, iterations);
  if (result) return result;
  result = DecryptShroudedKey(data, oid.CStr(), parameters, iterations, password, out);
  // The message names the OID, and the return comes before the retry, since the other password
  // form cannot help here.
  if (result == kResultUnsupportedAlgorithm) {
    errorText.AssignCStr("Unsupported PKCS#12 encryption algorithm: ");
    errorText.AppendString(oid);
    return result;
  }
  const bool empty = !password || !*password;
  // A result of 0 is not enough: a wrong key can by chance leave plausible padding. The output
  // must also be exactly one ASN.1 element, which both a SafeContents and a PrivateKeyInfo are.
  // The result of the second attempt is final.
  if (empty && (result != 0 || !Asn1Element(out.CStr(), out.Length()).IsSingleElement()))
    result = DecryptShroudedKey(data, oid.CStr(), parameters, iterations, "", out, true);
  return result;
}

// Reads the bags in order into pfx. The first bad bag ends the reading, and entries added before
// it remain.
int ReadSafeContents(PFXContent& pfx, const ByteString& der, const char* password,
                     ByteString& errorText) {
  Asn1Element contents;
  int result = ParseAsn1Tree(contents, der.CStr(), der.Length());
  if (result) return Fail(errorText, "Failed to decode SafeContents.", result);
  for (Asn1Element* bag = contents.FirstChild(); bag; bag = bag->NextSibling()) {
    ByteString bagId;
    if ((result = OidOf(bag->GetChild(0), bagId)) != 0)
      return Fail(errorText, "Failed to decode SafeBag.", result);
    // A SafeBag is the bag type, a wrapper around the value, and optional attributes; the value is
    // the wrapper's first child.
    Asn1Element* wrapper = bag->GetChild(1);
    Asn1Element* value = wrapper ? wrapper->GetChild(0) : nullptr;
    if (!value) return Fail(errorText, "Failed to decode SafeBag.", kAsn1NotFound);
    BagAttributes attributes;
    ReadBagAttributes(bag->GetChild(2), attributes);
    if (!std::strcmp(bagId.CStr(), kKeyBagOid)) {
      // This bag holds the PrivateKeyInfo unencrypted, so it goes straight to AddKey.
      if (AddKey(pfx, *value, attributes) != 0)
        return Fail(errorText, kKeyNotParsedText, kResultPFXIntegrity);
    } else if (!std::strcmp(bagId.CStr(), kShroudedBagOid)) {
      ByteString encrypted;
      // Receives the private key in clear, hence the wiping string.
      WipingString plain;
      Asn1Element* algorithm = value->GetChild(0);
      // The count is tested first, so that GetChild(1) can be used without a null check; algorithm
      // is used only after this test as well.
      if (value->ChildCount() != 2 || value->GetChild(1)->GetContent(encrypted) != 0)
        return Fail(errorText, "Failed to parse PKCS8ShroudedKeyBag.", kAsn1Malformed);
      if ((result = DecryptWith(errorText, *algorithm, encrypted, password, plain)) != 0) {
        // A more exact message from DecryptWith, such as the unsupported algorithm, is kept.
        if (errorText.IsEmpty()) errorText.AssignCStr(kPFXIntegrityText);
        return PassedUp(result) ? result : kResultPFXIntegrity;
      }
      if (AddKey(pfx, plain, attributes) != 0)
        return Fail(errorText, kKeyNotParsedText, kResultPFXIntegrity);
    } else if (!std::strcmp(bagId.CStr(), kCertBagOid)) {
      Asn1Element* certWrapper = value->GetChild(1);
      ByteString certificate, certId;
      // Only X.509 certificates are taken; another certificate type fails the whole parse.
      if (OidOf(value->GetChild(0), certId) != 0 ||
          std::strcmp(certId.CStr(), kX509CertificateOid) != 0)
        return Fail(errorText, "Failed to parse CertBag.", kAsn1Malformed);
      if (!certWrapper || OctetsOf(errorText, certWrapper->GetChild(0), certificate) != 0)
        return Fail(errorText, "Failed to decode certificate bag.", kAsn1Malformed);
      // The three lists grow together, with empty strings for missing attributes, so one index
      // serves for the certificate, its identifier and its name.
      result = pfx.certificates.Append(certificate.CStr(), certificate.Length());
      if (!result)
        result = pfx.certIds.Append(attributes.localKeyId.CStr(), attributes.localKeyId.Length());
      if (!result)
        result =
            pfx.certNames.Append(attributes.friendlyName.CStr(), attributes.friendlyName.Length());
      if (result) return result;
    } else {
      // A bag of another type is an error and is not skipped.
      return Fail(errorText, "Failed to parse SafeBag.", kAsn1Malformed);
    }
  }
  return 0;
}

}  // namespace

// Checks the MAC over the AuthenticatedSafe, then reads its ContentInfos. The lists are not
// cleared at the start, and a failure part way leaves what was already read, so use a fresh object
// and drop it on failure.
int PFXContent::Parse(const void* der, int32_t length, const char* password,
                      ByteString& errorText) {
  Asn1Element pfx;
  int result = ParseAsn1Tree(pfx, der, length);
  if (result) return Fail(errorText, "Failed to decode PFX.", result);
  // The version and authSafe are required; MacData, the third child, is optional.
  if (pfx.ChildCount() < 2) return Fail(errorText, "Failed to decode PFX.", kAsn1NotFound);
  Asn1Element* authSafe = pfx.GetChild(1);
  ByteString contentType, safeBytes;
  if (OidOf(authSafe->GetChild(0), contentType) != 0 ||
      std::strcmp(contentType.CStr(), kDataOid) != 0 || !authSafe->GetChild(1))
    return Fail(errorText, "Failed to decode PFX authSafe.", kAsn1NotFound);
  // These exact octets are both the input of the MAC and the text parsed later as the
  // AuthenticatedSafe.
  if ((result = OctetsOf(errorText, authSafe->GetChild(1)->GetChild(0), safeBytes)) != 0)
    return Fail(errorText, "Failed to decode PFX authSafe.", result);

  if (Asn1Element* macData = pfx.GetChild(2)) {
    Asn1Element* digestInfo = macData->GetChild(0);
    Asn1Element* algorithm = digestInfo ? digestInfo->GetChild(0) : nullptr;
    ByteString digestOid, expected, salt;
    // The count may be left out of the file and is then 1.
    int32_t iterations = 1;
    // The order matters: with at least two children macData has a child 0, so digestInfo is not
    // null when its own count is read.
    if (macData->ChildCount() < 2 || digestInfo->ChildCount() != 2)
      return Fail(errorText, "Failed to decode PFX MacData.", kAsn1NotFound);
    if (!algorithm || OidOf(algorithm->GetChild(0), digestOid) != 0 || !digestInfo->GetChild(1) ||
        digestInfo->GetChild(1)->GetContent(expected) != 0 || !macData->GetChild(1) ||
        macData->GetChild(1)->GetContent(salt) != 0)
      return Fail(errorText, "Failed to decode PFX MacData.", kAsn1Malformed);
    if (Asn1Element* count = macData->GetChild(2)) {
      // The upper bound limits the work a file can demand, as the derivation runs before the
      // password is known to be right.
      if (count->GetSignedIntAt(0, iterations) != 0 || iterations < 1 ||
          iterations > MaxPBEIterations())
        return Fail(errorText, "PFX MAC iteration count above the limit of 10000000.",
                    kAsn1Malformed);
    }
    const MacDigest* digest = nullptr;
    if (FindMacDigest(digestOid.CStr(), digest) != 0)
      return Fail(errorText, "Unsupported PFX MAC algorithm.", kResultUnsupportedAlgorithm);
    bool matched = false;
    bool empty = !password || !*password;
    // An empty password has two encodings: form 0 derives from the empty string, form 1 from one
    // zero byte. A password with characters gets a single pass.
    for (int form = 0; form < (empty ? 2 : 1) && !matched; ++form) {
      ByteString mac;
      if ((result =
               PKCS12Mac(digest->hash, password, form == 1, salt, iterations, safeBytes, mac)) != 0)
        return result;
      matched = SameBytes(mac, expected);
    }
    if (!matched) return Fail(errorText, kPFXIntegrityText, kResultPFXIntegrity);
  }

  Asn1Element safe;
  if ((result = ParseAsn1Tree(safe, safeBytes.CStr(), safeBytes.Length())) != 0)
    return Fail(errorText, "Failed to decode AuthenticatedSafe.", result);
  for (Asn1Element* info = safe.FirstChild(); info; info = info->NextSibling()) {
    ByteString type;
    if ((result = OidOf(info->GetChild(0), type)) != 0)
      return Fail(errorText, "Failed to decode ContentInfo.", result);
    Asn1Element* wrapper = info->GetChild(1);
    Asn1Element* content = wrapper ? wrapper->GetChild(0) : nullptr;
    if (!content) return Fail(errorText, "Failed to decode ContentInfo.", kAsn1NotFound);
    // May hold unencrypted private keys, so it is wiped.
    WipingString contents;
    if (!std::strcmp(type.CStr(), kDataOid)) {
      if ((result = OctetsOf(errorText, content, contents)) != 0) return result;
    } else if (!std::strcmp(type.CStr(), kEncryptedDataOid)) {
      // The counts here and below are tested before the children are used, so the GetChild calls
      // need no null checks.
      if (content->ChildCount() != 2)
        return Fail(errorText, "Failed to parse EncryptedData.", kAsn1Malformed);
      if (content->GetChild(0)->Tag() != kTagInteger)
        return Fail(errorText, "Failed to parse CMSVersion.", kAsn1Malformed);
      Asn1Element* encryptedInfo = content->GetChild(1);
      if (encryptedInfo->Tag() != kTagSequence)
        return Fail(errorText, "Failed to decode EncryptedContentInfo.", kAsn1Malformed);
      if (encryptedInfo->ChildCount() != 3)
        return Fail(errorText, "Invalid EncryptedContentInfo.", kAsn1Malformed);
      Asn1Element* algorithm = encryptedInfo->GetChild(1);
      ByteString data;
      // The encrypted content may be one string or, in BER, several chunks; OctetsOf handles both.
      if (OctetsOf(errorText, encryptedInfo->GetChild(2), data) != 0)
        return Fail(errorText, "Failed to decode EncryptedContentInfo.", kAsn1Malformed);
      if ((result = DecryptWith(errorText, *algorithm, data, password, contents)) != 0) {
        // Tells a malformed algorithm identifier from a wrong password by the start of the message
        // set while decoding it. If that wording changes, this case falls through to the integrity
        // error.
        if (result == kAsn1Malformed && errorText.StartsWith("Failed to decode algorithm"))
          return Fail(errorText, "Failed to decode ContentEncryptionAlgorithmIdentifier.", result);
        if (PassedUp(result)) return result;
        return Fail(errorText, kPFXIntegrityText, kResultPFXIntegrity);
      }
    } else {
      return Fail(errorText, "Failed to parse AuthenticatedSafe.", kAsn1Malformed);
    }
    // The password is passed on because a shrouded key bag inside has its own encryption, even
    // within encrypted content.
    if ((result = ReadSafeContents(*this, contents, password, errorText)) != 0) return result;
  }
  return 0;
}

// Finds the key for a certificate by equal local key identifier. With certificate identifiers {01,
// 02} and key identifiers {02, 01}, certificate 0 gets keys[1]. The pointer belongs to keys; null
// means there is no key for this index.
KeyEntry* PFXContent::GetKey(int32_t certIndex) {
  if (keys.Count() == 0) return nullptr;
  // An empty certificate identifier must not take part: it would equal the empty identifier of any
  // key stored without one.
  if (certIndex >= 0 && certIndex < certIds.Count() && certIds.ItemLength(certIndex) > 0 &&
      keyIds.Count() > 0) {
    for (int32_t i = 0; i < keyIds.Count(); ++i) {
      if (keyIds.ItemLength(i) == certIds.ItemLength(certIndex) &&
          std::memcmp(keyIds.Item(i), certIds.Item(certIndex), keyIds.ItemLength(i)) == 0)
        return keys[i];
    }
  }
  // Without a matching identifier: the key of the same position, if there is one.
  return certIndex >= 0 && certIndex < keys.Count() ? keys[certIndex] : nullptr;
}

// Accepts "thumbprint=" in upper or lower case, followed by hex digits that may be spaced out, as
// in "Thumbprint=AB CD ...". currentIndex changes only on a match.
bool PFXContent::SelectByThumbprint(const char* text) {
  ByteString wanted;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != ' ' && *p != '\t' && wanted.AppendByte(static_cast<uint8_t>(*p)) != 0) return false;
  }
  wanted.ToLower();
  static const char kPrefix[] = "thumbprint=";
  if (!wanted.StartsWith(kPrefix)) return false;
  // sizeof counts the terminating zero, so 12 - 1 = 11 characters are skipped.
  const char* hex = wanted.CStr() + sizeof(kPrefix) - 1;
  const size_t digits = std::strlen(hex);
  // The number of digits selects the hash, two digits per byte: 40 digits are the 20 bytes of
  // SHA1. Another length finds nothing.
  const char* hash = digits == 32   ? "MD5"
                     : digits == 40 ? "SHA1"
                     : digits == 64 ? "SHA256"
                                    : nullptr;
  if (!hash) return false;
  for (int32_t i = 0; i < certificates.Count(); ++i) {
    ByteString digest, digestHex;
    if (ComputeHashByName(hash, certificates.Item(i), certificates.ItemLength(i), digest) != 0 ||
        digestHex.AppendHexBytes(digest.CStr(), digest.Length()) != 0)
      return false;
    // Both sides are in lower case by now, so a plain strcmp is enough.
    digestHex.ToLower();
    if (!std::strcmp(digestHex.CStr(), hex)) {
      currentIndex = i;
      return true;
    }
  }
  return false;
}

// Compares the whole encoding. Among duplicates the first is selected; a null der finds nothing
// and leaves currentIndex as it was.
bool PFXContent::SelectByEncoding(const void* der, int32_t length) {
  for (int32_t i = 0; der && i < certificates.Count(); ++i) {
    if (certificates.ItemLength(i) == length &&
        std::memcmp(certificates.Item(i), der, length) == 0) {
      currentIndex = i;
      return true;
    }
  }
  return false;
}

int ParsePFX(const void* der, int32_t length, const char* password, PFXContent& out,
             ByteString& errorText) {
  if (!der || length < 1) return kAsn1NotFound;
  // A null password becomes the empty one, for which Parse tries both forms.
  return out.Parse(der, length, password ? password : "", errorText);
}

}  // namespace tavrel
