// The 172 properties of the Gmail component: the table of kinds and access, and their reads
// and writes on the engine, its records and its OAuth helper.
#include <array>

#include "components/gmail/gmail_component.h"

namespace tavrel {

namespace {

using K = PropertyKind;

constexpr bool kRW = true, kRO = false, kArray = true, kPlain = false;

constexpr std::array<PropertyInfo, kGmailPropertyCount> BuildTable() {
  std::array<PropertyInfo, kGmailPropertyCount> t{};
  const PropertyInfo plain[] = {
      {1, K::kBytes, kRO, kPlain}, {2, K::kText, kRW, kPlain},   {3, K::kBool, kRW, kPlain},
      {4, K::kInt, kRW, kPlain},   {5, K::kText, kRO, kArray},   {6, K::kText, kRO, kArray},
      {7, K::kInt, kRW, kPlain},   {8, K::kText, kRW, kArray},   {9, K::kText, kRW, kArray},
      {10, K::kText, kRW, kArray}, {11, K::kInt, kRW, kArray},   {12, K::kInt, kRW, kArray},
      {13, K::kInt, kRW, kArray},  {14, K::kText, kRW, kArray},  {15, K::kText, kRW, kArray},
      {16, K::kText, kRO, kArray}, {17, K::kText, kRW, kArray},  {18, K::kText, kRW, kArray},
      {19, K::kText, kRW, kArray}, {20, K::kText, kRW, kArray},  {21, K::kInt, kRW, kArray},
      {22, K::kInt, kRW, kArray},  {23, K::kInt, kRW, kArray},   {24, K::kText, kRW, kArray},
      {25, K::kInt, kRW, kArray},  {26, K::kInt, kRW, kArray},   {27, K::kText, kRW, kArray},
      {28, K::kBool, kRW, kPlain}, {29, K::kInt, kRW, kPlain},   {30, K::kText, kRW, kPlain},
      {31, K::kText, kRW, kPlain}, {32, K::kInt, kRW, kPlain},   {33, K::kText, kRW, kPlain},
      {34, K::kText, kRW, kPlain}, {35, K::kBytes, kRO, kPlain}, {36, K::kText, kRW, kPlain},
      {37, K::kText, kRW, kPlain}, {38, K::kText, kRW, kPlain},  {39, K::kText, kRW, kPlain},
      {40, K::kText, kRW, kPlain}, {41, K::kInt, kRO, kPlain},   {42, K::kText, kRW, kPlain},
      {43, K::kInt, kRW, kPlain},  {44, K::kText, kRW, kArray},  {45, K::kText, kRW, kArray},
      {46, K::kInt, kRW, kPlain},  {47, K::kInt, kRW, kPlain},   {48, K::kText, kRW, kArray},
      {49, K::kText, kRW, kArray}, {50, K::kText, kRO, kArray},  {51, K::kText, kRO, kArray},
      {52, K::kText, kRO, kArray}, {53, K::kText, kRO, kArray},  {54, K::kText, kRW, kArray},
      {55, K::kInt, kRW, kArray},  {56, K::kText, kRW, kArray},  {57, K::kText, kRW, kArray},
      {58, K::kText, kRW, kArray}, {59, K::kText, kRW, kArray},  {60, K::kText, kRW, kPlain},
      {61, K::kInt, kRO, kPlain},  {62, K::kText, kRO, kArray},  {63, K::kText, kRO, kArray},
      {64, K::kText, kRO, kArray}, {65, K::kText, kRO, kArray},  {66, K::kText, kRO, kArray},
      {67, K::kInt, kRO, kArray},  {68, K::kText, kRW, kPlain},  {69, K::kText, kRW, kPlain},
      {70, K::kText, kRW, kPlain}, {71, K::kText, kRW, kPlain},  {72, K::kText, kRW, kPlain},
      {73, K::kText, kRW, kPlain}, {74, K::kText, kRW, kPlain},  {75, K::kInt, kRW, kPlain},
      {76, K::kText, kRW, kPlain}, {77, K::kInt, kRW, kPlain},   {78, K::kText, kRW, kPlain},
      {79, K::kBool, kRW, kPlain}, {80, K::kText, kRW, kPlain},  {81, K::kText, kRW, kPlain},
      {82, K::kText, kRW, kPlain}, {83, K::kText, kRO, kPlain},  {84, K::kInt, kRW, kPlain},
      {85, K::kBool, kRW, kPlain}, {86, K::kText, kRW, kPlain},  {87, K::kInt, kRW, kPlain},
      {88, K::kText, kRW, kPlain}, {89, K::kInt, kRW, kPlain},   {90, K::kText, kRW, kPlain},
      {145, K::kInt, kRW, kPlain},
  };
  for (const PropertyInfo& p : plain) t[p.index - 1] = p;
  const struct {
    int32_t first;
    CertificateGroupKind kind;
  } groups[] = {
      {kGmailAcceptServerCertFirst, CertificateGroupKind::kAcceptServerCert},
      {kGmailSSLCertFirst, CertificateGroupKind::kClientCert},
      {kGmailServerCertFirst, CertificateGroupKind::kServerCert},
  };
  for (const auto& g : groups) FillCertificateGroupInfo(g.kind, g.first, &t[g.first - 1]);
  return t;
}

constexpr std::array<PropertyInfo, kGmailPropertyCount> kTable = BuildTable();

const char* OrEmpty(const char* text) {
  return text ? text : kEmptyText;
}

// The list an array property selects records of.
enum class ArrayList : uint8_t { kNone, kGroups, kContacts, kHeaders, kMessages, kParts };

ArrayList ListOf(int32_t index) {
  if (index == 5 || index == 6) return ArrayList::kGroups;
  if (index >= 8 && index <= 27) return ArrayList::kContacts;
  if (index == 44 || index == 45) return ArrayList::kHeaders;
  if (index >= 48 && index <= 59) return ArrayList::kMessages;
  if (index >= 62 && index <= 67) return ArrayList::kParts;
  return ArrayList::kNone;
}

}  // namespace

const PropertyInfo* GmailPropertyTable() {
  return kTable.data();
}

CertificateGroup* GmailComponent::GroupOf(int32_t index, int32_t& member) {
  const CertificateGroupSpan groups[] = {
      {kGmailAcceptServerCertFirst, &acceptServerCert_},
      {kGmailSSLCertFirst, &sslCert_},
      {kGmailServerCertFirst, &serverCert_},
  };
  return FindCertificateGroup(groups, sizeof groups / sizeof groups[0], index, member);
}

bool GmailComponent::IsArrayIndexValid(int32_t index, int32_t arrayIndex) {
  const GmailCore& c = client_;
  switch (ListOf(index)) {
    case ArrayList::kGroups:
      return c.CheckContactGroupIndex(arrayIndex) == 0;
    case ArrayList::kContacts:
      return c.CheckContactIndex(arrayIndex) == 0;
    case ArrayList::kHeaders:
      return c.CheckHeaderIndex(arrayIndex) == 0;
    case ArrayList::kMessages:
      return c.CheckMessageIndex(arrayIndex) == 0;
    case ArrayList::kParts:
      return c.CheckPartIndex(arrayIndex) == 0;
    case ArrayList::kNone:
      break;
  }
  return true;
}

// The integer fields of records read 0 outside their list, without an error.
bool GmailComponent::IsIndexErrorReported(int32_t index) {
  switch (index) {
    case 11:
    case 12:
    case 13:
    case 21:
    case 22:
    case 23:
    case 25:
    case 26:
    case 55:
    case 67:
      return false;
    default:
      return true;
  }
}

int GmailComponent::ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& v) {
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    if (group == &serverCert_)
      serverCert_.Present(client_.ServerCertificate.CStr(), client_.ServerCertificate.Length());
    return group->Read(member, v);
  }
  if (ListOf(index) != ArrayList::kNone) return ReadRecordField(index, arrayIndex, v);
  return ReadSettingsField(index, v);
}

