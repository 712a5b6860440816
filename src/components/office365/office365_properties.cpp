// The 224 properties of the Office365 component: the table of kinds and access, and their
// reads and writes on the core, its record lists and its certificates.
#include <array>
#include <cstring>
#include <new>

#include "components/office365/office365_component.h"
#include "components/shared/connection_properties.h"

namespace tavrel {

namespace {

using K = PropertyKind;

// Entry properties of the record lists: index, kind, writable.
struct Entry {
  int32_t index;
  K kind;
  bool writable;
};

// The attachment entries (2 to 14); the composed message's twins are 62 above.
constexpr Entry kAttachmentEntries[] = {
    {2, K::kText, false}, {3, K::kText, true},  {4, K::kText, false}, {5, K::kText, false},
    {6, K::kBytes, true}, {7, K::kText, true},  {8, K::kText, false}, {9, K::kInt, true},
    {10, K::kBool, true}, {11, K::kText, true}, {12, K::kText, true}, {13, K::kText, false},
    {14, K::kInt, true},
};
constexpr int32_t kComposedOffset = 62;

constexpr Entry kOtherEntries[] = {
    {17, K::kText, false},  {18, K::kText, false},  {19, K::kText, false},  {22, K::kText, false},
    {23, K::kText, false},  {24, K::kText, false},  {26, K::kText, true},   {27, K::kText, true},
    {28, K::kText, true},   {29, K::kInt, true},    {30, K::kInt, true},    {31, K::kText, true},
    {32, K::kText, false},  {33, K::kText, true},   {34, K::kText, true},   {35, K::kText, true},
    {36, K::kText, true},   {37, K::kInt, true},    {38, K::kText, true},   {39, K::kInt, true},
    {40, K::kInt, true},    {48, K::kInt, false},   {49, K::kText, false},  {50, K::kText, false},
    {51, K::kText, false},  {52, K::kText, false},  {53, K::kText, false},  {54, K::kText, false},
    {55, K::kText, false},  {56, K::kText, false},  {57, K::kInt, false},   {58, K::kInt, false},
    {85, K::kText, true},   {86, K::kText, true},   {87, K::kText, true},   {88, K::kText, false},
    {89, K::kText, true},   {90, K::kText, true},   {91, K::kText, false},  {92, K::kText, false},
    {93, K::kText, false},  {94, K::kBool, true},   {95, K::kText, true},   {96, K::kText, false},
    {97, K::kBool, false},  {98, K::kText, false},  {99, K::kText, true},   {100, K::kText, false},
    {101, K::kBool, false}, {102, K::kBool, true},  {103, K::kText, true},  {104, K::kText, false},
    {105, K::kText, false}, {106, K::kText, false}, {107, K::kText, false}, {108, K::kBool, true},
    {109, K::kText, false}, {110, K::kText, true},  {111, K::kText, false}, {112, K::kText, false},
    {113, K::kText, true},  {114, K::kText, true},  {115, K::kText, false},
};

// The single-value properties outside the certificate groups.
constexpr Entry kPlain[] = {
    {1, K::kInt, true},     {15, K::kText, true},  {16, K::kInt, true},   {20, K::kText, true},
    {21, K::kInt, true},    {25, K::kInt, true},   {41, K::kBool, true},  {42, K::kInt, true},
    {43, K::kText, true},   {44, K::kText, true},  {45, K::kInt, true},   {46, K::kText, true},
    {47, K::kInt, true},    {59, K::kText, true},  {60, K::kText, true},  {61, K::kText, true},
    {62, K::kBytes, false}, {63, K::kInt, true},   {77, K::kText, true},  {78, K::kText, true},
    {79, K::kText, true},   {80, K::kText, true},  {81, K::kBool, true},  {82, K::kText, true},
    {83, K::kText, true},   {84, K::kInt, true},   {116, K::kText, true}, {117, K::kBool, true},
    {118, K::kText, true},  {119, K::kText, true}, {120, K::kText, true}, {121, K::kText, true},
    {122, K::kText, true},  {123, K::kText, true}, {124, K::kText, true}, {125, K::kText, true},
    {126, K::kInt, true},   {127, K::kText, true}, {128, K::kInt, true},  {129, K::kText, true},
    {130, K::kBool, true},  {131, K::kText, true}, {132, K::kText, true}, {133, K::kText, true},
    {134, K::kText, false}, {135, K::kInt, true},  {136, K::kBool, true}, {137, K::kText, true},
    {138, K::kInt, true},   {139, K::kText, true}, {140, K::kInt, true},  {141, K::kText, true},
    {142, K::kText, true},  {197, K::kInt, true},
};

constexpr std::array<PropertyInfo, kO365PropertyCount> BuildTable() {
  std::array<PropertyInfo, kO365PropertyCount> t{};
  for (const Entry& e : kPlain) t[e.index - 1] = {e.index, e.kind, e.writable, false};
  for (const Entry& e : kOtherEntries) t[e.index - 1] = {e.index, e.kind, e.writable, true};
  for (const Entry& e : kAttachmentEntries) {
    t[e.index - 1] = {e.index, e.kind, e.writable, true};
    const int32_t twin = e.index + kComposedOffset;
    t[twin - 1] = {twin, e.kind, e.writable, true};
  }
  const struct {
    int32_t first;
    CertificateGroupKind kind;
  } groups[] = {
      {kO365AcceptServerCertFirst, CertificateGroupKind::kAcceptServerCert},
      {kO365SSLCertFirst, CertificateGroupKind::kClientCert},
      {kO365ServerCertFirst, CertificateGroupKind::kServerCert},
  };
  for (const auto& g : groups) FillCertificateGroupInfo(g.kind, g.first, &t[g.first - 1]);
  return t;
}

constexpr std::array<PropertyInfo, kO365PropertyCount> kTable = BuildTable();

// The Graph names of the listed-message entries 85 to 115 (103, the raw JSON, has none).
constexpr const char* kMessageEntryNames[] = {
    "bccRecipients",
    "content",
    "contentType",
    "bodyPreview",
    "categories",
    "ccRecipients",
    "conversationId",
    "conversationIndex",
    "createdDateTime",
    "isDeliveryReceiptRequested",
    "flagStatus",
    "from",
    "hasAttachments",
    "id",
    "importance",
    "inferenceClassification",
    "isDraft",
    "isRead",
    nullptr,
    "lastModifiedDateTime",
    "internetMessageHeaders",
    "internetMessageId",
    "parentFolderId",
    "isReadReceiptRequested",
    "receivedDateTime",
    "replyTo",
    "sender",
    "sentDateTime",
    "subject",
    "toRecipients",
    "webLink",
};

// The Graph names of the plain contact texts.
const char* ContactTextName(int32_t index) {
  switch (index) {
    case 26:
      return "companyName";
    case 27:
      return "displayName";
    case 31:
      return "givenName";
    case 32:
      return "id";
    case 33:
      return "JSON";
    case 34:
      return "surname";
    case 35:
      return "personalNotes";
    case 36:
      return "parentFolderId";
    default:
      return nullptr;
  }
}

// Where the firewall and proxy groups start.
constexpr int32_t kFirewallFirst = 41;
constexpr int32_t kProxyFirst = 135;

const char* OrEmpty(const char* text) {
  return text ? text : kEmptyText;
}

bool InRange(int32_t index, int32_t first, int32_t last) {
  return index >= first && index <= last;
}

template <class List>
auto* EntryOf(List& list, int32_t i) {
  return i >= 0 && i < list.Count() ? list.GetOrCreate(i) : nullptr;
}

}  // namespace

const PropertyInfo* Office365PropertyTable() {
  return kTable.data();
}

CertificateGroup* Office365Component::GroupOf(int32_t index, int32_t& member) {
  const CertificateGroupSpan groups[] = {
      {kO365AcceptServerCertFirst, &acceptServerCert_},
      {kO365SSLCertFirst, &sslCert_},
      {kO365ServerCertFirst, &serverCert_},
  };
  return FindCertificateGroup(groups, sizeof groups / sizeof groups[0], index, member);
}

int32_t Office365Component::EntryListCount(int32_t index) const {
  const Office365Core& c = core_;
  if (InRange(index, 2, 14)) return c.Attachments.Count();
  if (InRange(index, 17, 19)) return c.Categories.Count();
  if (InRange(index, 22, 24)) return c.ContactFolders.Count();
  if (InRange(index, 26, 40)) return c.Contacts.Count();
  if (InRange(index, 48, 58)) return c.Folders.Count();
  if (InRange(index, 64, 76)) return c.OutgoingAttachments.Count();
  if (InRange(index, 85, 115)) return c.Messages.Count();
  return -1;
}

bool Office365Component::IsArrayIndexValid(int32_t index, int32_t arrayIndex) {
  const int32_t count = EntryListCount(index);
  return count < 0 || (arrayIndex >= 0 && arrayIndex < count);
}

// ---- reads

int Office365Component::ReadAttachment(const Office365Attachment& a, int32_t entry,
                                       PropertyValue& v) {
  switch (entry) {
    case 2:
      v.data = a.AttachmentType.CStr();
      return 0;
    case 3:
      v.data = a.ContentId.CStr();
      return 0;
    case 4:
      v.data = a.ContentLocation.CStr();
      return 0;
    case 5:
      v.data = a.ContentTypeText();
      return 0;
    case 6:
      v.data = a.Data();
      v.length = a.DataLength();
      return 0;
    case 7:
      v.data = a.FileName.CStr();
      return 0;
    case 8:
      v.data = a.Id.CStr();
      return 0;
    case 10:
      v.number = a.IsInline != 0;
      return 0;
    case 11:
      v.data = a.LastModified.CStr();
      return 0;
    case 12:
      v.data = a.Name.CStr();
      return 0;
    case 13:
      v.data = a.ParentIndex.CStr();
      return 0;
    case 14:
      v.number = a.Size;
      return 0;
    default:  // 9: the input stream is write-only
      return 0;
  }
}

int Office365Component::ReadContact(Office365Contact& c, int32_t index, PropertyValue& v) {
  if (const char* name = ContactTextName(index)) {
    v.data = OrEmpty(c.TextField(name) ? c.TextField(name)->CStr() : nullptr);
    return 0;
  }
  switch (index) {
    case 28:
      v.data = OrEmpty(c.SelectedEmail());
      return 0;
    case 29:
      v.number = c.Emails.Count();
      return 0;
    case 30:
      v.number = c.SelectedEmailIndex;
      return 0;
    case 37:
      v.number = c.SelectedPhoneIndex;
      return 0;
    case 38:
      v.data = OrEmpty(c.SelectedPhoneNumber());
      return 0;
    case 39:
      v.number = c.Phones.Count();
      return 0;
    case 40:
      v.number = c.SelectedPhoneType();
      return 0;
    default:
      return 0;
  }
}

int Office365Component::ReadFolder(const Office365Folder& f, int32_t index, PropertyValue& v) {
  switch (index) {
    case 48:
      v.number = f.ChildFolderCount;
      return 0;
    case 49:
      v.data = f.ChildFolders.CStr();
      return 0;
    case 50:
      v.data = f.DisplayName.CStr();
      return 0;
    case 51:
      v.data = f.Id.CStr();
      return 0;
    case 55:
      v.data = f.ParentFolderId.CStr();
      return 0;
    case 57:
      v.number = f.TotalItemCount;
      return 0;
    case 58:
      v.number = f.UnreadItemCount;
      return 0;
    default:  // the reserved texts: nothing fills them
      v.data = kEmptyText;
      return 0;
  }
}

int Office365Component::ReadMessage(const Office365Message& m, int32_t index, PropertyValue& v) {
  if (index == 103) {
    v.data = m.JSON.CStr();
    return 0;
  }
  const char* name = kMessageEntryNames[index - 85];
  Office365Message& message = const_cast<Office365Message&>(m);
  if (const uint8_t* flag = message.FlagField(name)) {
    v.number = *flag != 0;
    return 0;
  }
  const TextString* text = m.TextField(name);
  v.data = OrEmpty(text ? text->CStr() : nullptr);
  return 0;
}

int Office365Component::ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& v) {
  Office365Core& c = core_;
  OAuthSettings& o = c.OAuth.Settings;
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    if (group == &serverCert_)
      serverCert_.Present(c.ServerCertificate.CStr(), c.ServerCertificate.Length());
    return group->Read(member, v);
  }
  if (InRange(index, kFirewallFirst, kFirewallFirst + kFirewallPropertyCount - 1)) {
    ReadFirewallProperty(c, index - kFirewallFirst, v, dotted_);
    return 0;
  }
  if (InRange(index, kProxyFirst, kProxyFirst + kProxyPropertyCount - 1)) {
    ReadProxyProperty(c, index - kProxyFirst, v);
    return 0;
  }
  v.data = kEmptyText;
  if (InRange(index, 2, 14) || InRange(index, 64, 76)) {
    const bool composed = index > 14;
    auto& list = composed ? c.OutgoingAttachments : c.Attachments;
    Office365Attachment* a = EntryOf(list, arrayIndex);
    return a ? ReadAttachment(*a, composed ? index - kComposedOffset : index, v) : 0;
  }
  if (InRange(index, 17, 19)) {
    Office365Category* k = EntryOf(c.Categories, arrayIndex);
    if (k) v.data = (index == 17 ? k->Color : index == 18 ? k->DisplayName : k->Id).CStr();
    return 0;
  }
  if (InRange(index, 22, 24)) {
    Office365ContactFolder* f = EntryOf(c.ContactFolders, arrayIndex);
    if (f) v.data = (index == 22 ? f->Id : index == 23 ? f->DisplayName : f->ParentFolderId).CStr();
    return 0;
  }
  if (InRange(index, 26, 40)) {
    Office365Contact* k = EntryOf(c.Contacts, arrayIndex);
    return k ? ReadContact(*k, index, v) : 0;
  }
  if (InRange(index, 48, 58)) {
    Office365Folder* f = EntryOf(c.Folders, arrayIndex);
    return f ? ReadFolder(*f, index, v) : 0;
  }
  if (InRange(index, 85, 115)) {
    Office365Message* m = EntryOf(c.Messages, arrayIndex);
    return m ? ReadMessage(*m, index, v) : 0;
  }
  switch (index) {
    case 1:
      v.number = c.Attachments.Count();
      return 0;
    case 15:
      v.data = c.CoreAuthorization.CStr();
      return 0;
    case 16:
      v.number = c.Categories.Count();
      return 0;
    case 20:
      v.data = c.ChangeMarker.CStr();
      return 0;
    case 21:
      v.number = c.ContactFolders.Count();
      return 0;
    case 25:
      v.number = c.Contacts.Count();
      return 0;
    case 47:
      v.number = c.Folders.Count();
      return 0;
    case 59:
      v.data = c.ListContactsMarker.CStr();
      return 0;
    case 60:
      v.data = c.ListFoldersMarker.CStr();
      return 0;
    case 61:
      v.data = c.ListMessagesMarker.CStr();
      return 0;
    case 62:
      v.data = c.RawMessage.CStr();
      v.length = c.RawMessage.Length();
      return 0;
    case 63:
      v.number = c.OutgoingAttachments.Count();
      return 0;
    case 77:
      v.data = c.ComposeBcc.CStr();
      return 0;
    case 78:
      v.data = c.ComposeBody.CStr();
      return 0;
    case 79:
      v.data = c.ComposeBodyContentType.CStr();
      return 0;
    case 80:
      v.data = c.ComposeCc.CStr();
      return 0;
    case 81:
      v.number = c.DeliveryReceipt != 0;
      return 0;
    case 82:
      v.data = c.ComposeFrom.CStr();
      return 0;
    case 83:
      v.data = c.ComposeImportance.CStr();
      return 0;
    case 84:
      v.number = c.Messages.Count();
      return 0;
    case 116:
      v.data = c.ComposeHeaders.CStr();
      return 0;
    case 117:
      v.number = c.ReadReceipt != 0;
      return 0;
    case 118:
      v.data = c.ComposeReplyTo.CStr();
      return 0;
    case 119:
      v.data = c.ComposeSubject.CStr();
      return 0;
    case 120:
      v.data = c.ComposeTo.CStr();
      return 0;
    case 121:
      v.data = c.NextChangeMarker.CStr();
      return 0;
    case 122:
      v.data = o.GetAccessToken();
      return 0;
    case 123:
      v.data = o.GetAuthorizationCode();
      return 0;
    case 124:
      v.data = o.GetAuthorizationScope();
      return 0;
    case 125:
      v.data = o.GetClientId();
      return 0;
    case 126:
      v.number = o.GetClientProfile();
      return 0;
    case 127:
      v.data = o.GetClientSecret();
      return 0;
    case 128:
      v.number = o.GetGrantType();
      return 0;
    case 129:
      v.data = o.GetRefreshToken();
      return 0;
    case 130:
      v.number = o.GetRequestRefreshToken() != 0;
      return 0;
    case 131:
      v.data = o.GetReturnURL();
      return 0;
    case 132:
      v.data = o.GetServerAuthURL();
      return 0;
    case 133:
      v.data = o.GetServerTokenURL();
      return 0;
    case 134:
      v.data = OrEmpty(o.GetWebAuthURL());
      return 0;
    case 142:
      v.data = c.MessageSelect.CStr();
      return 0;
    case 197:
      v.number = c.SSLProviderValue;
      return 0;
    default:
      return 0;
  }
}

