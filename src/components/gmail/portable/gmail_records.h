// The records that Gmail and People answers are read into (messages with their parts and
// headers, labels, contact groups, contacts with their e-mail and phone entries) and the owning
// lists that hold them. A record copies only its own fields; a list owns its records, makes an
// empty record when an empty slot is read, and inserts clones.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

// Owning-array traits of the Gmail records: made on the process heap, copied through Clone.
template <class T>
struct GmailRecordTraits {
  static constexpr Deletion kDeletion = Deletion::kDestroyThenFree;
  static T* Create() { return HeapNew<T>(); }
  static T* Clone(const T& source) { return source.Clone(); }
  static void Destroy(T* element) { DestroyElement<T, Deletion::kDestroyThenFree>(element); }
};

// A list of one record type. Unlike the plain array, a list that cannot grow keeps its records
// (the caller still has them to show or retry) and answers 200.
template <class T>
class GmailRecordList : public PtrArray<T, Deletion::kDestroyThenFree, GmailRecordTraits<T>> {
  using Base = PtrArray<T, Deletion::kDestroyThenFree, GmailRecordTraits<T>>;

 public:
  // The record at i, made empty in an empty slot; null for an index outside the list or when
  // the record cannot be made.
  T* GetAt(int32_t i) { return Base::GetOrCreate(i); }
  const T* Peek(int32_t i) const { return Base::GetAt(i); }

  int SetCount(int32_t n) {
    if (int rc = Base::Reserve(n)) return rc;
    return Base::SetCount(n);
  }

  // A clone of source at i (at the end for an i at or past the count); -1 for a negative i,
  // 200 with nothing inserted when the clone or the room cannot be had.
  int InsertCopy(int32_t i, const T& source) {
    if (i < 0) return -1;
    T* copy = source.Clone();
    if (!copy) return kResultOutOfMemory;
    if (int rc = Base::Reserve(Base::Count() + 1)) {
      GmailRecordTraits<T>::Destroy(copy);
      return rc;
    }
    if (i > Base::Count()) i = Base::Count();
    Base::InsertCopy(i, nullptr);
    return Base::Store(i, copy);
  }
  int Append(const T& source) { return InsertCopy(Base::Count(), source); }

  // Clears this list, then appends a clone of each record of other in order.
  int CopyFrom(const GmailRecordList& other) {
    Base::Clear();
    for (int32_t i = 0; i < other.Count(); ++i) {
      const T* record = other.Peek(i);
      if (!record) {
        if (int rc = SetCount(Base::Count() + 1)) return rc;
        continue;
      }
      if (int rc = Append(*record)) return rc;
    }
    return 0;
  }
};

class GmailMessagePart : public EngineBase {
 public:
  int CopyFrom(const GmailMessagePart& other);
  GmailMessagePart* Clone() const;

  TextString partId, attachmentId, filename, contentType;
  ByteString content;  // bytes, decoded or as the service sent them
  int32_t size = 0;
};

// A message header (name, value), or a label (id, name) in the core's label list.
class GmailMessageHeader : public EngineBase {
 public:
  int CopyFrom(const GmailMessageHeader& other);
  GmailMessageHeader* Clone() const;

  TextString name, value;
};

using GmailMessagePartList = GmailRecordList<GmailMessagePart>;
using GmailMessageHeaderList = GmailRecordList<GmailMessageHeader>;

class GmailMessageInfo : public EngineBase {
 public:
  int CopyFrom(const GmailMessageInfo& other);
  GmailMessageInfo* Clone() const;

  TextString id, threadId, historyId, internalDate, subject, labels, from, to, cc, bcc, snippet;
  int32_t size = 0;
  GmailMessagePartList parts;
  GmailMessageHeaderList headers;
};

class GmailContactGroup : public EngineBase {
 public:
  int CopyFrom(const GmailContactGroup& other);
  GmailContactGroup* Clone() const;

  TextString name, resourceName;
};

