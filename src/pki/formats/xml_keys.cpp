// ParseXMLKeys: the element tree walked with an explicit stack of record cursors.
#include "pki/formats/xml_keys.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/codec/base64.h"
#include "docs/xml/xml_engine.h"
#include "pki/asn1/asn1_results.h"
#include "pki/x509/x509_decode.h"

namespace tavrel {

namespace {

bool Mentions(const char* text, int32_t length, const char* name) {
  const size_t n = std::strlen(name);
  for (int32_t i = 0; i + static_cast<int32_t>(n) <= length; ++i) {
    if (std::memcmp(text + i, name, n) == 0) return true;
  }
  return false;
}

// The base64 text of the named child of the element at the cursor; found is false when the
// child is missing. The cursor is back on the element afterwards.
int ChildValue(XMLEngine& xml, const char* name, ByteString& out, bool& found) {
  const int32_t self = xml.Cursor();
  found = xml.SelectChild(name, static_cast<int32_t>(std::strlen(name)), 1, nullptr, 0, nullptr, 0,
                          true) == 0;
  int result = found ? out.AssignCStr(xml.GetXText()) : out.Clear();
  xml.SelectRecord(self);
  if (result || !found) return result;
  return Base64Decode(out, false, false, true) < 0 ? kAsn1Malformed : 0;
}

struct NamedPart {
  const char* name;
  ByteString* part;
  bool required;
};

int ReadParts(XMLEngine& xml, const NamedPart* parts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bool found = false;
    int result = ChildValue(xml, parts[i].name, *parts[i].part, found);
    if (result) return result;
    if (!found && parts[i].required) return kResultNoXMLKeys;
  }
  return 0;
}

KeyHolder* NewKey(KeyHolderList& keys) {
  int32_t index = keys.Count();
  return keys.SetCount(index + 1) == 0 ? keys.GetOrCreate(index) : nullptr;
}

int ReadRSA(XMLEngine& xml, KeyHolderList& keys) {
  KeyHolder* key = NewKey(keys);
  if (!key) return 200;
  key->keyType = kKeyRSA;
  RSAKeyParts& r = key->rsaParts;
  const NamedPart parts[] = {{"Modulus", &r.n, true}, {"Exponent", &r.e, true},
                             {"D", &r.d, false},      {"P", &r.p, false},
                             {"Q", &r.q, false},      {"InverseQ", &r.qi, false}};
  int result = ReadParts(xml, parts, std::size(parts));
  if (result) return result;
  // The document carries no DP and DQ: they follow from D, P and Q.
  return r.d.IsEmpty() || r.p.IsEmpty() || r.q.IsEmpty() ? 0 : r.ComputeCRT();
}

int ReadDSA(XMLEngine& xml, KeyHolderList& keys) {
  KeyHolder* key = NewKey(keys);
  if (!key) return 200;
  key->keyType = kKeyDSA;
  DSAKeyParts& d = key->dsaParts;
  const NamedPart parts[] = {{"P", &d.p, true},
                             {"Q", &d.q, true},
                             {"G", &d.g, true},
                             {"Y", &d.y, false},
                             {"X", &d.x, false}};
  return ReadParts(xml, parts, std::size(parts));
}

int ReadCertificate(XMLEngine& xml, X509CertificateList& certificates) {
  ByteString der;
  bool found = false;
  int result = ChildValue(xml, "X509Certificate", der, found);
  if (result || !found) return result;
  int32_t index = certificates.Count();
  if ((result = certificates.SetCount(index + 1)) != 0) return result;
  X509Certificate* certificate = certificates.GetOrCreate(index);
  return certificate ? DecodeCertificateBytes(der, *certificate) : 200;
}

}  // namespace

int ParseXMLKeys(const char* text, int32_t length, X509CertificateList& certificates,
                 KeyHolderList& keys) {
  if (!text || length < 1 ||
      !(Mentions(text, length, "DSAKeyValue") || Mentions(text, length, "RSAKeyValue") ||
        Mentions(text, length, "X509Data")))
    return kResultNoXMLKeys;
  XMLEngine xml;
  xml.BuildDOM = true;
  xml.CodePage = 65001;
  int result = xml.ParseBuffer(text, length);
  if (!result) result = xml.CheckEndState(true);
  if (result) return result;
  if ((result = xml.SelectRecord(0)) != 0) return result;
  std::vector<int32_t> pending{xml.Cursor()};
  while (!pending.empty() && !result) {
    const int32_t node = pending.back();
    pending.pop_back();
    if ((result = xml.SelectRecord(node)) != 0) break;
    const char* name = xml.GetXElement();
    if (std::strstr(name, "X509Data")) {
      result = ReadCertificate(xml, certificates);
    } else if (!std::strcmp(name, "RSAKeyValue")) {
      result = ReadRSA(xml, keys);
    } else if (!std::strcmp(name, "DSAKeyValue")) {
      result = ReadDSA(xml, keys);
    } else {
      // The children, pushed last first so that they are visited in document order.
      const size_t mark = pending.size();
      const int32_t children = xml.GetXChildCount();
      for (int32_t i = 0; i < children; ++i) {
        if ((result = i == 0 ? xml.SelectNthChild(1, true) : xml.SelectNextSibling()) != 0) break;
        pending.push_back(xml.Cursor());
      }
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
  }
  if (result) return result;
  return certificates.Count() == 0 && keys.Count() == 0 ? kResultNoXMLKeys : 0;
}

}  // namespace tavrel