int GmailComponent::WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v) {
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) return group->Write(member, v, client_);
  if (ListOf(index) != ArrayList::kNone) return WriteRecordField(index, arrayIndex, v);
  return WriteSettingsField(index, v);
}

// ---- the item accessors: outside its list a read gives "" or 0, a write does nothing

int GmailComponent::ReadRecordField(int32_t index, int32_t i, PropertyValue& v) {
  GmailCore& c = client_;
  v.data = kEmptyText;
  switch (ListOf(index)) {
    case ArrayList::kGroups: {
      const GmailContactGroup* g =
          c.CheckContactGroupIndex(i) == 0 ? c.ContactGroups.Peek(i) : nullptr;
      if (g) v.data = index == 5 ? g->resourceName.CStr() : g->name.CStr();
      return 0;
    }
    case ArrayList::kContacts:
      return ReadContactField(index, c.CheckContactIndex(i) == 0 ? c.Contacts.Peek(i) : nullptr, v);
    case ArrayList::kHeaders: {
      const GmailMessageHeader* h = c.CheckHeaderIndex(i) == 0 ? c.CurrentHeaders.Peek(i) : nullptr;
      if (h) v.data = index == 44 ? h->name.CStr() : h->value.CStr();
      return 0;
    }
    case ArrayList::kMessages: {
      const GmailMessageInfo* m = c.CheckMessageIndex(i) == 0 ? c.Messages.Peek(i) : nullptr;
      if (!m) return 0;
      const TextString* fields[] = {&m->bcc,     &m->cc,           &m->from,     &m->historyId,
                                    &m->id,      &m->internalDate, &m->labels,   nullptr,
                                    &m->snippet, &m->subject,      &m->threadId, &m->to};
      if (index == 55) {
        v.number = m->size;
      } else {
        v.data = fields[index - 48]->CStr();
      }
      return 0;
    }
    case ArrayList::kParts: {
      const GmailMessagePart* p = c.CheckPartIndex(i) == 0 ? c.CurrentParts.Peek(i) : nullptr;
      if (!p) {
        if (index == 64) v.counted = true;
        return 0;
      }
      switch (index) {
        case 62:
          v.data = p->attachmentId.CStr();
          break;
        case 63:
          v.data = p->contentType.CStr();
          break;
        case 64:
          // Decoded content may be binary: its byte count goes with it.
          v.data = p->content.CStr();
          v.length = p->content.Length();
          v.counted = true;
          break;
        case 65:
          v.data = p->filename.CStr();
          break;
        case 66:
          v.data = p->partId.CStr();
          break;
        case 67:
          v.number = p->size;
          break;
      }
      return 0;
    }
    case ArrayList::kNone:
      break;
  }
  return 0;
}

