#include "components/office365/portable/office365_records.h"

#include "docs/mime/mime_types.h"

namespace tavrel {

const char* const kMessageFlagNames[5] = {"hasAttachments", "isDeliveryReceiptRequested", "isDraft",
                                          "isRead", "isReadReceiptRequested"};
const char* const kMessageTextNames[26] = {"bccRecipients",
                                           "content",
                                           "contentType",
                                           "bodyPreview",
                                           "categories",
                                           "ccRecipients",
                                           "changeKey",
                                           "conversationId",
                                           "conversationIndex",
                                           "createdDateTime",
                                           "flagStatus",
                                           "from",
                                           "id",
                                           "importance",
                                           "inferenceClassification",
                                           "internetMessageHeaders",
                                           "internetMessageId",
                                           "lastModifiedDateTime",
                                           "parentFolderId",
                                           "receivedDateTime",
                                           "replyTo",
                                           "sender",
                                           "sentDateTime",
                                           "subject",
                                           "toRecipients",
                                           "webLink"};

namespace {

using MessageText = TextString Office365Message::*;
constexpr MessageText kMessageTexts[26] = {&Office365Message::Bcc,
                                           &Office365Message::BodyContent,
                                           &Office365Message::BodyContentType,
                                           &Office365Message::BodyPreview,
                                           &Office365Message::Categories,
                                           &Office365Message::Cc,
                                           &Office365Message::ChangeKey,
                                           &Office365Message::ConversationId,
                                           &Office365Message::ConversationIndex,
                                           &Office365Message::Created,
                                           &Office365Message::FlagStatus,
                                           &Office365Message::From,
                                           &Office365Message::Id,
                                           &Office365Message::Importance,
                                           &Office365Message::InferenceClassification,
                                           &Office365Message::Headers,
                                           &Office365Message::InternetMessageId,
                                           &Office365Message::LastModified,
                                           &Office365Message::ParentFolderId,
                                           &Office365Message::Received,
                                           &Office365Message::ReplyTo,
                                           &Office365Message::Sender,
                                           &Office365Message::Sent,
                                           &Office365Message::Subject,
                                           &Office365Message::To,
                                           &Office365Message::WebLink};

using MessageFlag = uint8_t Office365Message::*;
constexpr MessageFlag kMessageFlags[5] = {&Office365Message::HasAttachments,
                                          &Office365Message::IsDeliveryReceiptRequested,
                                          &Office365Message::IsDraft, &Office365Message::IsRead,
                                          &Office365Message::IsReadReceiptRequested};

struct ContactText {
  const char* name;
  TextString Office365Contact::*member;
};
constexpr ContactText kContactTexts[] = {{"companyName", &Office365Contact::CompanyName},
                                         {"displayName", &Office365Contact::DisplayName},
                                         {"givenName", &Office365Contact::GivenName},
                                         {"id", &Office365Contact::Id},
                                         {"JSON", &Office365Contact::JSON},
                                         {"surname", &Office365Contact::Surname},
                                         {"personalNotes", &Office365Contact::PersonalNotes},
                                         {"parentFolderId", &Office365Contact::ParentFolderId}};

// Copies every text of a record from the same members of another; 0 or the first failure.
template <class T, size_t N>
int CopyTexts(T& to, const T& from, TextString T::*const (&members)[N]) {
  for (TextString T::*m : members) {
    if (int r = (to.*m).AssignString(from.*m)) return r;
  }
  return 0;
}

template <class T>
T* Finish(T* copy, int result) {
  if (result) {
    delete copy;
    return nullptr;
  }
  return copy;
}

}  // namespace

int ChangedFields::MarkChanged(const char* name) {
  return names_.Find(name) >= 0 ? 0 : names_.AppendCStr(name);
}

TextString* Office365Message::TextField(const char* graphName) {
  for (int i = 0; i < 26; ++i) {
    if (std::strcmp(kMessageTextNames[i], graphName) == 0) return &(this->*kMessageTexts[i]);
  }
  return nullptr;
}

uint8_t* Office365Message::FlagField(const char* graphName) {
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(kMessageFlagNames[i], graphName) == 0) return &(this->*kMessageFlags[i]);
  }
  return nullptr;
}

int Office365Message::SetText(const char* graphName, const char* value) {
  return SetTextBytes(graphName, value, static_cast<int32_t>(std::strlen(value ? value : "")));
}

int Office365Message::SetTextBytes(const char* graphName, const char* value, int32_t length) {
  TextString* field = TextField(graphName);
  if (!field) return -1;
  if (int r = field->Assign(value, length)) return r;
  return MarkChanged(graphName);
}

