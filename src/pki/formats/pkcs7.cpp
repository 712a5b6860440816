// The PKCS#7 ContentInfo reader, its SignedData / EnvelopedData decoders and the P7B loader.
#include "pki/formats/pkcs7.h"

#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/codec/base64.h"
#include "pki/asn1/asn1_time.h"
#include "pki/formats/asn1_tree.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs8_decrypt.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {

namespace {

// Turns PKCS#7 messages into records: PKCS7Message::Parse accepts DER, BER or Base64, opens the
// outer ContentInfo and, by its content type, passes the inner bytes to DecodeSignedData or
// DecodeEnvelopedData, which call the decoders for signers and recipients. Those decoders fill
// their output as they go, so after a nonzero result it may be partly filled. LoadP7B takes the
// SignedData over from a parsed message, and PKCS7CertificateList owns it from then on.
// OrderCertificateList rearranges such a list so that issued certificates come before their
// issuers, matching names only and checking no signatures.
constexpr char kDataOid[] = "1.2.840.113549.1.7.1";
constexpr char kSignedDataOid[] = "1.2.840.113549.1.7.2";
constexpr char kEnvelopedDataOid[] = "1.2.840.113549.1.7.3";
constexpr char kEncryptedDataOid[] = "1.2.840.113549.1.7.6";
constexpr char kOAEPOid[] = "1.2.840.113549.1.1.7";

// Appends a new default element to a list; null when memory runs out.
template <class List>
auto* AppendNew(List& list) {
  // The list keeps ownership of the element. Callers fill it in place, so one whose decoding fails
  // stays in the list, and they report a null as 200.
  int32_t index = list.Count();
  return list.SetCount(index + 1) == 0 ? list.GetOrCreate(index) : nullptr;
}

// A missing element is kAsn1NotFound and one of another type kAsn1Malformed; the other helpers
// here draw the same line.
int VersionOf(const Asn1Element* element, uint32_t& out) {
  if (!element) return kAsn1NotFound;
  if (element->Tag() != kTagInteger) return kAsn1Malformed;
  return element->GetIntegerAt(0, out);
}

int AlgorithmOf(const Asn1Element* element, AlgorithmIdentifier& out) {
  // The null check lets callers pass GetChild or NextSibling results straight in; an absent field
  // then ends as kAsn1NotFound.
  if (!element) return kAsn1NotFound;
  return DecodeAlgorithmIdentifier(element->CStr(), element->Length(), out);
}

// IssuerAndSerialNumber: the issuer as text, the serial without one leading zero byte.
int ReadIssuerAndSerial(const Asn1Element& element, TextString& issuer, ByteString& serial) {
  Asn1Element* name = element.GetChild(0);
  Asn1Element* number = element.GetChild(1);
  if (!name || !number) return kAsn1NotFound;
  if (number->Tag() != kTagInteger) return kAsn1Malformed;
  int result = NameToText(name->CStr(), name->Length(), issuer);
  if (!result) result = number->GetContent(serial);
  // DER puts a zero byte before a positive number whose top bit is set: 00 9A 3C becomes 9A 3C.
  // The length test keeps a serial of a single 00 from becoming empty.
  if (!result && serial.Length() > 1 && serial.Bytes()[0] == 0) result = serial.DeleteLeft(1);
  return result;
}

// Each attribute of a SET as (OID, critical 0, the complete SET of its values).
int ReadAttributes(const Asn1Element& set, ExtensionList& out) {
  // Only the children are walked and the tag of the set is not looked at, so the same code reads
  // the signed [0] and the unsigned [1]; callers check the tag.
  for (Asn1Element* attribute = set.FirstChild(); attribute; attribute = attribute->NextSibling()) {
    X509Extension* record = AppendNew(out);
    if (!record) return 200;
    int result = OidOf(attribute->GetChild(0), record->oid);
    if (result) return result;
    Asn1Element* values = attribute->GetChild(1);
    if (!values) return kAsn1NotFound;
    if ((result = record->value.AssignString(*values)) != 0) return result;
  }
  return 0;
}

// The bytes of an OCTET STRING, primitive or constructed (BER).
int OctetsOf(const Asn1Element& element, ByteString& out) {
  // A constructed string holds its bytes in segments, each with its own header, so they have to be
  // joined rather than copied as they stand.
  if (!element.IsConstructed()) return element.GetContent(out);
  ByteString errorText;
  return ConcatOctetStrings(errorText, element, out);
}

}  // namespace