// ---- writes

int Office365Component::SetInputStream(Office365Attachment& a, HostStreams& table, int32_t entry,
                                       intptr_t value, uint32_t tag) {
  if (value == 0) {
    a.HostStream = nullptr;
    if (a.SourceKind == kSourceHostStream) a.SourceKind = kSourceNone;
    return 0;
  }
  if (value != 1) {
    // A stream object of the host's own, reached through its table of operations.
    auto* own = new (std::nothrow) StreamObjectDataStream(reinterpret_cast<StreamObject*>(value));
    if (!own) return kResultOutOfMemory;
    if (int rc = ownStreams_.Adopt(own)) return rc;
    a.HostStream = own;
    a.SourceKind = kSourceHostStream;
    return 0;
  }
  if (entry < 0 || entry > 0xffff) return kResultBadIndex;
  if (table.Count() < entry + 1) {
    if (int rc = table.Resize(entry + 1)) return rc;
  }
  HostStream* stream = table.Ensure(entry);
  if (!stream) return kResultOutOfMemory;
  stream->Bind(Events().Context(), Events().Callback(), (static_cast<uint32_t>(entry) << 16) | tag);
  a.HostStream = stream;
  a.SourceKind = kSourceHostStream;
  return 0;
}

int Office365Component::WriteAttachment(Office365Attachment& a, int32_t entry,
                                        const PropertyValue& v, bool composed, int32_t arrayIndex) {
  const char* text = OrEmpty(v.data);
  switch (entry) {
    case 3:
      return a.ContentId.AssignCStr(text);
    case 6:
      return a.DataBytes.Assign(text, v.length);
    case 7:
      return a.FileName.AssignCStr(text);
    case 9:
      return SetInputStream(a, composed ? composedStreams_ : attachmentStreams_, arrayIndex,
                            static_cast<intptr_t>(v.number),
                            composed ? kO365MessageAttachmentStreamTag : kO365AttachmentStreamTag);
    case 10:
      a.IsInline = v.number != 0;
      return 0;
    case 11:
      return a.LastModified.AssignCStr(text);
    case 12:
      return a.Name.AssignCStr(text);
    case 14:
      a.Size = v.number;
      return 0;
    default:
      return -1;
  }
}

