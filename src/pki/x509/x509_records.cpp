/*
 * Clears and deep-copies the certificate records. Copies run from the outside in, a certificate
 * copying its TBS part, which copies its key info and algorithm identifiers, and the first nonzero
 * result stops the chain and is returned. A failed copy therefore leaves the target with a mix of
 * new and old fields, to be cleared or discarded. The one raw pointer handled here is the PSS
 * block, which its AlgorithmIdentifier owns alone.
 */
#include "pki/x509/x509_records.h"

#include "core/text/ptr_array_element.h"

namespace tavrel {

AlgorithmIdentifier::~AlgorithmIdentifier() {
  Clear();
}

void AlgorithmIdentifier::Clear() {
  oid.Clear();
  parameters.Clear();
  DestroyElement<PSSParameters, Deletion::kDestroyThenFree>(pss);
  // The destructor also runs Clear, so a pointer left here after an earlier Clear would be freed
  // twice.
  pss = nullptr;
}

// Replaces any earlier block, so pointers to it become stale. The new one stays owned by the
// identifier, and the caller must check for null, which means the allocation failed.
PSSParameters* AlgorithmIdentifier::ResetPSS() {
  DestroyElement<PSSParameters, Deletion::kDestroyThenFree>(pss);
  pss = HeapNew<PSSParameters>();
  return pss;
}

// The source must be a different object, because this one's pss is destroyed before other.pss is
// read.
int AlgorithmIdentifier::Copy(const AlgorithmIdentifier& other) {
  int result = oid.AssignString(other.oid);
  if (!result) result = parameters.AssignString(other.parameters);
  if (result) return result;
  DestroyElement<PSSParameters, Deletion::kDestroyThenFree>(pss);
  pss = nullptr;
  if (other.pss) {
    // A block of its own is needed, since sharing the pointer would make both destructors free it.
    // If the allocation fails, pss is null and the result is 200.
    pss = HeapNew<PSSParameters>(*other.pss);
    if (!pss) return 200;
  }
  return 0;
}

int CopyExtensionList(const ExtensionList& source, ExtensionList& target) {
  return target.CopyFrom(source);
}

X509Extension* AddExtension(ExtensionList& list) {
  return list.AppendNew();
}

int SubjectPublicKeyInfo::Copy(const SubjectPublicKeyInfo& other) {
  int result = algorithm.Copy(other.algorithm);
  return result ? result : key.Copy(other.key);
}

// Texts and stored encodings have to go together: the encoder prefers stored issuer, subject and
// serial encodings, so one left behind would end up in the next certificate built in this record.
void TBSCertificate::Clear() {
  version = 0;
  serialElement.Clear();
  serialText.Clear();
  signature.Clear();
  issuerText.Clear();
  issuerEncoding.Clear();
  notBefore.Clear();
  notAfter.Clear();
  subjectText.Clear();
  subjectEncoding.Clear();
  keyInfoEncoding.Clear();
  keyInfo.algorithm.Clear();
  KeyHolder empty;
  // The key is emptied by copying a fresh holder over it.
  keyInfo.key.Copy(empty);
  rawExtensions.Clear();
  extensions.Clear();
  validityEncoding.Clear();
  uniqueIdentifiers.Clear();
}

int TBSCertificate::Copy(const TBSCertificate& other) {
  version = other.version;
  int result = serialElement.AssignString(other.serialElement);
  if (!result) result = serialText.AssignString(other.serialText);
  if (!result) result = signature.Copy(other.signature);
  if (!result) result = issuerText.AssignString(other.issuerText);
  if (!result) result = issuerEncoding.AssignString(other.issuerEncoding);
  if (!result) result = notBefore.AssignString(other.notBefore);
  if (!result) result = notAfter.AssignString(other.notAfter);
  if (!result) result = subjectText.AssignString(other.subjectText);
  if (!result) result = subjectEncoding.AssignString(other.subjectEncoding);
  if (!result) result = keyInfoEncoding.AssignString(other.keyInfoEncoding);
  if (!result) result = keyInfo.Copy(other.keyInfo);
  if (!result) result = rawExtensions.Assign(other.rawExtensions);
  if (!result) result = CopyExtensionList(other.extensions, extensions);
  if (!result) result = validityEncoding.AssignString(other.validityEncoding);
  if (!result) result = uniqueIdentifiers.AssignString(other.uniqueIdentifiers);
  return result;
}

// Clearing resultText also ends the life of any text a getter returned earlier.
void X509Certificate::Clear() {
  encoding.Clear();
  tbsEncoding.Clear();
  tbs.Clear();
  signatureAlgorithm.Clear();
  signature.Clear();
  resultText.Clear();
}

int X509Certificate::Copy(const X509Certificate& other) {
  int result = encoding.AssignString(other.encoding);
  if (!result) result = tbsEncoding.AssignString(other.tbsEncoding);
  if (!result) result = tbs.Copy(other.tbs);
  if (!result) result = signatureAlgorithm.Copy(other.signatureAlgorithm);
  if (!result) result = signature.AssignString(other.signature);
  if (!result) result = resultText.AssignString(other.resultText);
  return result;
}

int ExtendedCertificate::Copy(const ExtendedCertificate& other) {
  version = other.version;
  int result = certificate.Copy(other.certificate);
  if (!result) result = CopyExtensionList(other.attributes, attributes);
  if (!result) result = signatureAlgorithm.Copy(other.signatureAlgorithm);
  if (!result) result = signature.AssignString(other.signature);
  return result;
}

}  // namespace tavrel