PKCS7Message::~PKCS7Message() {
  Clear();
}

// Frees both decoded records and resets the flags but leaves input alone, since Parse calls this
// first and then reads input. The null assignments keep a second Clear, or the destructor, from
// deleting twice.
void PKCS7Message::Clear() {
  contentType.Clear();
  content.Clear();
  isData = false;
  isEncryptedData = false;
  delete enveloped;
  enveloped = nullptr;
  delete signedData;
  signedData = nullptr;
}

int PKCS7Message::Parse() {
  Clear();
  ByteString der;
  // Base64 is decoded in this copy, so input keeps the form in which it was supplied.
  int result = der.AssignString(input);
  if (result) return result;
  if (LooksLikeBase64(der.CStr(), der.Length()) && Base64Decode(der, false, false, true) != 0)
    return kAsn1Malformed;
  Asn1Element message;
  if ((result = ParseAsn1Tree(message, der.CStr(), der.Length())) != 0) return result;
  if (message.Tag() != kTagSequence) return kAsn1Malformed;
  if (message.ChildCount() < 2) return kAsn1NotFound;
  if ((result = OidOf(message.GetChild(0), contentType)) != 0) return result;
  const Asn1Element& wrapper = *message.GetChild(1);
  if (wrapper.Tag() != kTagContextConstructed) return kAsn1Malformed;
  // An indefinite [0]: its bytes after the two header bytes, without the end-of-contents.
  if (wrapper.Length() >= 4 && wrapper.Bytes()[1] == 0x80) {
    // For A0 80 30 03 02 01 05 00 00 the length is 9, and the 5 bytes from offset 2 are taken: 30
    // 03 02 01 05. The test for at least 4 bytes keeps the length from going negative.
    result = content.Assign(wrapper.CStr() + 2, wrapper.Length() - 4);
  } else {
    result = wrapper.GetContent(content);
  }
  if (result) return result;
  const char* type = contentType.CStr();
  // content holds the complete encoding found inside the [0], so for the data type it still
  // includes the OCTET STRING header. A type that matches none of these branches is no error:
  // contentType and content are set, with no flag and no record.
  if (!std::strcmp(type, kDataOid)) {
    isData = true;
  } else if (!std::strcmp(type, kEncryptedDataOid)) {
    isEncryptedData = true;
  } else if (!std::strcmp(type, kSignedDataOid)) {
    // The record is attached before it is decoded, so after a failure signedData is non-null but
    // incomplete; the result has to be checked first. The same goes for enveloped.
    if (!(signedData = new (std::nothrow) SignedData())) return 200;
    return DecodeSignedData(content.CStr(), content.Length(), *signedData);
  } else if (!std::strcmp(type, kEnvelopedDataOid)) {
    if (!(enveloped = new (std::nothrow) EnvelopedData())) return 200;
    return DecodeEnvelopedData(content.CStr(), content.Length(), *enveloped);
  }
  return 0;
}

