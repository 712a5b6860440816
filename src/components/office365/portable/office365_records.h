// The records of the Office365 core: messages, attachments, categories, mail folders, contact
// folders and contacts with their phones. Messages and contacts remember which Graph members
// were changed since they were last read, so an update sends only those. Lists own their
// records and copy them with the records' Clone.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/data_stream.h"
#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

// Owning lists of records: new elements default-constructed, copies made by Clone.
template <class T>
struct RecordTraits {
  static constexpr Deletion kDeletion = Deletion::kDelete;
  static T* Create() { return new (std::nothrow) T(); }
  static T* Clone(const T& source) { return source.Clone(); }
  static void Destroy(T* element) { delete element; }
};
template <class T>
using RecordList = PtrArray<T, Deletion::kDelete, RecordTraits<T>>;

// The changed Graph member names of a record (case-sensitive, each once).
class ChangedFields {
 public:
  int MarkChanged(const char* name);
  bool IsFieldChanged(const char* name) const { return names_.Find(name) >= 0; }
  void ClearChanged() { names_.Clear(); }
  int32_t Count() const { return names_.Count(); }
  int Assign(const ChangedFields& other) { return names_.Assign(other.names_); }

 private:
  StringList names_;
};

class Office365Message {
 public:
  Office365Message* Clone() const;

  // Assign the field that Graph names graphName and mark the name; 0, 200, or -1 for a name
  // that is not a field of the kind.
  int SetText(const char* graphName, const char* value);
  int SetTextBytes(const char* graphName, const char* value, int32_t length);
  int SetFlag(const char* graphName, bool value);
  // The raw JSON text of the message (marks "json").
  int SetJSON(const char* text, int32_t length);

  // The field Graph names graphName, or null.
  TextString* TextField(const char* graphName);
  const TextString* TextField(const char* graphName) const {
    return const_cast<Office365Message*>(this)->TextField(graphName);
  }
  uint8_t* FlagField(const char* graphName);

  int MarkChanged(const char* name) { return Changed.MarkChanged(name); }
  bool IsFieldChanged(const char* name) const { return Changed.IsFieldChanged(name); }
  void ClearChanged() { Changed.ClearChanged(); }

  uint8_t HasAttachments = 0, IsDeliveryReceiptRequested = 0, IsDraft = 0, IsRead = 0,
          IsReadReceiptRequested = 0;
  TextString Bcc, BodyContent, BodyContentType, BodyPreview, Categories, Cc, ChangeKey,
      ConversationId, ConversationIndex, Created, FlagStatus, From, Id, Importance,
      InferenceClassification, Headers, InternetMessageId, LastModified, ParentFolderId, Received,
      ReplyTo, Sender, Sent, Subject, To, WebLink, JSON;
  ChangedFields Changed;
};

// Names of the text and flag fields of a message in declaration order (31 in all).
extern const char* const kMessageFlagNames[5];
extern const char* const kMessageTextNames[26];

enum AttachmentSource : int32_t {
  kSourceNone = 0,
  kSourceHostStream = 1,
  kSourceLocalFile = 2,
  kSourceDataBytes = 3,
};

constexpr const char kFileAttachmentType[] = "#microsoft.graph.fileAttachment";
constexpr const char kItemAttachmentType[] = "#microsoft.graph.itemAttachment";

class Office365Attachment {
 public:
  Office365Attachment* Clone() const;

  // The content the component reads: the nested message's body, else the data bytes.
  const char* Data() const;
  int32_t DataLength() const;
  const char* ContentTypeText() const;
  // The content type from the extension of name (lower case, from its last "." after the
  // first character); "text/plain" when it is still empty. 0 or 200.
  int SetContentTypeFromName(const char* name);

  uint8_t IsInline = 0;
  int32_t Size = 0;
  int32_t SourceKind = kSourceNone;
  TextString AttachmentType, ContentId, ContentLocation, ContentType, Id, ItemMessageId,
      LastModified, Name, FileName, ItemJSON, JSON, ParentIndex;
  ByteString DataBytes;
  DataStream* HostStream = nullptr;  // not owned
  std::unique_ptr<Office365Message> NestedMessage;
};

class Office365Category {
 public:
  Office365Category* Clone() const;
  TextString Color, DisplayName, Id;
};

class Office365Folder {
 public:
  Office365Folder* Clone() const;
  int32_t ChildFolderCount = 0, TotalItemCount = 0, UnreadItemCount = 0;
  TextString ChildFolders, DisplayName, Id, Reserved1, Reserved2, Reserved3, ParentFolderId,
      Reserved4;
};

class Office365ContactFolder {
 public:
  Office365ContactFolder* Clone() const;
  TextString DisplayName, Id, ParentFolderId;
};

enum ContactPhoneType : int32_t { kPhoneHome = 0, kPhoneBusiness = 1, kPhoneMobile = 3 };

class Office365ContactPhone {
 public:
  Office365ContactPhone* Clone() const;
  int32_t Type = kPhoneHome;
  TextString Number;
};

class Office365Contact {
 public:
  Office365Contact* Clone() const;

  // Text fields by Graph name ("JSON" for the raw text); marks the name. -1 for another name.
  int SetText(const char* graphName, const char* value);
  int SetTextBytes(const char* graphName, const char* value, int32_t length);
  TextString* TextField(const char* graphName);
  const TextString* TextField(const char* graphName) const {
    return const_cast<Office365Contact*>(this)->TextField(graphName);
  }

  int SetEmailCount(int32_t n);
  int SetEmailAddress(const char* text);
  const char* SelectedEmail() const;
  int SetPhoneCount(int32_t n);
  int SetPhoneNumber(const char* text);
  int SetPhoneType(int32_t type);
  const char* SelectedPhoneNumber() const;
  int32_t SelectedPhoneType() const;

  int MarkChanged(const char* name) { return Changed.MarkChanged(name); }
  bool IsFieldChanged(const char* name) const { return Changed.IsFieldChanged(name); }
  void ClearChanged() { Changed.ClearChanged(); }

  TextString CompanyName, DisplayName;
  StringList Emails;
  int32_t SelectedEmailIndex = 0;
  TextString GivenName, Id, JSON, Surname, PersonalNotes, ParentFolderId;
  int32_t SelectedPhoneIndex = 0;
  RecordList<Office365ContactPhone> Phones;
  ChangedFields Changed;

 private:
  bool EmailIndexValid() const {
    return SelectedEmailIndex >= 0 && SelectedEmailIndex < Emails.Count();
  }
  bool PhoneIndexValid() const {
    return SelectedPhoneIndex >= 0 && SelectedPhoneIndex < Phones.Count();
  }
};

// Deletes the first record of list whose id equals id (case-sensitive); 0 always.
template <class T>
int RemoveRecordById(RecordList<T>& list, const char* id) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const T* record = list.GetAt(i);
    if (record && record->Id.EqualsBytes(id, static_cast<int32_t>(std::strlen(id))))
      return list.RemoveAt(i), 0;
  }
  return 0;
}

}  // namespace tavrel