int Office365Component::WriteContact(Office365Contact& c, int32_t index, const PropertyValue& v) {
  const char* text = OrEmpty(v.data);
  if (const char* name = ContactTextName(index)) return c.SetText(name, text);
  switch (index) {
    case 28:
      return c.SetEmailAddress(text);
    case 29:
      return c.SetEmailCount(v.number);
    case 30:
      c.SelectedEmailIndex = v.number;
      return 0;
    case 37:
      c.SelectedPhoneIndex = v.number;
      return 0;
    case 38:
      return c.SetPhoneNumber(text);
    case 39:
      return c.SetPhoneCount(v.number);
    case 40:
      return c.SetPhoneType(v.number);
    default:
      return -1;
  }
}

int Office365Component::WriteMessage(Office365Message& m, int32_t index, const PropertyValue& v) {
  const char* text = OrEmpty(v.data);
  if (index == 103)
    return LoadMessageJSON(text, static_cast<int32_t>(std::strlen(text)), nullptr,
                           core_.AddressFormat, m);
  const char* name = kMessageEntryNames[index - 85];
  if (m.FlagField(name)) return m.SetFlag(name, v.number != 0);
  return m.SetText(name, text);
}

int Office365Component::WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v) {
  Office365Core& c = core_;
  OAuthSettings& o = c.OAuth.Settings;
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) return group->Write(member, v, c);
  if (InRange(index, kFirewallFirst, kFirewallFirst + kFirewallPropertyCount - 1))
    return WriteFirewallProperty(c, index - kFirewallFirst, v);
  if (InRange(index, kProxyFirst, kProxyFirst + kProxyPropertyCount - 1))
    return WriteProxyProperty(c, index - kProxyFirst, v);
  if (InRange(index, 2, 14) || InRange(index, 64, 76)) {
    const bool composed = index > 14;
    auto& list = composed ? c.OutgoingAttachments : c.Attachments;
    Office365Attachment* a = EntryOf(list, arrayIndex);
    if (!a) return kResultOutOfMemory;
    return WriteAttachment(*a, composed ? index - kComposedOffset : index, v, composed, arrayIndex);
  }
  if (InRange(index, 26, 40)) {
    Office365Contact* k = EntryOf(c.Contacts, arrayIndex);
    return k ? WriteContact(*k, index, v) : kResultOutOfMemory;
  }
  if (InRange(index, 85, 115)) {
    Office365Message* m = EntryOf(c.Messages, arrayIndex);
    return m ? WriteMessage(*m, index, v) : kResultOutOfMemory;
  }
  switch (index) {
    case 1:
      return c.Attachments.SetCount(n < 0 ? 0 : n);
    case 15:
      return c.SetAuthorization(text);
    case 16:
      return c.Categories.SetCount(n < 0 ? 0 : n);
    case 20:
      return c.ChangeMarker.AssignCStr(text);
    case 21:
      return c.ContactFolders.SetCount(n < 0 ? 0 : n);
    case 25:
      return c.Contacts.SetCount(n < 0 ? 0 : n);
    case 47:
      return c.Folders.SetCount(n < 0 ? 0 : n);
    case 59:
      return c.ListContactsMarker.AssignCStr(text);
    case 60:
      return c.ListFoldersMarker.AssignCStr(text);
    case 61:
      return c.ListMessagesMarker.AssignCStr(text);
    case 63:
      return c.OutgoingAttachments.SetCount(n < 0 ? 0 : n);
    case 77:
      return c.ComposeBcc.AssignCStr(text);
    case 78:
      return c.ComposeBody.AssignCStr(text);
    case 79:
      return c.ComposeBodyContentType.AssignCStr(text);
    case 80:
      return c.ComposeCc.AssignCStr(text);
    case 81:
      c.DeliveryReceipt = n != 0;
      return 0;
    case 82:
      return c.ComposeFrom.AssignCStr(text);
    case 83:
      return c.ComposeImportance.AssignCStr(text);
    case 84:
      return c.Messages.SetCount(n < 0 ? 0 : n);
    case 116:
      return c.ComposeHeaders.AssignCStr(text);
    case 117:
      c.ReadReceipt = n != 0;
      return 0;
    case 118:
      return c.ComposeReplyTo.AssignCStr(text);
    case 119:
      return c.ComposeSubject.AssignCStr(text);
    case 120:
      return c.ComposeTo.AssignCStr(text);
    case 121:
      return c.NextChangeMarker.AssignCStr(text);
    case 122:
      return o.SetAccessToken(text);
    case 123:
      return o.SetAuthorizationCode(text);
    case 124:
      return o.SetAuthorizationScope(text);
    case 125:
      return o.SetClientId(text);
    case 126:
      return o.SetClientProfile(n);
    case 127:
      return o.SetClientSecret(text);
    case 128:
      return o.SetGrantType(n);
    case 129:
      return o.SetRefreshToken(text);
    case 130:
      return o.SetRequestRefreshToken(n != 0);
    case 131:
      return o.SetReturnURL(text);
    case 132:
      return o.SetServerAuthURL(text);
    case 133:
      return o.SetServerTokenURL(text);
    case 142:
      return c.MessageSelect.AssignCStr(text);
    case 197:
      return c.SetSSLProvider(n);
    default:
      return -1;
  }
}

}  // namespace tavrel