int GmailComponent::ReadContactField(int32_t index, const GmailContact* contact, PropertyValue& v) {
  if (!contact) return 0;
  const GmailContact& k = *contact;
  switch (index) {
    case 8:
      v.data = k.displayName.CStr();
      break;
    case 9:
      v.data = OrEmpty(k.GetEmailAddress());
      break;
    case 10:
      v.data = OrEmpty(k.GetEmailDisplayName());
      break;
    case 11:
      v.number = k.emails.Count();
      break;
    case 12:
      v.number = k.emailIndex;
      break;
    case 13:
      v.number = k.GetEmailType();
      break;
    case 14:
      v.data = OrEmpty(k.GetEmailCustomType());
      break;
    case 15:
      v.data = k.givenName.CStr();
      break;
    case 16:
      v.data = k.resourceName.CStr();
      break;
    case 17:
      v.data = k.rawJSON.CStr();
      break;
    case 18:
      v.data = k.familyName.CStr();
      break;
    case 19:
      v.data = k.biography.CStr();
      break;
    case 20:
      v.data = OrEmpty(k.GetMembership());
      break;
    case 21:
      v.number = k.membershipIndex;
      break;
    case 22:
      v.number = k.memberships.Count();
      break;
    case 23:
      v.number = k.phoneIndex;
      break;
    case 24:
      v.data = OrEmpty(k.GetPhoneNumber());
      break;
    case 25:
      v.number = k.phones.Count();
      break;
    case 26:
      v.number = k.GetPhoneType();
      break;
    case 27:
      v.data = OrEmpty(k.GetPhoneCustomType());
      break;
    default:
      break;
  }
  return 0;
}

