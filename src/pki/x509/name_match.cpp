#include "pki/x509/name_match.h"

#include <cstring>

#include "core/file_names.h"
#include "pki/x509/dn_normalize.h"
#include "platform/text.h"

namespace tavrel {

namespace {

bool Unquoted(const char* value, ByteString& out) {
  int32_t n = static_cast<int32_t>(std::strlen(value));
  if (n >= 2 && value[0] == '"' && value[n - 1] == '"') return out.Assign(value + 1, n - 2) == 0;
  return out.AssignCStr(value) == 0;
}

bool ValueIn(const StringList& pairs, const char* name, const char* value) {
  ByteString wanted;
  Unquoted(value, wanted);
  for (int32_t i = 0; i + 1 < pairs.Count(); i += 2) {
    if (name && plat::lstrcmpiA(pairs.Item(i), name) != 0) continue;
    ByteString have;
    Unquoted(pairs.Item(i + 1), have);
    if (plat::lstrcmpiA(have.CStr(), wanted.CStr()) == 0) return true;
  }
  return false;
}

bool PartialMatch(const char* wanted, const StringList& wantedPairs, bool wantedParsed,
                  const char* entry) {
  StringList entryPairs;
  int result = 0;
  if (!NormalizedDNPairs(entry, entryPairs, result)) return false;
  if (!std::strchr(wanted, '=')) return ValueIn(entryPairs, nullptr, wanted);
  if (!wantedParsed || wantedPairs.Count() == 0) return false;
  for (int32_t i = 0; i + 1 < wantedPairs.Count(); i += 2) {
    if (!ValueIn(entryPairs, wantedPairs.Item(i), wantedPairs.Item(i + 1))) return false;
  }
  return true;
}

}  // namespace

int32_t SelectCertificateBySubject(const StringList& subjects, const char* wanted) {
  if (subjects.Count() == 0) return -1;
  if (!wanted) wanted = "";
  ByteString normalWanted, utf8Wanted;
  NormalizeDNText(wanted, normalWanted);
  AnsiToUTF8(utf8Wanted, normalWanted.CStr());
  StringList wantedPairs;
  int parseResult = 0;
  bool wantedParsed = NormalizedDNPairs(wanted, wantedPairs, parseResult);
  int32_t candidate = -1;
  for (int32_t i = 0; i < subjects.Count(); ++i) {
    const char* entry = subjects.Item(i);
    if (!*entry) continue;
    if (!*wanted || std::strcmp(wanted, "*") == 0 || plat::lstrcmpiA(entry, wanted) == 0) return i;
    ByteString normalEntry;
    NormalizeDNText(entry, normalEntry);
    if (plat::lstrcmpiA(normalEntry.CStr(), normalWanted.CStr()) == 0 ||
        plat::lstrcmpiA(normalEntry.CStr(), utf8Wanted.CStr()) == 0)
      return i;
    if (candidate < 0 && PartialMatch(wanted, wantedPairs, wantedParsed, entry)) candidate = i;
  }
  return candidate;
}

bool CompareNameTexts(const char* a, const char* b) {
  ByteString na, nb;
  NormalizeDNText(a, na);
  NormalizeDNText(b, nb);
  return plat::lstrcmpiA(na.CStr(), nb.CStr()) == 0;
}

bool NameTextsEqual(const char* a, const char* b) {
  ByteString na, nb;
  NormalizeDNText(a, na);
  NormalizeDNText(b, nb);
  return na.Equals(nb);
}

}  // namespace tavrel
