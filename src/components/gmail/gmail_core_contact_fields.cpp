// Contact fields by JSON path on the engine's contact list.
#include "components/gmail/gmail_core.h"
#include "components/gmail/portable/gmail_bodies.h"
#include "components/gmail/portable/gmail_contact_fields.h"

namespace tavrel {

namespace {

constexpr char kIndexOutOfRange[] = "Error: The index is out of range.";

}  // namespace

int GmailCore::GetContactField(int32_t index, const char* path, const char** result) {
  GmailContact* contact = index >= 0 && index < Contacts.Count() ? Contacts.GetAt(index) : nullptr;
  if (!contact) {
    SetLastErrorAndCode(kResultGmailBadArgument, kIndexOutOfRange);
    return kResultGmailBadArgument;
  }
  if (int rc = GmailGetContactField(*this, *contact, path, ContactFieldValue)) return rc;
  if (result) *result = ContactFieldValue.CStr();
  return 0;
}

int GmailCore::SetContactField(int32_t index, const char* path, const char* value, int32_t type) {
  GmailContact* contact = index >= 0 && index < Contacts.Count() ? Contacts.GetAt(index) : nullptr;
  if (!contact) {
    SetLastErrorAndCode(kResultGmailBadArgument, kIndexOutOfRange);
    return kResultGmailBadArgument;
  }
  return GmailSetContactField(*this, *contact, path, value, type);
}

}  // namespace tavrel
