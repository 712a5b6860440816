// People persons and contact groups into their records.
#include <cstring>

#include "components/gmail/portable/gmail_reader.h"

namespace tavrel {

namespace {

bool IsNull(const JSONNode* node) {
  return GmailIsNull(node);
}
const char* MemberText(const JSONNode* object, const char* name) {
  return GmailMemberText(object, name);
}
bool Has(const JSONNode* object, const char* name) {
  const JSONNode* member = GmailMember(object, name);
  return member && !IsNull(member);
}

int ReadNames(const JSONNode* names, GmailContact& c) {
  for (const JSONNode* e = names->FirstChild(); e; e = e->NextSibling()) {
    if (IsNull(e)) continue;
    if (Has(e, "givenName")) {
      if (int rc = c.SetGivenName(MemberText(e, "givenName"))) return rc;
    }
    if (Has(e, "familyName")) {
      if (int rc = c.SetFamilyName(MemberText(e, "familyName"))) return rc;
    }
    if (Has(e, "displayName")) {
      if (int rc = c.SetDisplayName(MemberText(e, "displayName"))) return rc;
    }
  }
  return 0;
}

int ReadEmails(const JSONNode* emails, GmailContact& c) {
  for (const JSONNode* e = emails->FirstChild(); e; e = e->NextSibling()) {
    if (IsNull(e)) continue;
    const char* value = MemberText(e, "value");
    if (!*value) continue;
    if (int rc = c.SetEmailCount(c.emails.Count() + 1)) return rc;
    c.emailIndex = c.emails.Count() - 1;
    int rc = c.SetEmailAddress(value);
    if (!rc) rc = c.SetEmailDisplayName(MemberText(e, "displayName"));
    const char* type = MemberText(e, "type");
    const int32_t known = GmailEmailTypeFromName(type);
    if (!rc) rc = c.SetEmailType(known < 2 ? known : kGmailEmailTypeOther);
    if (!rc && known >= 2) rc = c.SetEmailCustomType(type);
    if (rc) return rc;
  }
  return 0;
}

int ReadPhones(const JSONNode* phones, GmailContact& c) {
  for (const JSONNode* e = phones->FirstChild(); e; e = e->NextSibling()) {
    if (IsNull(e)) continue;
    const char* value = MemberText(e, "value");
    if (!*value) continue;
    if (int rc = c.SetPhoneCount(c.phones.Count() + 1)) return rc;
    c.phoneIndex = c.phones.Count() - 1;
    int rc = c.SetPhoneNumber(value);
    const char* type = MemberText(e, "type");
    const int32_t known = GmailPhoneTypeFromName(type);
    if (!rc) rc = c.SetPhoneType(known);
    if (!rc && known == kGmailPhoneTypeOther) rc = c.SetPhoneCustomType(type);
    if (rc) return rc;
  }
  return 0;
}

int ReadMemberships(const JSONNode* memberships, GmailContact& c) {
  for (const JSONNode* e = memberships->FirstChild(); e; e = e->NextSibling()) {
    if (IsNull(e)) continue;
    const JSONNode* group = GmailMember(e, "contactGroupMembership");
    if (!group || IsNull(group)) continue;
    const char* name = MemberText(group, "contactGroupResourceName");
    if (!*name) continue;
    if (int rc = c.SetMembershipCount(c.memberships.Count() + 1)) return rc;
    c.membershipIndex = c.memberships.Count() - 1;
    if (int rc = c.SetMembership(name)) return rc;
  }
  return 0;
}

int ReadBiographies(const JSONNode* biographies, GmailContact& c) {
  for (const JSONNode* e = biographies->FirstChild(); e; e = e->NextSibling()) {
    if (IsNull(e)) continue;
    if (int rc = c.SetBiography(MemberText(e, "value"))) return rc;
  }
  return 0;
}

}  // namespace

int GmailReader::ParsePerson(const JSONNode* node, const ByteString& input, GmailContact& c) {
  if (!node) return 1;
  // An array element's text starts where the separator before it ends: drop the blanks.
  int32_t start = node->startOffset;
  const int32_t end = node->endOffset;
  while (start < end && start >= 0 && start < input.Length() &&
         (input.CStr()[start] == ' ' || input.CStr()[start] == '\t' ||
          input.CStr()[start] == '\r' || input.CStr()[start] == '\n')) {
    ++start;
  }
  if (start >= 0 && start <= end && end <= input.Length()) {
    if (int rc = c.SetJSON(input.CStr() + start, end - start)) return rc;
  }
  for (const JSONNode* m = node->FirstChild(); m; m = m->NextSibling()) {
    if (IsNull(m)) continue;
    int rc = 0;
    if (GmailNameIs(m, "resourceName")) {
      rc = c.resourceName.Assign(m->value.CStr(), m->value.Length());
    } else if (GmailNameIs(m, "etag")) {
      rc = c.etag.Assign(m->value.CStr(), m->value.Length());
    } else if (GmailNameIs(m, "names")) {
      rc = ReadNames(m, c);
    } else if (GmailNameIs(m, "emailAddresses")) {
      rc = ReadEmails(m, c);
    } else if (GmailNameIs(m, "phoneNumbers")) {
      rc = ReadPhones(m, c);
    } else if (GmailNameIs(m, "memberships")) {
      rc = ReadMemberships(m, c);
    } else if (GmailNameIs(m, "biographies")) {
      rc = ReadBiographies(m, c);
    }
    if (rc) return rc;
  }
  c.ClearChanged();
  return 0;
}

}  // namespace tavrel