int DecodeSignedData(const void* der, int32_t length, SignedData& out) {
  Asn1Element e;
  int result = ParseAsn1Tree(e, der, length);
  if (result) return result;
  // version, digestAlgorithms, encapContentInfo and signerInfos at the least.
  if (e.Tag() != kTagSequence) return kAsn1Malformed;
  if (e.ChildCount() < 4) return kAsn1NotFound;
  if ((result = VersionOf(e.GetChild(0), out.version)) != 0) return result;
  for (Asn1Element* a = e.GetChild(1)->FirstChild(); a; a = a->NextSibling()) {
    AlgorithmIdentifier* algorithm = AppendNew(out.digestAlgorithms);
    if (!algorithm) return 200;
    if ((result = AlgorithmOf(a, *algorithm)) != 0) return result;
  }
  Asn1Element* encap = e.GetChild(2);
  if ((result = OidOf(encap->GetChild(0), out.contentType)) != 0) return result;
  // A detached signature has no [0] here; content is then not written and the call goes on.
  if (Asn1Element* wrapped = encap->GetChild(1)) {
    Asn1Element* inner = wrapped->FirstChild();
    if (inner) {
      // An OCTET STRING (constructed in BER) gives its bytes; another type its encoding.
      result = (inner->Tag() & ~kTagConstructedBit) == kTagOctetString
                   ? OctetsOf(*inner, out.content)
                   : out.content.AssignString(*inner);
      if (result) return result;
    }
  }
  // The optional certificates [0] and CRLs [1] are told from the signerInfos SET by tag alone, so
  // the loop does not depend on their order. Any other tag ends the decoding.
  for (Asn1Element* field = e.GetChild(3); field; field = field->NextSibling()) {
    if (field->Tag() == kTagContextConstructed) {
      for (Asn1Element* c = field->FirstChild(); c; c = c->NextSibling()) {
        CertificateChoice* choice = AppendNew(out.certificates);
        if (!choice) return 200;
        if ((result = DecodeCertificateChoice(c->CStr(), c->Length(), *choice)) != 0) return result;
      }
    } else if (field->Tag() == (kTagContextConstructed | 1)) {
      for (Asn1Element* c = field->FirstChild(); c; c = c->NextSibling()) {
        X509CRL* crl = AppendNew(out.crls);
        if (!crl) return 200;
        if ((result = DecodeCRL(c->CStr(), c->Length(), *crl)) != 0) return result;
      }
    } else if (field->Tag() == kTagSet) {
      for (Asn1Element* s = field->FirstChild(); s; s = s->NextSibling()) {
        SignerInfo* signer = AppendNew(out.signerInfos);
        if (!signer) return 200;
        if ((result = DecodeSignerInfo(*s, *signer)) != 0) return result;
      }
    } else {
      return kAsn1Malformed;
    }
  }
  return 0;
}

int DecodeSignerInfo(const Asn1Element& element, SignerInfo& out) {
  Asn1Element e;
  int result = ParseAsn1Tree(e, element.CStr(), element.Length());
  if (result) return result;
  // The five required fields are version, signer identifier, digest algorithm, signature algorithm
  // and signature; the attributes come on top of these.
  if (e.ChildCount() < 5) return kAsn1NotFound;
  if ((result = VersionOf(e.GetChild(0), out.version)) != 0) return result;
  Asn1Element* sid = e.GetChild(1);
  // The signer is named either by issuer and serial (a SEQUENCE) or by subject key identifier (a
  // primitive [0]). Just one of the two forms is filled, so users of the record must allow for the
  // other being empty.
  if (sid->Tag() == kTagSequence) {
    result = ReadIssuerAndSerial(*sid, out.issuerText, out.serial);
  } else if (sid->Tag() == kTagContext) {
    result = sid->GetContent(out.subjectKeyIdentifier);
  } else {
    result = kAsn1Malformed;
  }
  if (result) return result;
  Asn1Element* field = e.GetChild(2);
  if ((result = AlgorithmOf(field, out.digestAlgorithm)) != 0) return result;
  field = field->NextSibling();
  // The signed attributes are optional and sit between the two algorithms, so field moves on only
  // when they are present.
  if (field && field->Tag() == kTagContextConstructed) {
    if ((result = ReadAttributes(*field, out.signedAttributes)) != 0) return result;
    field = field->NextSibling();
  }
  // With signed attributes present, five children no longer guarantee a signature. A field that
  // has run out is null here or two lines down, and both cases give kAsn1NotFound.
  if ((result = AlgorithmOf(field, out.signatureAlgorithm)) != 0) return result;
  field = field->NextSibling();
  if (!field) return kAsn1NotFound;
  if (field->Tag() != kTagOctetString) return kAsn1Malformed;
  if ((result = field->GetContent(out.signature)) != 0) return result;
  field = field->NextSibling();
  if (field && field->Tag() == (kTagContextConstructed | 1))
    return ReadAttributes(*field, out.unsignedAttributes);
  return 0;
}

