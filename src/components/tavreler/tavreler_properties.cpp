// The 129 properties of the Tavreler component: the table of kinds and access, and their reads
// and writes on the facade, its mailer, its settings, the selected provider's OAuth settings
// and the three certificate groups.
#include <array>

#include "components/tavreler/tavreler_component.h"

namespace tavrel {

namespace {

using K = PropertyKind;

// Runs at compile time, because kTable is constexpr. The rows of plain and the three certificate
// groups together have to cover the numbers from 1 to kTavrelerPropertyCount. A number that
// neither covers keeps a value-initialised entry, and the build does not complain.
constexpr std::array<PropertyInfo, kTavrelerPropertyCount> BuildTable() {
  std::array<PropertyInfo, kTavrelerPropertyCount> t{};
  // index, kind, writable, array
  const PropertyInfo plain[] = {
      {1, K::kText, true, false},   {2, K::kText, true, false},   {3, K::kText, true, false},
      {4, K::kInt, true, false},    {5, K::kBytes, true, true},   {6, K::kText, true, true},
      {7, K::kInt, true, true},     {8, K::kText, true, true},    {9, K::kText, true, false},
      {10, K::kText, true, false},  {11, K::kText, true, false},  {12, K::kBool, true, false},
      {13, K::kInt, true, false},   {14, K::kText, true, false},  {15, K::kText, true, false},
      {16, K::kInt, true, false},   {17, K::kText, true, false},  {18, K::kText, true, false},
      {19, K::kBool, false, false}, {20, K::kInt, true, false},   {21, K::kText, true, false},
      {22, K::kText, true, false},  {23, K::kText, true, false},  {24, K::kText, true, false},
      {25, K::kText, true, false},  {26, K::kText, true, false},  {27, K::kInt, true, false},
      {28, K::kText, true, false},  {29, K::kInt, true, false},   {30, K::kText, true, false},
      {31, K::kBool, true, false},  {32, K::kText, true, false},  {33, K::kText, true, false},
      {34, K::kText, true, false},  {35, K::kText, false, false}, {36, K::kInt, true, false},
      {37, K::kBool, true, false},  {38, K::kText, true, false},  {39, K::kInt, true, false},
      {40, K::kText, true, false},  {41, K::kInt, true, false},   {42, K::kText, true, false},
      {43, K::kText, true, false},  {44, K::kText, true, false},  {45, K::kText, true, false},
      {46, K::kInt, true, false},   {101, K::kInt, true, false},  {129, K::kText, true, false},
  };
  // Property numbers start at 1 and slots at 0, so property 129 lands in slot 128. An index
  // outside the array stops the build, since constant evaluation rejects the access.
  for (const PropertyInfo& p : plain) t[p.index - 1] = p;
  const struct {
    int32_t first;
    CertificateGroupKind kind;
  } groups[] = {
      {kTavrelerAcceptServerCertFirst, CertificateGroupKind::kAcceptServerCert},
      {kTavrelerSSLCertFirst, CertificateGroupKind::kClientCert},
      {kTavrelerServerCertFirst, CertificateGroupKind::kServerCert},
  };
  // Each group gets the address of its first slot and fills its own run from there, after the
  // plain rows, so a row whose number falls inside a group would be overwritten.
  for (const auto& g : groups) FillCertificateGroupInfo(g.kind, g.first, &t[g.first - 1]);
  return t;
}

constexpr std::array<PropertyInfo, kTavrelerPropertyCount> kTable = BuildTable();

// Keeps a null text from reaching a caller or a setter: a null read or write becomes kEmptyText.
// Attachment data, property 5, bypasses it because its length travels separately.
const char* OrEmpty(const char* text) {
  return text ? text : kEmptyText;
}

// Relies on the OAuth properties being consecutive, in the order of TavrelerOAuthSetting, with
// kOAuthWebAuthURL as the last. A setting added after it needs this bound moved.
bool IsOAuthProperty(int32_t index) {
  return index >= kTavrelerOAuthFirst && index <= kTavrelerOAuthFirst + kOAuthWebAuthURL;
}

// These settings travel in v.number, the others in v.data. The answer has to agree with the kinds
// in the table, where rows 27, 29 and 31 are the numeric ones.
bool IsOAuthNumber(int32_t setting) {
  return setting == kOAuthClientProfile || setting == kOAuthGrantType ||
         setting == kOAuthRequestRefreshToken;
}

}  // namespace

// The entry of property n is at n - 1. The table has static storage, so the pointer stays valid
// for the whole run.
const PropertyInfo* TavrelerPropertyTable() {
  return kTable.data();
}

// Finds the certificate group that index falls in and sets member to the position inside it. Both
// ReadProperty and WriteProperty take null to mean that the index is no certificate property and
// go on to the next kind.
CertificateGroup* TavrelerComponent::GroupOf(int32_t index, int32_t& member) {
  const CertificateGroupSpan groups[] = {
      {kTavrelerAcceptServerCertFirst, &acceptServerCert_},
      {kTavrelerSSLCertFirst, &sslCert_},
      {kTavrelerServerCertFirst, &serverCert_},
  };
  return FindCertificateGroup(groups, sizeof groups / sizeof groups[0], index, member);
}

// The attachment properties 5 to 8; the mailer keeps the range check's text.
bool TavrelerComponent::IsArrayIndexValid(int32_t index, int32_t arrayIndex) {
  // A property outside 5 to 8 has no array, so its arrayIndex is ignored and any value passes.
  if (index >= 5 && index <= 8) return facade_.mailer.CheckAttachmentIndex(arrayIndex) == 0;
  return true;
}

// Certificate groups are tried first, then the OAuth range, then the switch, so the switch needs
// no cases for the first two. Texts are handed out as pointers without a copy made here, so a
// later write to the same property may invalidate one.
int TavrelerComponent::ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& v) {
  TavrelerFacade& f = facade_;
  HTMLMailer& m = f.mailer;
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    // Refreshed at each read, because ApplySettings replaces the facade's serverCert as messages
    // are sent. If no encoded copy can be had, the group is given nothing, so it does not go on
    // showing an earlier certificate. The bytes in der are gone before Read runs, so Present must
    // not keep a pointer to them.
    if (group == &serverCert_) {
      ByteString der;
      if (f.serverCert.GetEncodedCopy(der) == 0) {
        serverCert_.Present(der.CStr(), der.Length());
      } else {
        serverCert_.Present(nullptr, 0);
      }
    }
    return group->Read(member, v);
  }
  if (IsOAuthProperty(index)) {
    // Turns the property number into the enum value: the first OAuth property gives 0,
    // kOAuthAccessToken, and the fifth gives 4, kOAuthClientProfile, which is read as a number.
    const int32_t setting = index - kTavrelerOAuthFirst;
    if (IsOAuthNumber(setting)) {
      v.number = f.GetOAuthNumber(setting);
    } else {
      v.data = OrEmpty(f.GetOAuthText(setting));
    }
    return 0;
  }
  switch (index) {
    case 1:
      v.data = f.AccessKey.CStr();
      return 0;
    case 2:
      v.data = f.SecretKey.CStr();
      return 0;
    case 3:
      v.data = f.Authorization.CStr();
      return 0;
    case 4:
      v.number = m.AttachmentCount();
      return 0;
    case 5:
      // Sets the length along with the pointer, since the data may contain zero bytes.
      return f.GetAttachmentData(arrayIndex, &v.data, &v.length);
    case 6:
      v.data = OrEmpty(m.GetAttachmentFile(arrayIndex));
      return 0;
    case 7:
      // A stream cannot be read back: the answer is 0 whatever was written.
      v.number = 0;
      return 0;
    case 8:
      v.data = OrEmpty(m.GetAttachmentName(arrayIndex));
      return 0;
    case 9:
      v.data = m.GetBccHeader();
      return 0;
    case 10:
      v.data = m.GetCcHeader();
      return 0;
    case 11:
      v.data = m.DeliveryNotificationTo.CStr();
      return 0;
    case 12:
      // Normalised to 0 or 1, as the kind is kBool.
      v.number = f.firewall.AutoDetect != 0;
      return 0;
    case 13:
      v.number = f.firewall.Type;
      return 0;
    case 14:
      // The buffer is a member of the component, so an address written into it is still there
      // after this call returns.
      v.data = f.firewall.GetHost(dotted_);
      return 0;
    case 15:
      v.data = f.firewall.Password.CStr();
      return 0;
    case 16:
      v.number = f.firewall.Port;
      return 0;
    case 17:
      v.data = f.firewall.User.CStr();
      return 0;
    case 18:
      v.data = m.From.CStr();
      return 0;
    case 19:
      // Reads 1 while no send runs. The table marks it read-only, and neither write switch has a
      // case for it.
      v.number = f.busy == 0;
      return 0;
    case 20:
      v.number = m.Importance;
      return 0;
    case 21:
      v.data = m.HTMLSource.CStr();
      return 0;
    case 22:
      v.data = m.PlainText.CStr();
      return 0;
    case 36:
      v.number = f.ProxyAuthScheme;
      return 0;
    case 37:
      v.number = f.ProxyAutoDetect != 0;
      return 0;
    case 38:
      v.data = f.ProxyPassword.CStr();
      return 0;
    case 39:
      v.number = f.ProxyPort;
      return 0;
    case 40:
      v.data = f.ProxyServer.CStr();
      return 0;
    case 41:
      v.number = f.ProxySSL;
      return 0;
    case 42:
      v.data = f.ProxyUser.CStr();
      return 0;
    case 43:
      v.data = m.ReadReceiptTo.CStr();
      return 0;
    case 44:
      v.data = m.ReplyTo.CStr();
      return 0;
    case 45:
      v.data = m.GetToHeader();
      return 0;
    case 46:
      v.number = f.ServiceProvider;
      return 0;
    case 101:
      v.number = f.SSLProvider;
      return 0;
    case 129:
      v.data = m.Subject.CStr();
      return 0;
    default:
      // An unknown number counts as success and leaves v as the caller passed it.
      return 0;
  }
}

