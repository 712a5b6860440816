// Distinguished names: text parse, encode, decode back, normalise, split and compare.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pki/x509/dn_normalize.h"
#include "pki/x509/dn_text.h"
#include "pki/x509/name_match.h"

// The text calls take a terminated copy and so stop at the first zero byte, while NameToText also
// gets the raw bytes with their full length, as DER.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  tavrel::StringList pairs, items;
  tavrel::ParseDNText(text.c_str(), pairs);
  tavrel::SplitQuotedList(text.c_str(), items);
  tavrel::DERBuffer name;
  // Only a name that encoded is decoded again; the text that comes back is not compared.
  if (tavrel::TextToName(text.c_str(), name) == 0) {
    tavrel::ByteString back;
    tavrel::NameToText(name.CStr(), name.Length(), back);
  }
  tavrel::ByteString fromDer, normal;
  tavrel::NameToText(data, static_cast<int32_t>(size), fromDer);
  tavrel::NormalizeDNText(text.c_str(), normal);
  tavrel::CompareNameTexts(text.c_str(), "CN=a, O=b");
  tavrel::StringList subjects;
  subjects.AppendCStr("CN=Test2");
  // The searched text is itself in the list, so an identical entry is there to be found.
  subjects.AppendCStr(text.c_str());
  tavrel::SelectCertificateBySubject(subjects, text.c_str());
  return 0;
}