int DecodeEnvelopedData(const void* der, int32_t length, EnvelopedData& out) {
  Asn1Element e;
  int result = ParseAsn1Tree(e, der, length);
  if (result) return result;
  // originatorInfo and unprotectedAttrs are not read: such a message has another count.
  if (e.Tag() != kTagSequence) return kAsn1Malformed;
  // Exactly version, recipientInfos and encryptedContentInfo.
  if (e.ChildCount() != 3) return kAsn1NotFound;
  if ((result = VersionOf(e.GetChild(0), out.version)) != 0) return result;
  for (Asn1Element* r = e.GetChild(1)->FirstChild(); r; r = r->NextSibling()) {
    RecipientInfo* recipient = AppendNew(out.recipientInfos);
    if (!recipient) return 200;
    if ((result = DecodeRecipientInfo(*r, *recipient)) != 0) return result;
  }
  Asn1Element* info = e.GetChild(2);
  Asn1Element* algorithm = info->GetChild(1);
  if (!algorithm) return kAsn1NotFound;
  if ((result = OidOf(info->GetChild(0), out.contentType)) != 0) return result;
  if ((result = OidOf(algorithm->GetChild(0), out.contentEncryptionOid)) != 0) return result;
  // The parameters are stored as a complete encoding, header included; an IV given as an OCTET
  // STRING therefore still starts with its tag and length.
  if (Asn1Element* parameters = algorithm->GetChild(1))
    if ((result = out.contentEncryptionParameters.AssignString(*parameters)) != 0) return result;
  Asn1Element* encrypted = info->GetChild(2);
  // encryptedContent is optional, so a message without it succeeds and nothing is written to that
  // field.
  if (!encrypted) return 0;
  // The [0] is implicit: when primitive its content is the ciphertext itself, when constructed it
  // is a row of OCTET STRING segments to be joined.
  if (!encrypted->IsConstructed()) return encrypted->GetContent(out.encryptedContent);
  ByteString errorText;
  return ConcatOctetStrings(errorText, *encrypted, out.encryptedContent);
}

int DecodeRecipientInfo(const Asn1Element& element, RecipientInfo& out) {
  Asn1Element e;
  int result = ParseAsn1Tree(e, element.CStr(), element.Length());
  if (result) return result;
  // Version, recipient identifier, key encryption algorithm and encrypted key; the unchecked
  // GetChild results below rely on this count.
  if (e.ChildCount() < 4) return kAsn1NotFound;
  if ((result = VersionOf(e.GetChild(0), out.version)) != 0) return result;
  Asn1Element* rid = e.GetChild(1);
  if (rid->Tag() == kTagSequence) {
    result = ReadIssuerAndSerial(*rid, out.issuerText, out.serial);
  } else if (rid->Tag() == kTagContext) {
    result = rid->GetContent(out.subjectKeyIdentifier);
  } else {
    result = kAsn1Malformed;
  }
  if (result) return result;
  if ((result = AlgorithmOf(e.GetChild(2), out.keyEncryptionAlgorithm)) != 0) return result;
  const AlgorithmIdentifier& kea = out.keyEncryptionAlgorithm;
  // The hash names and label are taken from the parameters only for OAEP with parameters present;
  // otherwise these three fields are not touched.
  if (!std::strcmp(kea.oid.CStr(), kOAEPOid) && !kea.parameters.IsEmpty()) {
    OAEPParameters oaep;
    result = DecodeOAEPParameters(kea.parameters.CStr(), kea.parameters.Length(), oaep);
    if (!result) result = out.oaepHash.Copy(oaep.hash);
    if (!result) result = out.mgf1Hash.Copy(oaep.maskGenerationHash);
    if (!result) result = out.oaepLabel.AssignString(oaep.label);
    if (result) return result;
  }
  Asn1Element* key = e.GetChild(3);
  if (key->Tag() != kTagOctetString) return kAsn1Malformed;
  return key->GetContent(out.encryptedKey);
}

