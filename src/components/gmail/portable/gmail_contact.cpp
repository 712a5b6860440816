// The setters, getters and change marks of a People contact, and the type names of its entries.
#include <cstring>

#include "components/gmail/portable/gmail_records.h"

namespace tavrel {

namespace {

constexpr const char* kEmailTypeNames[] = {"home", "work", "other"};
constexpr const char* kPhoneTypeNames[] = {"home",      "work",     "mobile",      "homeFax",
                                           "workFax",   "otherFax", "pager",       "workMobile",
                                           "workPager", "main",     "googleVoice", "other"};

template <std::size_t N>
int32_t TypeFromName(const char* const (&names)[N], const char* name) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (std::strcmp(names[i], name ? name : "") == 0) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(N - 1);
}

}  // namespace

const char* GmailEmailTypeName(int32_t type) {
  return type >= 0 && type < kGmailEmailTypeOther ? kEmailTypeNames[type]
                                                  : kEmailTypeNames[kGmailEmailTypeOther];
}

const char* GmailPhoneTypeName(int32_t type) {
  return type >= 0 && type < kGmailPhoneTypeOther ? kPhoneTypeNames[type]
                                                  : kPhoneTypeNames[kGmailPhoneTypeOther];
}

int32_t GmailEmailTypeFromName(const char* name) {
  return TypeFromName(kEmailTypeNames, name);
}

int32_t GmailPhoneTypeFromName(const char* name) {
  return TypeFromName(kPhoneTypeNames, name);
}

int GmailContact::Mark(const char* field) {
  return changed.Find(field) >= 0 ? 0 : changed.AppendCStr(field);
}

int GmailContact::SetDisplayName(const char* text) {
  if (int rc = displayName.AssignCStr(text)) return rc;
  return Mark("names");
}

int GmailContact::SetGivenName(const char* text) {
  if (int rc = givenName.AssignCStr(text)) return rc;
  return Mark("names");
}

int GmailContact::SetFamilyName(const char* text) {
  if (int rc = familyName.AssignCStr(text)) return rc;
  return Mark("names");
}

int GmailContact::SetBiography(const char* text) {
  if (int rc = biography.AssignCStr(text)) return rc;
  return Mark("biographies");
}

int GmailContact::SetJSON(const char* text) {
  return SetJSON(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

int GmailContact::SetJSON(const void* data, int32_t length) {
  if (int rc = rawJSON.Assign(data, length)) return rc;
  return Mark("JSON");
}

int GmailContact::SetEmailAddress(const char* text) {
  if (!HasEmailIndex()) return 0;
  if (!text || !*text) {
    if (int rc = emails.RemoveAt(emailIndex)) return rc;
    return Mark("emailAddresses");
  }
  GmailContactEmail* entry = emails.GetAt(emailIndex);
  if (!entry) return kResultOutOfMemory;
  if (int rc = entry->address.AssignCStr(text)) return rc;
  return Mark("emailAddresses");
}

int GmailContact::SetEmailDisplayName(const char* text) {
  if (!HasEmailIndex()) return 0;
  GmailContactEmail* entry = emails.GetAt(emailIndex);
  if (!entry) return kResultOutOfMemory;
  if (int rc = entry->displayName.AssignCStr(text)) return rc;
  return Mark("emailAddresses");
}

int GmailContact::SetEmailType(int32_t type) {
  if (!HasEmailIndex()) return 0;
  GmailContactEmail* entry = emails.GetAt(emailIndex);
  if (!entry) return kResultOutOfMemory;
  entry->type = type;
  return Mark("emailAddresses");
}

int GmailContact::SetEmailCustomType(const char* text) {
  if (!HasEmailIndex()) return 0;
  GmailContactEmail* entry = emails.GetAt(emailIndex);
  if (!entry) return kResultOutOfMemory;
  if (int rc = entry->customType.AssignCStr(text)) return rc;
  if (!entry->customType.IsEmpty()) entry->type = kGmailEmailTypeOther;
  return Mark("emailAddresses");
}

int GmailContact::SetEmailCount(int32_t n) {
  if (int rc = emails.SetCount(n)) return rc;
  return Mark("emailAddresses");
}

int GmailContact::SetPhoneNumber(const char* text) {
  if (!HasPhoneIndex()) return 0;
  if (!text || !*text) {
    if (int rc = phones.RemoveAt(phoneIndex)) return rc;
    return Mark("phoneNumbers");
  }
  GmailContactPhone* entry = phones.GetAt(phoneIndex);
  if (!entry) return kResultOutOfMemory;
  if (int rc = entry->number.AssignCStr(text)) return rc;
  return Mark("phoneNumbers");
}

int GmailContact::SetPhoneType(int32_t type) {
  if (!HasPhoneIndex()) return 0;
  GmailContactPhone* entry = phones.GetAt(phoneIndex);
  if (!entry) return kResultOutOfMemory;
  entry->type = type;
  return Mark("phoneNumbers");
}

int GmailContact::SetPhoneCustomType(const char* text) {
  if (!HasPhoneIndex()) return 0;
  GmailContactPhone* entry = phones.GetAt(phoneIndex);
  if (!entry) return kResultOutOfMemory;
  if (int rc = entry->customType.AssignCStr(text)) return rc;
  if (!entry->customType.IsEmpty()) entry->type = kGmailPhoneTypeOther;
  return Mark("phoneNumbers");
}

int GmailContact::SetPhoneCount(int32_t n) {
  if (int rc = phones.SetCount(n)) return rc;
  return Mark("phoneNumbers");
}

int GmailContact::SetMembership(const char* text) {
  if (!HasMembershipIndex()) return 0;
  int rc = text && *text ? memberships.SetItemCStr(membershipIndex, text)
                         : memberships.RemoveAt(membershipIndex);
  return rc ? rc : Mark("memberships");
}

int GmailContact::SetMembershipCount(int32_t n) {
  if (int rc = memberships.SetCount(n)) return rc;
  return Mark("memberships");
}

const GmailContactEmail* GmailContact::CurrentEmail() const {
  return emails.Peek(emailIndex);
}

const GmailContactPhone* GmailContact::CurrentPhone() const {
  return phones.Peek(phoneIndex);
}

const char* GmailContact::GetEmailAddress() const {
  const GmailContactEmail* e = CurrentEmail();
  return e ? e->address.CStr() : kEmptyText;
}

const char* GmailContact::GetEmailDisplayName() const {
  const GmailContactEmail* e = CurrentEmail();
  return e ? e->displayName.CStr() : kEmptyText;
}

int32_t GmailContact::GetEmailType() const {
  const GmailContactEmail* e = CurrentEmail();
  return e ? e->type : 0;
}

const char* GmailContact::GetEmailCustomType() const {
  const GmailContactEmail* e = CurrentEmail();
  return e ? e->customType.CStr() : kEmptyText;
}

const char* GmailContact::GetPhoneNumber() const {
  const GmailContactPhone* p = CurrentPhone();
  return p ? p->number.CStr() : kEmptyText;
}

int32_t GmailContact::GetPhoneType() const {
  const GmailContactPhone* p = CurrentPhone();
  return p ? p->type : 0;
}

const char* GmailContact::GetPhoneCustomType() const {
  const GmailContactPhone* p = CurrentPhone();
  return p ? p->customType.CStr() : kEmptyText;
}

const char* GmailContact::GetMembership() const {
  return HasMembershipIndex() ? memberships.Item(membershipIndex) : kEmptyText;
}

}  // namespace tavrel