int GmailComponent::WriteRecordField(int32_t index, int32_t i, const PropertyValue& v) {
  GmailCore& c = client_;
  const char* text = OrEmpty(v.data);
  switch (ListOf(index)) {
    case ArrayList::kContacts: {
      GmailContact* contact = c.CheckContactIndex(i) == 0 ? c.Contacts.GetAt(i) : nullptr;
      return contact ? WriteContactField(index, *contact, v) : 0;
    }
    case ArrayList::kHeaders: {
      GmailMessageHeader* h = c.CheckHeaderIndex(i) == 0 ? c.CurrentHeaders.GetAt(i) : nullptr;
      if (!h) return 0;
      return index == 44 ? h->name.AssignCStr(text) : h->value.AssignCStr(text);
    }
    case ArrayList::kMessages: {
      GmailMessageInfo* m = c.CheckMessageIndex(i) == 0 ? c.Messages.GetAt(i) : nullptr;
      if (!m) return 0;
      TextString* fields[] = {&m->bcc,    &m->cc,  nullptr,     nullptr,     nullptr,      nullptr,
                              &m->labels, nullptr, &m->snippet, &m->subject, &m->threadId, &m->to};
      if (index == 55) {
        m->size = v.number;
        return 0;
      }
      TextString* field = fields[index - 48];
      return field ? field->AssignCStr(text) : -1;
    }
    default:
      return -1;
  }
}

int GmailComponent::WriteContactField(int32_t index, GmailContact& k, const PropertyValue& v) {
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  switch (index) {
    case 8:
      return k.SetDisplayName(text);
    case 9:
      return k.SetEmailAddress(text);
    case 10:
      return k.SetEmailDisplayName(text);
    case 11:
      return k.SetEmailCount(n);
    case 12:
      k.emailIndex = n;
      return 0;
    case 13:
      return k.SetEmailType(n);
    case 14:
      return k.SetEmailCustomType(text);
    case 15:
      return k.SetGivenName(text);
    case 17:
      return k.SetJSON(text);
    case 18:
      return k.SetFamilyName(text);
    case 19:
      return k.SetBiography(text);
    case 20:
      return k.SetMembership(text);
    case 21:
      k.membershipIndex = n;
      return 0;
    case 22:
      return k.SetMembershipCount(n);
    case 23:
      k.phoneIndex = n;
      return 0;
    case 24:
      return k.SetPhoneNumber(text);
    case 25:
      return k.SetPhoneCount(n);
    case 26:
      return k.SetPhoneType(n);
    case 27:
      return k.SetPhoneCustomType(text);
    default:
      return -1;
  }
}

// ---- the engine's settings and results, the OAuth helper's settings, the connection