// Last stop of a write: -1 means that no property of this number can be written.
int TavrelerComponent::WriteMessageProperty(int32_t index, int32_t arrayIndex,
                                            const PropertyValue& v) {
  TavrelerFacade& f = facade_;
  HTMLMailer& m = f.mailer;
  const char* text = OrEmpty(v.data);
  // Only the attachment properties are held back during a composition; the other cases below go
  // ahead.
  if (index >= 4 && index <= 8) {
    if (int r = f.CheckAttachmentsIdle()) return r;
  }
  switch (index) {
    case 4:
      return m.SetAttachmentCount(v.number);
    case 5:
      return f.SetAttachmentData(arrayIndex, v.data, v.length);
    case 6:
      return m.SetAttachmentFile(arrayIndex, text);
    case 7: {
      // Writing 1 asks for a host stream kept in propertyStreams_; any other number passes 0. A
      // failed install returns before the mailer is touched, so the attachment keeps the stream it
      // had.
      int rc = 0;
      HostStream* host = InstallHostStreamIn(propertyStreams_, arrayIndex, v.number == 1 ? 1 : 0,
                                             kTavrelerPropertyStreamTag, &rc);
      if (rc) return rc;
      m.SetAttachmentStream(
          arrayIndex, host ? host : reinterpret_cast<DataStream*>(static_cast<intptr_t>(v.number)));
      return 0;
    }
    case 8:
      return m.SetAttachmentName(arrayIndex, text);
    case 9:
      // Bcc, Cc and To share one Recipients list, and the kind passed here tells them apart.
      return m.Recipients.ParseAddresses(text, RecipientList::kRecipientBcc);
    case 10:
      return m.Recipients.ParseAddresses(text, RecipientList::kRecipientCc);
    case 11:
      return m.DeliveryNotificationTo.AssignCStr(text);
    case 18:
      // From, ReplyTo and Subject go through the mailer's encoders, while 11, 22 and 43 are stored
      // as given.
      return m.EncodeFrom(text);
    case 20:
      m.Importance = v.number;
      return 0;
    case 21:
      return m.SetMessageHTML(text);
    case 22:
      return m.PlainText.AssignCStr(text);
    case 43:
      return m.ReadReceiptTo.AssignCStr(text);
    case 44:
      return m.EncodeReplyTo(text);
    case 45:
      return m.Recipients.ParseAddresses(text, RecipientList::kRecipientTo);
    case 129:
      return m.EncodeSubject(text);
    default:
      return -1;
  }
}