class GmailContactEmail : public EngineBase {
 public:
  int CopyFrom(const GmailContactEmail& other);
  GmailContactEmail* Clone() const;

  int32_t type = 0;  // 0 home, 1 work, 2 other
  TextString customType, displayName, address;
};

class GmailContactPhone : public EngineBase {
 public:
  int CopyFrom(const GmailContactPhone& other);
  GmailContactPhone* Clone() const;

  int32_t type = 0;  // an index of the phone type names (gmail_contact.h)
  TextString customType, number;
};

using GmailContactEmailList = GmailRecordList<GmailContactEmail>;
using GmailContactPhoneList = GmailRecordList<GmailContactPhone>;

class GmailContact : public EngineBase {
 public:
  int CopyFrom(const GmailContact& other);
  GmailContact* Clone() const;

  // ---- setters: each marks the People field it touches (gmail_contact.cpp)
  int SetDisplayName(const char* text);
  int SetGivenName(const char* text);
  int SetFamilyName(const char* text);
  int SetBiography(const char* text);
  // The raw JSON becomes the body of the next update, whatever else changed.
  int SetJSON(const char* text);
  int SetJSON(const void* data, int32_t length);

  bool HasEmailIndex() const { return emailIndex >= 0 && emailIndex < emails.Count(); }
  bool HasPhoneIndex() const { return phoneIndex >= 0 && phoneIndex < phones.Count(); }
  bool HasMembershipIndex() const {
    return membershipIndex >= 0 && membershipIndex < memberships.Count();
  }

  // An empty address removes the current entry.
  int SetEmailAddress(const char* text);
  int SetEmailDisplayName(const char* text);
  int SetEmailType(int32_t type);
  // A custom type that is not empty makes the entry's type "other" (2).
  int SetEmailCustomType(const char* text);
  int SetEmailCount(int32_t n);
  // An empty number removes the current entry.
  int SetPhoneNumber(const char* text);
  int SetPhoneType(int32_t type);
  // A custom type that is not empty makes the entry's type "other" (11).
  int SetPhoneCustomType(const char* text);
  int SetPhoneCount(int32_t n);
  // An empty text removes the current membership.
  int SetMembership(const char* text);
  int SetMembershipCount(int32_t n);

  // ---- getters: empty or 0 outside the list and for an empty slot
  const char* GetEmailAddress() const;
  const char* GetEmailDisplayName() const;
  int32_t GetEmailType() const;
  const char* GetEmailCustomType() const;
  const char* GetPhoneNumber() const;
  int32_t GetPhoneType() const;
  const char* GetPhoneCustomType() const;
  const char* GetMembership() const;

  bool IsChanged(const char* field) const { return changed.Find(field) >= 0; }
  void ClearChanged() { changed.Clear(); }

  TextString displayName;
  GmailContactEmailList emails;
  int32_t emailIndex = 0;
  TextString givenName, resourceName, rawJSON, familyName, biography;
  int32_t phoneIndex = 0;
  GmailContactPhoneList phones;
  int32_t membershipIndex = 0;
  StringList memberships;
  StringList changed;  // People field names, and "JSON" for the raw text
  TextString etag;

 private:
  int Mark(const char* field);
  const GmailContactEmail* CurrentEmail() const;
  const GmailContactPhone* CurrentPhone() const;
};

using GmailMessageInfoList = GmailRecordList<GmailMessageInfo>;
using GmailContactGroupList = GmailRecordList<GmailContactGroup>;
using GmailContactList = GmailRecordList<GmailContact>;

// The type names of People e-mail and phone entries, by type number; the last of each is the
// "other" type that a custom type text implies.
constexpr int32_t kGmailEmailTypeOther = 2;
constexpr int32_t kGmailPhoneTypeOther = 11;
const char* GmailEmailTypeName(int32_t type);
const char* GmailPhoneTypeName(int32_t type);
// The type number of a service type text; the "other" type for any text not in the table.
int32_t GmailEmailTypeFromName(const char* name);
int32_t GmailPhoneTypeFromName(const char* name);

}  // namespace tavrel