int GmailComponent::ReadSettingsField(int32_t index, PropertyValue& v) {
  GmailCore& c = client_;
  OAuthSettings& o = c.OAuthEngine.Settings;
  if (index >= 28 && index < 28 + kFirewallPropertyCount) {
    ReadFirewallProperty(c, index - 28, v, dotted_);
    return 0;
  }
  if (index >= 84 && index < 84 + kProxyPropertyCount) {
    ReadProxyProperty(c, index - 84, v);
    return 0;
  }
  switch (index) {
    case 1:
      c.GetAttachmentData(&v.data, &v.length);
      return 0;
    case 2:
      v.data = c.Authorization.CStr();
      return 0;
    case 3:
      v.number = c.AutoDecodeParts != 0;
      return 0;
    case 4:
      v.number = c.ContactGroups.Count();
      return 0;
    case 7:
      v.number = c.Contacts.Count();
      return 0;
    case 34:
      v.data = c.ListContactsMarker.CStr();
      return 0;
    case 35:
      c.GetMessageRaw(&v.data, &v.length);
      return 0;
    case 36:
      v.data = c.MessageAttachments.CStr();
      return 0;
    case 37:
      v.data = c.MessageBcc.CStr();
      return 0;
    case 38:
      v.data = c.MessageBody.CStr();
      return 0;
    case 39:
      v.data = c.MessageBodyContentType.CStr();
      return 0;
    case 40:
      v.data = c.MessageCc.CStr();
      return 0;
    case 41:
      v.number = c.TotalMessageCount;
      return 0;
    case 42:
      v.data = c.MessageFrom.CStr();
      return 0;
    case 43:
      v.number = c.CurrentHeaders.Count();
      return 0;
    case 46:
      v.number = c.MessageIndex;
      return 0;
    case 47:
      v.number = c.Messages.Count();
      return 0;
    case 60:
      v.data = c.MessageOtherHeaders.CStr();
      return 0;
    case 61:
      v.number = c.CurrentParts.Count();
      return 0;
    case 68:
      v.data = c.MessageSubject.CStr();
      return 0;
    case 69:
      v.data = c.MessageTo.CStr();
      return 0;
    case 70:
      v.data = c.ListMessagesMarker.CStr();
      return 0;
    case 71:
      v.data = o.GetAccessToken();
      return 0;
    case 72:
      v.data = o.GetAuthorizationCode();
      return 0;
    case 73:
      v.data = o.GetAuthorizationScope();
      return 0;
    case 74:
      v.data = o.GetClientId();
      return 0;
    case 75:
      v.number = o.GetClientProfile();
      return 0;
    case 76:
      v.data = o.GetClientSecret();
      return 0;
    case 77:
      v.number = o.GetGrantType();
      return 0;
    case 78:
      v.data = o.GetRefreshToken();
      return 0;
    case 79:
      v.number = o.GetRequestRefreshToken() != 0;
      return 0;
    case 80:
      v.data = o.GetReturnURL();
      return 0;
    case 81:
      v.data = o.GetServerAuthURL();
      return 0;
    case 82:
      v.data = o.GetServerTokenURL();
      return 0;
    case 83:
      v.data = OrEmpty(o.GetWebAuthURL());
      return 0;
    case kGmailSSLProviderIndex:
      v.number = c.SSLProviderValue;
      return 0;
    default:
      return 0;
  }
}

int GmailComponent::WriteSettingsField(int32_t index, const PropertyValue& v) {
  GmailCore& c = client_;
  OAuthSettings& o = c.OAuthEngine.Settings;
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  if (index >= 28 && index < 28 + kFirewallPropertyCount)
    return WriteFirewallProperty(c, index - 28, v);
  if (index >= 84 && index < 84 + kProxyPropertyCount) return WriteProxyProperty(c, index - 84, v);
  switch (index) {
    case 2:
      return c.SetAuthorization(text);
    case 3:
      c.AutoDecodeParts = static_cast<uint32_t>(n);
      return 0;
    case 4:
      return c.ContactGroups.SetCount(n);
    case 7:
      return c.Contacts.SetCount(n);
    case 34:
      return c.ListContactsMarker.AssignCStr(text);
    case 36:
      return c.MessageAttachments.AssignCStr(text);
    case 37:
      return c.MessageBcc.AssignCStr(text);
    case 38:
      return c.MessageBody.AssignCStr(text);
    case 39:
      return c.MessageBodyContentType.AssignCStr(text);
    case 40:
      return c.MessageCc.AssignCStr(text);
    case 42:
      return c.MessageFrom.AssignCStr(text);
    case 43:
      return c.CurrentHeaders.SetCount(n);
    case 46:
      return c.SelectMessage(n);
    case 47:
      return c.Messages.SetCount(n);
    case 60:
      return c.MessageOtherHeaders.AssignCStr(text);
    case 68:
      return c.MessageSubject.AssignCStr(text);
    case 69:
      return c.MessageTo.AssignCStr(text);
    case 70:
      return c.ListMessagesMarker.AssignCStr(text);
    case 71:
      return o.SetAccessToken(text);
    case 72:
      return o.SetAuthorizationCode(text);
    case 73:
      return o.SetAuthorizationScope(text);
    case 74:
      return o.SetClientId(text);
    case 75:
      return o.SetClientProfile(n);
    case 76:
      return o.SetClientSecret(text);
    case 77:
      return o.SetGrantType(n);
    case 78:
      return o.SetRefreshToken(text);
    case 79:
      return o.SetRequestRefreshToken(n != 0);
    case 80:
      return o.SetReturnURL(text);
    case 81:
      return o.SetServerAuthURL(text);
    case 82:
      return o.SetServerTokenURL(text);
    case kGmailSSLProviderIndex:
      return c.SetSSLProvider(n);
    default:
      return -1;
  }
}

}  // namespace tavrel