// Returns -2 for a number that is not a setting, which WriteProperty takes as the signal to try
// the message properties. No setter called here may use -2 as its own failure code.
int TavrelerComponent::WriteSettingProperty(int32_t index, const PropertyValue& v) {
  TavrelerFacade& f = facade_;
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  switch (index) {
    case 1:
      return f.AccessKey.AssignCStr(text);
    case 2:
      return f.SecretKey.AssignCStr(text);
    case 3:
      return f.Authorization.AssignCStr(text);
    case 12:
      return f.firewall.SetAutoDetect(n != 0);
    case 13: {
      // The type's default port is given when the settings reach the engine: FirewallPort keeps
      // reading what the host set, 0 included.
      const int32_t port = f.firewall.Port;
      const int r = f.firewall.SetType(n);
      // Put back even when SetType fails, so that writing the type never changes the port.
      f.firewall.Port = port;
      return r;
    }
    case 14:
      return f.firewall.SetHost(text);
    case 15:
      return f.firewall.SetPassword(text);
    case 16:
      f.firewall.Port = n;
      return 0;
    case 17:
      return f.firewall.SetUser(text);
    case 36:
      // Stored unchecked. The engine's setter first sees the value in ApplySettings, so a scheme
      // it refuses fails the send and not this write.
      f.ProxyAuthScheme = n;
      return 0;
    case 37:
      f.ProxyAutoDetect = n != 0;
      return 0;
    case 38:
      return f.ProxyPassword.AssignCStr(text);
    case 39:
      f.ProxyPort = n;
      return 0;
    case 40:
      return f.ProxyServer.AssignCStr(text);
    case 41:
      f.ProxySSL = n;
      return 0;
    case 42:
      return f.ProxyUser.AssignCStr(text);
    case 46:
      // Unlike the numbers stored directly, this one goes through the facade, which can refuse it
      // with a result code.
      return f.SetServiceProvider(n);
    case 101:
      f.SSLProvider = n;
      return 0;
    default:
      return -2;
  }
}

int TavrelerComponent::WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v) {
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    return Settle(group->Write(member, v, facade_));
  }
  if (IsOAuthProperty(index)) {
    const int32_t setting = index - kTavrelerOAuthFirst;
    return IsOAuthNumber(setting) ? facade_.SetOAuthNumber(setting, v.number)
                                  : facade_.SetOAuthText(setting, OrEmpty(v.data));
  }
  const int rc = WriteSettingProperty(index, v);
  // For example, 16 is stored as a setting and ends there; 129 gives -2 and goes on to
  // EncodeSubject; 19 gives -2 and then -1.
  return Settle(rc == -2 ? WriteMessageProperty(index, arrayIndex, v) : rc);
}

}  // namespace tavrel