int Office365Message::SetFlag(const char* graphName, bool value) {
  uint8_t* field = FlagField(graphName);
  if (!field) return -1;
  *field = value ? 1 : 0;
  return MarkChanged(graphName);
}

int Office365Message::SetJSON(const char* text, int32_t length) {
  if (int r = JSON.Assign(text, length)) return r;
  return MarkChanged("json");
}

Office365Message* Office365Message::Clone() const {
  auto* copy = new (std::nothrow) Office365Message();
  if (!copy) return nullptr;
  for (MessageFlag f : kMessageFlags) copy->*f = this->*f;
  int r = CopyTexts(*copy, *this, kMessageTexts);
  if (!r) r = copy->JSON.AssignString(JSON);
  return Finish(copy, r);
}

const char* Office365Attachment::Data() const {
  return NestedMessage ? NestedMessage->BodyContent.CStr() : DataBytes.CStr();
}

int32_t Office365Attachment::DataLength() const {
  return NestedMessage ? NestedMessage->BodyContent.Length() : DataBytes.Length();
}

const char* Office365Attachment::ContentTypeText() const {
  return NestedMessage ? NestedMessage->BodyContentType.CStr() : ContentType.CStr();
}

int Office365Attachment::SetContentTypeFromName(const char* name) {
  if (int r = MIMETypes::Init()) return r;
  TextString lower;
  if (int r = lower.AssignCStr(name ? name : "")) return r;
  lower.ToLower();
  const int32_t dot = lower.ReverseFindChar('.', lower.Length() - 1);
  if (dot > 0) {
    const int32_t at = MIMETypes::Extensions().Find(lower.CStr() + dot);
    if (at >= 0) {
      if (int r = ContentType.AssignCStr(MIMETypes::ContentTypes().Item(at))) return r;
    }
  }
  return ContentType.IsEmpty() ? ContentType.AssignCStr("text/plain") : 0;
}

Office365Attachment* Office365Attachment::Clone() const {
  static TextString Office365Attachment::*const kTexts[] = {&Office365Attachment::AttachmentType,
                                                            &Office365Attachment::ContentId,
                                                            &Office365Attachment::ContentLocation,
                                                            &Office365Attachment::ContentType,
                                                            &Office365Attachment::Id,
                                                            &Office365Attachment::ItemMessageId,
                                                            &Office365Attachment::LastModified,
                                                            &Office365Attachment::Name,
                                                            &Office365Attachment::FileName,
                                                            &Office365Attachment::ItemJSON,
                                                            &Office365Attachment::JSON,
                                                            &Office365Attachment::ParentIndex};
  auto* copy = new (std::nothrow) Office365Attachment();
  if (!copy) return nullptr;
  copy->IsInline = IsInline;
  copy->Size = Size;
  int r = CopyTexts(*copy, *this, kTexts);
  if (!r) r = copy->DataBytes.AssignString(DataBytes);
  if (!r && NestedMessage) {
    copy->NestedMessage.reset(NestedMessage->Clone());
    if (!copy->NestedMessage) r = 200;
  }
  return Finish(copy, r);
}

Office365Category* Office365Category::Clone() const {
  static TextString Office365Category::*const kTexts[] = {
      &Office365Category::Color, &Office365Category::DisplayName, &Office365Category::Id};
  auto* copy = new (std::nothrow) Office365Category();
  return copy ? Finish(copy, CopyTexts(*copy, *this, kTexts)) : nullptr;
}

Office365Folder* Office365Folder::Clone() const {
  static TextString Office365Folder::*const kTexts[] = {
      &Office365Folder::ChildFolders,   &Office365Folder::DisplayName, &Office365Folder::Id,
      &Office365Folder::Reserved1,      &Office365Folder::Reserved2,   &Office365Folder::Reserved3,
      &Office365Folder::ParentFolderId, &Office365Folder::Reserved4};
  auto* copy = new (std::nothrow) Office365Folder();
  if (!copy) return nullptr;
  copy->ChildFolderCount = ChildFolderCount;
  copy->TotalItemCount = TotalItemCount;
  copy->UnreadItemCount = UnreadItemCount;
  return Finish(copy, CopyTexts(*copy, *this, kTexts));
}

Office365ContactFolder* Office365ContactFolder::Clone() const {
  static TextString Office365ContactFolder::*const kTexts[] = {
      &Office365ContactFolder::DisplayName, &Office365ContactFolder::Id,
      &Office365ContactFolder::ParentFolderId};
  auto* copy = new (std::nothrow) Office365ContactFolder();
  return copy ? Finish(copy, CopyTexts(*copy, *this, kTexts)) : nullptr;
}

