#include "auth/kerberos/krb5_config.h"

#include <cstring>

#include "core/file_names.h"
#include "platform/text.h"

namespace tavrel {

namespace {

constexpr int kResultInvalidConfig = 202;
constexpr char kInvalidConfigText[] = "Invalid Krb5 config file";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// [begin, end) trimmed of blanks and tabs.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
}

enum class Section { kNone, kLibDefaults, kRealms, kDomainRealm, kCapaths, kOther };

Section SectionNamed(const char* begin, const char* end) {
  const std::size_t length = static_cast<std::size_t>(end - begin);
  auto is = [&](const char* name) {
    return std::strlen(name) == length && std::memcmp(begin, name, length) == 0;
  };
  if (is("[libdefaults]")) return Section::kLibDefaults;
  if (is("[realms]")) return Section::kRealms;
  if (is("[domain_realm]")) return Section::kDomainRealm;
  if (is("[capaths]")) return Section::kCapaths;
  return Section::kOther;
}

bool KeyIs(const TextString& key, const char* name) {
  return plat::lstrcmpiA(key.CStr(), name) == 0;
}

}  // namespace

void Krb5Config::Reset() {
  Realms.Clear();
  DomainRealms.Clear();
  Capaths.Clear();
}

int Krb5Config::Parse(const char* fileName) {
  Reset();
  FileName.AssignCStr(fileName ? fileName : "");
  if (FileName.IsEmpty()) return 0;
  ByteString text;
  if (int rc = ReadFileToBytesInCodePage(FileName.CStr(), static_cast<uint32_t>(CodePage), text))
    return rc;
  Section section = Section::kNone;
  Krb5RealmEntry* realm = nullptr;
  Krb5CapathEntry* capath = nullptr;
  // Groups nested inside a realm or capath entry (MIT writes some, e.g. auth_to_local_names)
  // are passed over whole: their "{" makes no entry and their "}" closes only themselves.
  int32_t nested = 0;
  const char* p = text.CStr();
  const char* const stop = p + text.Length();
  while (p < stop) {
    // Lines end at LF, CR LF or a lone CR.
    const char* end = p;
    while (end < stop && *end != '\n' && *end != '\r') ++end;
    const char* next = end < stop && *end == '\r' && end + 1 < stop && end[1] == '\n' ? end + 2
                       : end < stop                                                   ? end + 1
                                                                                      : end;
    const char* begin = p;
    p = next;
    Trim(begin, end);
    if (begin == end || *begin == ';' || *begin == '#') continue;
    if (*begin == '[') {
      section = SectionNamed(begin, end);
      realm = nullptr;
      capath = nullptr;
      nested = 0;
      continue;
    }
    if (section == Section::kNone || section == Section::kOther) continue;
    if ((section == Section::kRealms || section == Section::kCapaths) && end - begin == 1 &&
        *begin == '}') {
      if (nested > 0) {
        --nested;
        continue;
      }
      realm = nullptr;
      capath = nullptr;
      continue;
    }
    const char* equals =
        static_cast<const char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
    if (!equals) {
      SetLastErrorText(kInvalidConfigText);
      return kResultInvalidConfig;
    }
    const char* keyEnd = equals;
    const char* keyBegin = begin;
    Trim(keyBegin, keyEnd);
    const char* valueBegin = equals + 1;
    const char* valueEnd = end;
    for (const char* c = valueBegin; c < valueEnd; ++c) {
      if (*c == '#' || *c == ';') {
        valueEnd = c;
        break;
      }
    }
    Trim(valueBegin, valueEnd);
    TextString key, value;
    int rc = key.Assign(keyBegin, static_cast<int32_t>(keyEnd - keyBegin));
    if (!rc) rc = value.Assign(valueBegin, static_cast<int32_t>(valueEnd - valueBegin));
    if (rc) return rc;
    const bool opens = value.Length() == 1 && value.CStr()[0] == '{';
    if (section == Section::kRealms || section == Section::kCapaths) {
      const bool inEntry = section == Section::kRealms ? realm != nullptr : capath != nullptr;
      if (nested > 0 || (opens && inEntry)) {
        if (opens) ++nested;
        continue;
      }
    }
    switch (section) {
      case Section::kLibDefaults:
        if (KeyIs(key, "default_realm")) rc = DefaultRealm.AssignString(value);
        break;
      case Section::kRealms:
        if (opens) {
          if ((rc = Realms.SetCount(Realms.Count() + 1))) break;
          realm = Realms.GetOrCreate(Realms.Count() - 1);
          if (!realm) return 200;
          rc = realm->name.AssignString(key);
        } else if (realm && KeyIs(key, "kdc")) {
          rc = realm->kdcs.Append(value.CStr(), value.Length());
        } else if (realm && KeyIs(key, "default_domain")) {
          rc = realm->defaultDomain.AssignString(value);
        }
        break;
      case Section::kDomainRealm:
        rc = DomainRealms.Append(key.CStr(), key.Length());
        if (!rc) rc = DomainRealms.Append(value.CStr(), value.Length());
        break;
      case Section::kCapaths:
        if (opens) {
          if ((rc = Capaths.SetCount(Capaths.Count() + 1))) break;
          capath = Capaths.GetOrCreate(Capaths.Count() - 1);
          if (!capath) return 200;
          rc = capath->name.AssignString(key);
        } else if (capath) {
          rc = capath->keys.Append(key.CStr(), key.Length());
          if (!rc) rc = capath->values.Append(value.CStr(), value.Length());
        }
        break;
      default:
        break;
    }
    if (rc) return rc;
  }
  return 0;
}

int Krb5Config::GetKDCs(const char* realm, StringList& out) const {
  out.Clear();
  for (int32_t i = 0; i < Realms.Count(); ++i) {
    const Krb5RealmEntry* entry = Realms.GetAt(i);
    if (entry && plat::lstrcmpiA(entry->name.CStr(), realm ? realm : "") == 0)
      return out.Assign(entry->kdcs);
  }
  return 0;
}

}  // namespace tavrel