int DecodeAttribute(const void* der, int32_t length, PKCS9Attribute& out) {
  Asn1Element e;
  int result = ParseAsn1Tree(e, der, length);
  if (result) return result;
  if ((result = OidOf(e.GetChild(0), out.oid)) != 0) return result;
  Asn1Element* values = e.GetChild(1);
  if (!values) return kAsn1NotFound;
  const char* oid = out.oid.CStr();
  // An attribute may have several values, and each becomes one entry of out.values. Its form
  // depends on the OID: a content type as OID text, a signing time as fourteen digits, a message
  // digest as bare bytes, and anything else as its full encoding.
  for (Asn1Element* v = values->FirstChild(); v; v = v->NextSibling()) {
    ByteString value;
    if (!std::strcmp(oid, "1.2.840.113549.1.9.3")) {
      result = OidOf(v, value);
    } else if (!std::strcmp(oid, "1.2.840.113549.1.9.5")) {
      ByteString content, text;
      result = v->GetContent(content);
      if (!result) result = DecodeASN1Time(v->Tag(), content.CStr(), content.Length(), text);
      // "yyyyMMddHHmmss": the first fourteen digits of the four-digit-year text.
      if (!result) result = text.Length() >= 14 ? value.Assign(text.CStr(), 14) : kAsn1Malformed;
    } else if (!std::strcmp(oid, "1.2.840.113549.1.9.4")) {
      result = v->Tag() == kTagOctetString ? v->GetContent(value) : kAsn1Malformed;
    } else {
      result = value.AssignString(*v);
    }
    if (!result) result = out.values.Append(value.CStr(), value.Length());
    if (result) return result;
  }
  return 0;
}

int LoadP7B(const void* data, int32_t length, PKCS7CertificateList& out) {
  if (!data || length < 1) return kAsn1NotFound;
  PKCS7Message message;
  int result = message.input.Assign(data, length);
  if (!result) result = message.Parse();
  if (result) return result;
  // At least one certificate is required, which makes the index 0 set below valid. Up to this
  // point out has not been touched, so a failed load keeps the old list.
  if (!message.signedData || message.signedData->certificates.Count() == 0) return kAsn1Malformed;
  // The input is kept as supplied, Base64 included, because Copy loads a list again from these
  // bytes.
  if ((result = out.raw.AssignString(message.input)) != 0) return result;
  delete out.signedData;
  out.signedData = message.signedData;
  // Ownership has moved to out; without this the message's destructor would delete the record that
  // out now points to.
  message.signedData = nullptr;
  out.currentIndex = 0;
  return 0;
}

namespace {

int CopyChoice(const CertificateChoice& source, CertificateChoice& target) {
  int result = target.certificate.Copy(source.certificate);
  return result ? result : target.extended.Copy(source.extended);
}

}  // namespace

X509Certificate* PKCS7CertificateList::At(int32_t index) const {
  if (!signedData) return nullptr;
  CertificateChoice* choice = signedData->certificates.GetAt(index);
  return choice ? &choice->certificate : nullptr;
}

// Falls back to the first certificate when currentIndex selects none, so null means that not even
// a first one exists.
X509Certificate* PKCS7CertificateList::Current() const {
  X509Certificate* certificate = At(currentIndex);
  return certificate ? certificate : At(0);
}