Office365ContactPhone* Office365ContactPhone::Clone() const {
  auto* copy = new (std::nothrow) Office365ContactPhone();
  if (!copy) return nullptr;
  copy->Type = Type;
  return Finish(copy, copy->Number.AssignString(Number));
}

TextString* Office365Contact::TextField(const char* graphName) {
  for (const ContactText& t : kContactTexts) {
    if (std::strcmp(t.name, graphName) == 0) return &(this->*t.member);
  }
  return nullptr;
}

int Office365Contact::SetText(const char* graphName, const char* value) {
  return SetTextBytes(graphName, value, static_cast<int32_t>(std::strlen(value ? value : "")));
}

int Office365Contact::SetTextBytes(const char* graphName, const char* value, int32_t length) {
  TextString* field = TextField(graphName);
  if (!field) return -1;
  if (int r = field->Assign(value, length)) return r;
  return MarkChanged(graphName);
}

int Office365Contact::SetEmailCount(int32_t n) {
  if (int r = MarkChanged("emailAddress")) return r;
  return Emails.SetCount(n < 0 ? 0 : n);
}

int Office365Contact::SetEmailAddress(const char* text) {
  if (!EmailIndexValid()) return 0;
  int r = (text && *text) ? Emails.SetItemCStr(SelectedEmailIndex, text)
                          : Emails.RemoveAt(SelectedEmailIndex);
  return r ? r : MarkChanged("emailAddress");
}

const char* Office365Contact::SelectedEmail() const {
  return EmailIndexValid() ? Emails.Item(SelectedEmailIndex) : "";
}

int Office365Contact::SetPhoneCount(int32_t n) {
  if (int r = MarkChanged("phoneNumber")) return r;
  return Phones.SetCount(n < 0 ? 0 : n);
}

int Office365Contact::SetPhoneNumber(const char* text) {
  if (!PhoneIndexValid()) return 0;
  int r = 0;
  if (!text || !*text) {
    r = Phones.RemoveAt(SelectedPhoneIndex);
  } else {
    Office365ContactPhone* phone = Phones.GetOrCreate(SelectedPhoneIndex);
    r = phone ? phone->Number.AssignCStr(text) : 200;
  }
  return r ? r : MarkChanged("phoneNumber");
}

int Office365Contact::SetPhoneType(int32_t type) {
  if (!PhoneIndexValid()) return 0;
  if (type == kPhoneMobile) {
    for (int32_t i = 0; i < Phones.Count(); ++i) {
      Office365ContactPhone* other = Phones.GetAt(i);
      if (i != SelectedPhoneIndex && other && other->Type == kPhoneMobile) other->Type = kPhoneHome;
    }
  }
  Office365ContactPhone* phone = Phones.GetOrCreate(SelectedPhoneIndex);
  if (!phone) return 200;
  phone->Type = type;
  return MarkChanged("phoneNumber");
}

const char* Office365Contact::SelectedPhoneNumber() const {
  const Office365ContactPhone* phone =
      PhoneIndexValid() ? Phones.GetAt(SelectedPhoneIndex) : nullptr;
  return phone ? phone->Number.CStr() : "";
}

int32_t Office365Contact::SelectedPhoneType() const {
  const Office365ContactPhone* phone =
      PhoneIndexValid() ? Phones.GetAt(SelectedPhoneIndex) : nullptr;
  return phone ? phone->Type : 0;
}

Office365Contact* Office365Contact::Clone() const {
  static TextString Office365Contact::*const kTexts[] = {
      &Office365Contact::CompanyName,   &Office365Contact::DisplayName,
      &Office365Contact::GivenName,     &Office365Contact::Id,
      &Office365Contact::JSON,          &Office365Contact::Surname,
      &Office365Contact::PersonalNotes, &Office365Contact::ParentFolderId};
  auto* copy = new (std::nothrow) Office365Contact();
  if (!copy) return nullptr;
  copy->SelectedEmailIndex = SelectedEmailIndex;
  copy->SelectedPhoneIndex = SelectedPhoneIndex;
  int r = CopyTexts(*copy, *this, kTexts);
  if (!r) r = copy->Emails.Assign(Emails);
  if (!r) r = copy->Changed.Assign(Changed);
  if (!r) r = copy->Phones.SetCount(Phones.Count());
  for (int32_t i = 0; !r && i < Phones.Count(); ++i) {
    if (const Office365ContactPhone* phone = Phones.GetAt(i)) r = copy->Phones.SetAt(phone, i);
  }
  return Finish(copy, r);
}

}  // namespace tavrel
