#include "components/gmail/portable/gmail_records.h"

namespace tavrel {

namespace {

// A new record of type T copied from source; null when memory or a copy fails.
template <class T>
T* CloneRecord(const T& source) {
  T* copy = HeapNew<T>();
  if (copy && copy->CopyFrom(source) != 0) {
    GmailRecordTraits<T>::Destroy(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

int GmailMessagePart::CopyFrom(const GmailMessagePart& other) {
  size = other.size;
  int rc = partId.AssignString(other.partId);
  if (!rc) rc = attachmentId.AssignString(other.attachmentId);
  if (!rc) rc = filename.AssignString(other.filename);
  if (!rc) rc = contentType.AssignString(other.contentType);
  if (!rc) rc = content.AssignString(other.content);
  return rc;
}

GmailMessagePart* GmailMessagePart::Clone() const {
  return CloneRecord(*this);
}

int GmailMessageHeader::CopyFrom(const GmailMessageHeader& other) {
  int rc = name.AssignString(other.name);
  return rc ? rc : value.AssignString(other.value);
}

GmailMessageHeader* GmailMessageHeader::Clone() const {
  return CloneRecord(*this);
}

int GmailMessageInfo::CopyFrom(const GmailMessageInfo& other) {
  size = other.size;
  TextString* mine[] = {&id,   &threadId, &historyId, &internalDate, &subject, &labels,
                        &from, &to,       &cc,        &bcc,          &snippet};
  const TextString* theirs[] = {&other.id,           &other.threadId, &other.historyId,
                                &other.internalDate, &other.subject,  &other.labels,
                                &other.from,         &other.to,       &other.cc,
                                &other.bcc,          &other.snippet};
  for (int i = 0; i < 11; ++i) {
    if (int rc = mine[i]->AssignString(*theirs[i])) return rc;
  }
  if (int rc = parts.CopyFrom(other.parts)) return rc;
  return headers.CopyFrom(other.headers);
}

GmailMessageInfo* GmailMessageInfo::Clone() const {
  return CloneRecord(*this);
}

int GmailContactGroup::CopyFrom(const GmailContactGroup& other) {
  int rc = name.AssignString(other.name);
  return rc ? rc : resourceName.AssignString(other.resourceName);
}

GmailContactGroup* GmailContactGroup::Clone() const {
  return CloneRecord(*this);
}

int GmailContactEmail::CopyFrom(const GmailContactEmail& other) {
  type = other.type;
  int rc = customType.AssignString(other.customType);
  if (!rc) rc = displayName.AssignString(other.displayName);
  if (!rc) rc = address.AssignString(other.address);
  return rc;
}

GmailContactEmail* GmailContactEmail::Clone() const {
  return CloneRecord(*this);
}

int GmailContactPhone::CopyFrom(const GmailContactPhone& other) {
  type = other.type;
  int rc = customType.AssignString(other.customType);
  return rc ? rc : number.AssignString(other.number);
}

GmailContactPhone* GmailContactPhone::Clone() const {
  return CloneRecord(*this);
}

int GmailContact::CopyFrom(const GmailContact& other) {
  int rc = displayName.AssignString(other.displayName);
  if (!rc) rc = emails.CopyFrom(other.emails);
  emailIndex = other.emailIndex;
  if (!rc) rc = givenName.AssignString(other.givenName);
  if (!rc) rc = resourceName.AssignString(other.resourceName);
  if (!rc) rc = rawJSON.AssignString(other.rawJSON);
  if (!rc) rc = familyName.AssignString(other.familyName);
  if (!rc) rc = biography.AssignString(other.biography);
  if (!rc) rc = etag.AssignString(other.etag);
  if (!rc) rc = memberships.Assign(other.memberships);
  membershipIndex = other.membershipIndex;
  if (!rc) rc = phones.CopyFrom(other.phones);
  phoneIndex = other.phoneIndex;
  if (!rc) rc = changed.Assign(other.changed);
  return rc;
}

GmailContact* GmailContact::Clone() const {
  return CloneRecord(*this);
}

}  // namespace tavrel