int PKCS7CertificateList::Copy(const PKCS7CertificateList& other) {
  // Copying onto itself has to stop here, since the next step deletes the record that would be the
  // source.
  if (this == &other) return 0;
  delete signedData;
  signedData = nullptr;
  currentIndex = 0;
  if (int result = raw.Clear()) return result;
  if (!other.signedData) return 0;
  // Parsing the raw bytes again rebuilds signers, CRLs and content without copying them field by
  // field. It also sets currentIndex to 0, so the real index can only be assigned at the end.
  if (int result = LoadP7B(other.raw.CStr(), other.raw.Length(), *this)) return result;
  CertificateChoiceList& mine = signedData->certificates;
  const CertificateChoiceList& theirs = other.signedData->certificates;
  // The freshly parsed certificates are replaced by copies of the other list's, which may have
  // been reordered since loading; currentIndex refers to that order.
  if (int result = mine.Clear()) return result;
  for (int32_t i = 0; i < theirs.Count(); ++i) {
    CertificateChoice* choice = AppendNew(mine);
    if (!choice) return 200;
    if (int result = CopyChoice(*theirs[i], *choice)) return result;
  }
  currentIndex = other.currentIndex;
  return 0;
}

// Each walk starts at the first certificate not yet moved, steps from issuer to issued until
// nothing further is found, and moves the one it ends on. For root, intermediate, leaf the first
// walk ends on the leaf, the second on the intermediate and the third on the root, giving leaf,
// intermediate, root.
int OrderCertificateList(CertificateChoiceList& certificates) {
  const int32_t n = certificates.Count();
  if (n < 2) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!certificates[i]) return 200;
  }
  // For every issuer text the certificates it names that are not moved yet, in list order.
  std::unordered_map<std::string, std::set<int32_t>> issued;
  for (int32_t i = 0; i < n; ++i) {
    const TextString& issuer = certificates[i]->certificate.tbs.issuerText;
    issued[std::string(issuer.CStr(), static_cast<size_t>(issuer.Length()))].insert(i);
  }
  std::vector<char> moved(static_cast<size_t>(n));
  // Stores the number of the walk that last reached each certificate, so no reset is needed
  // between walks; -1 matches no walk.
  std::vector<int32_t> visitedIn(static_cast<size_t>(n), -1);
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(n));
  int32_t first = 0;
  for (int32_t walk = 0; walk < n; ++walk) {
    while (moved[static_cast<size_t>(first)]) ++first;
    int32_t at = first;
    visitedIn[static_cast<size_t>(at)] = walk;
    for (;;) {
      const TextString& subject = certificates[at]->certificate.tbs.subjectText;
      auto found = issued.find(std::string(subject.CStr(), static_cast<size_t>(subject.Length())));
      int32_t next = -1;
      if (found != issued.end() && !found->second.empty()) {
        // The first one issued, never the certificate itself.
        auto candidate = found->second.begin();
        // A self-signed certificate is listed under its own subject, and without this step it
        // would be its own successor and hide the ones it issued.
        if (*candidate == at) ++candidate;
        if (candidate != found->second.end()) next = *candidate;
      }
      // Stopping at a certificate this walk has already reached ends loops: if A and B name each
      // other as issuer, the walk from A goes to B and stops there, so B is moved first.
      if (next < 0 || visitedIn[static_cast<size_t>(next)] == walk) break;
      visitedIn[static_cast<size_t>(next)] = walk;
      at = next;
    }
    moved[static_cast<size_t>(at)] = 1;
    const TextString& issuer = certificates[at]->certificate.tbs.issuerText;
    // Once moved, a certificate must leave the index, or later walks would end on it again. This
    // is also what lets its issuer become the end of a walk.
    issued[std::string(issuer.CStr(), static_cast<size_t>(issuer.Length()))].erase(at);
    order.push_back(at);
  }
  // The list takes the new order through copies: the array hands out no slot of its own.
  CertificateChoiceList copies;
  // All copies are made before the first write back, since writing directly would overwrite
  // certificates still to be read. A failure in this loop leaves the caller's list unchanged.
  for (int32_t i = 0; i < n; ++i) {
    CertificateChoice* copy = AppendNew(copies);
    if (!copy) return 200;
    if (int result = CopyChoice(*certificates[order[static_cast<size_t>(i)]], *copy)) return result;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (int result = CopyChoice(*copies[i], *certificates[i])) return result;
  }
  return 0;
}

}  // namespace tavrel
