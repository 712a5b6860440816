// The 145 properties of the AmazonSES component: the table of kinds and access, and their
// reads and writes on the SES engine, its mailer, its HTTP settings and its certificates.
#include <array>

#include "components/amazonses/amazonses_component.h"

namespace tavrel {

namespace {

using K = PropertyKind;

constexpr std::array<PropertyInfo, kAmazonSESPropertyCount> BuildTable() {
  std::array<PropertyInfo, kAmazonSESPropertyCount> t{};
  // index, kind, writable, array
  const PropertyInfo plain[] = {
      {1, K::kText, true, false},   {2, K::kInt, true, false},    {3, K::kBytes, true, true},
      {4, K::kText, true, true},    {5, K::kInt, true, true},     {6, K::kText, true, true},
      {7, K::kText, true, false},   {8, K::kText, true, false},   {9, K::kText, true, false},
      {10, K::kBool, true, false},  {11, K::kInt, true, false},   {12, K::kText, true, false},
      {13, K::kText, true, false},  {14, K::kInt, true, false},   {15, K::kText, true, false},
      {16, K::kText, true, false},  {17, K::kInt, false, false},  {18, K::kInt, false, true},
      {19, K::kText, false, true},  {20, K::kText, false, true},  {21, K::kText, false, true},
      {22, K::kBool, false, true},  {23, K::kText, false, true},  {24, K::kText, false, true},
      {25, K::kText, true, false},  {26, K::kBool, false, false}, {27, K::kInt, true, false},
      {28, K::kBytes, true, true},  {29, K::kText, true, true},   {30, K::kText, true, true},
      {31, K::kText, true, true},   {32, K::kInt, true, false},   {33, K::kText, true, false},
      {34, K::kText, true, false},  {35, K::kInt, true, false},   {36, K::kText, true, true},
      {37, K::kText, true, true},   {38, K::kText, true, true},   {39, K::kInt, true, true},
      {40, K::kText, true, false},  {41, K::kText, true, false},  {42, K::kInt, true, false},
      {43, K::kBool, true, false},  {44, K::kText, true, false},  {45, K::kInt, true, false},
      {46, K::kText, true, false},  {47, K::kInt, true, false},   {48, K::kText, true, false},
      {49, K::kText, false, false}, {50, K::kText, false, false}, {51, K::kText, false, false},
      {52, K::kText, true, false},  {53, K::kText, true, false},  {54, K::kText, true, false},
      {55, K::kInt, false, false},  {56, K::kInt64, false, true}, {57, K::kInt64, false, true},
      {58, K::kInt64, false, true}, {59, K::kInt64, false, true}, {60, K::kText, false, true},
      {61, K::kText, true, false},  {116, K::kInt, true, false},  {144, K::kText, true, false},
      {145, K::kInt, true, false},
  };
  for (const PropertyInfo& p : plain) t[p.index - 1] = p;
  const struct {
    int32_t first;
    CertificateGroupKind kind;
  } groups[] = {
      {kAmazonSESAcceptServerCertFirst, CertificateGroupKind::kAcceptServerCert},
      {kAmazonSESSSLCertFirst, CertificateGroupKind::kClientCert},
      {kAmazonSESServerCertFirst, CertificateGroupKind::kServerCert},
  };
  for (const auto& g : groups) FillCertificateGroupInfo(g.kind, g.first, &t[g.first - 1]);
  return t;
}

constexpr std::array<PropertyInfo, kAmazonSESPropertyCount> kTable = BuildTable();

const char* OrEmpty(const char* text) {
  return text ? text : kEmptyText;
}

bool IsIdentityProperty(int32_t index) {
  return index >= 18 && index <= 24;
}

bool IsSendStatProperty(int32_t index) {
  return index >= 56 && index <= 60;
}

}  // namespace

const PropertyInfo* AmazonSESPropertyTable() {
  return kTable.data();
}

CertificateGroup* AmazonSESComponent::GroupOf(int32_t index, int32_t& member) {
  const CertificateGroupSpan groups[] = {
      {kAmazonSESAcceptServerCertFirst, &acceptServerCert_},
      {kAmazonSESSSLCertFirst, &sslCert_},
      {kAmazonSESServerCertFirst, &serverCert_},
  };
  return FindCertificateGroup(groups, sizeof groups / sizeof groups[0], index, member);
}

// The lists the array properties read; each check leaves its text where its list keeps it.
bool AmazonSESComponent::IsArrayIndexValid(int32_t index, int32_t arrayIndex) {
  SESCore& c = ses_;
  if (index >= 3 && index <= 6) {
    const bool ok = c.Mailer.CheckAttachmentIndex(arrayIndex) == 0;
    indexErrorText_ = c.Mailer.LastErrorText.CStr();
    return ok;
  }
  if (index >= 28 && index <= 31) {
    const bool ok = c.Mailer.CheckImageIndex(arrayIndex) == 0;
    indexErrorText_ = c.Mailer.LastErrorText.CStr();
    return ok;
  }
  if (index >= 36 && index <= 39) {
    indexErrorText_ = "Invalid array index (out of range).";
    return c.Mailer.Recipients.CheckRowIndex(arrayIndex) == 0;
  }
  if (IsIdentityProperty(index) || IsSendStatProperty(index)) {
    const int32_t n = IsIdentityProperty(index) ? c.Results.IdentityCount() : c.Results.StatCount();
    if (arrayIndex >= 0 && arrayIndex < n) return true;
    indexErrorText_ = IsIdentityProperty(index)
                          ? (n ? kTextBadIdentityIndex : kTextNoIdentities)
                          : (n ? kTextBadSendStatisticsIndex : kTextNoSendStatistics);
    c.SetLastErrorText(indexErrorText_);
    return false;
  }
  return true;
}

const char* AmazonSESComponent::ArrayIndexErrorText(int32_t) {
  return indexErrorText_;
}

// The identity integers and the counters answer 0 and keep the range check's text.
bool AmazonSESComponent::IsIndexErrorReported(int32_t index) {
  return !(index == 18 || index == 22 || (index >= 56 && index <= 59));
}

int AmazonSESComponent::ReadNumber(int32_t index, int32_t arrayIndex, PropertyValue& v) {
  SESCore& c = ses_;
  HTMLMailer& m = c.Mailer;
  SESResults& r = c.Results;
  switch (index) {
    case 2:
      v.number = m.AttachmentCount();
      return 0;
    case 10:
      v.number = c.Firewall.AutoDetect != 0;
      return 0;
    case 11:
      v.number = c.Firewall.Type;
      return 0;
    case 14:
      v.number = c.Firewall.Port;
      return 0;
    case 17:
      v.number = r.IdentityCount();
      return 0;
    case 18:
      v.number = r.IdentityAttributeType(arrayIndex);
      return 0;
    case 22:
      v.number = r.IdentityForwardingEnabled(arrayIndex);
      return 0;
    case 26:
      v.number = c.CurrentAction == 0;
      return 0;
    case 27:
      v.number = m.ImageCount();
      return 0;
    case 32:
      v.number = m.Importance;
      return 0;
    case 35:
      v.number = m.Recipients.RowCount();
      return 0;
    case 39:
      v.number = m.Recipients.GetKind(arrayIndex);
      return 0;
    case 42:
      v.number = c.ProxyAuthScheme;
      return 0;
    case 43:
      v.number = c.ProxyAutoDetect != 0;
      return 0;
    case 45:
      v.number = c.ProxyPort;
      return 0;
    case 47:
      v.number = c.ProxySSL;
      return 0;
    case 55:
      v.number = r.StatCount();
      return 0;
    case 56:
      v.number64 = r.StatBounces(arrayIndex);
      return 0;
    case 57:
      v.number64 = r.StatComplaints(arrayIndex);
      return 0;
    case 58:
      v.number64 = r.StatDeliveryAttempts(arrayIndex);
      return 0;
    case 59:
      v.number64 = r.StatRejects(arrayIndex);
      return 0;
    case 116:
      v.number = c.SSLProviderValue;
      return 0;
    case 145:
      v.number = static_cast<int32_t>(c.GetTimeout());
      return 0;
    default:
      return 0;
  }
}

int AmazonSESComponent::ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& v) {
  SESCore& c = ses_;
  HTMLMailer& m = c.Mailer;
  SESResults& r = c.Results;
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    if (group == &serverCert_)
      serverCert_.Present(c.ServerCertificate.CStr(), c.ServerCertificate.Length());
    return group->Read(member, v);
  }
  switch (index) {
    case 1:
      v.data = c.AccessKey.CStr();
      return 0;
    case 3:
      v.data = m.GetAttachmentData(arrayIndex);
      v.length = m.GetAttachmentDataLength(arrayIndex);
      return 0;
    case 4:
      v.data = OrEmpty(m.GetAttachmentFile(arrayIndex));
      return 0;
    case 6:
      v.data = OrEmpty(m.GetAttachmentName(arrayIndex));
      return 0;
    case 7:
      v.data = m.GetBccHeader();
      return 0;
    case 8:
      v.data = m.GetCcHeader();
      return 0;
    case 9:
      v.data = m.DeliveryNotificationTo.CStr();
      return 0;
    case 12:
      v.data = c.Firewall.GetHost(dotted_);
      return 0;
    case 13:
      v.data = c.Firewall.Password.CStr();
      return 0;
    case 15:
      v.data = c.Firewall.User.CStr();
      return 0;
    case 16:
      v.data = m.From.CStr();
      return 0;
    case 19:
      v.data = r.IdentityName(arrayIndex);
      return 0;
    case 20:
      v.data = r.IdentityBounceTopic(arrayIndex);
      return 0;
    case 21:
      v.data = r.IdentityComplaintTopic(arrayIndex);
      return 0;
    case 23:
      v.data = r.IdentityVerificationStatus(arrayIndex);
      return 0;
    case 24:
      v.data = r.IdentityVerificationToken(arrayIndex);
      return 0;
    case 25:
      v.data = r.NextToken.CStr();
      return 0;
    case 28:
      m.GetImageData(arrayIndex, &v.data, &v.length);
      return 0;
    case 29:
      v.data = OrEmpty(m.GetImageFile(arrayIndex));
      return 0;
    case 30:
      v.data = OrEmpty(m.GetImageId(arrayIndex));
      return 0;
    case 31:
      v.data = OrEmpty(m.GetImageType(arrayIndex));
      return 0;
    case 33:
      v.data = OrEmpty(c.GetLocalHost());
      return 0;
    case 34:
      v.data = m.HTMLSource.CStr();
      return 0;
    case 36:
      v.data = m.Recipients.GetAddress(arrayIndex);
      return 0;
    case 37:
      v.data = m.Recipients.GetName(arrayIndex);
      return 0;
    case 38:
      v.data = m.Recipients.GetExtra(arrayIndex);
      return 0;
    case 40:
      v.data = m.PlainText.CStr();
      return 0;
    case 41:
      v.data = m.SavedHeaderLines.CStr();
      return 0;
    case 44:
      v.data = c.ProxyPassword.CStr();
      return 0;
    case 46:
      v.data = c.ProxyServer.CStr();
      return 0;
    case 48:
      v.data = c.ProxyUser.CStr();
      return 0;
    case 49:
      v.data = r.quota.Max24HourSend.CStr();
      return 0;
    case 50:
      v.data = r.quota.MaxSendRate.CStr();
      return 0;
    case 51:
      v.data = r.quota.SentLast24Hours.CStr();
      return 0;
    case 52:
      v.data = m.ReadReceiptTo.CStr();
      return 0;
    case 53:
      v.data = m.ReplyTo.CStr();
      return 0;
    case 54:
      v.data = c.SecretKey.CStr();
      return 0;
    case 60:
      v.data = r.StatTimestamp(arrayIndex);
      return 0;
    case 61:
      v.data = m.GetToHeader();
      return 0;
    case 144:
      v.data = m.Subject.CStr();
      return 0;
    default:
      break;
  }
  r.errorCode = 0;
  ReadNumber(index, arrayIndex, v);
  // An accessor that found no entry leaves its text for the host.
  if (r.errorCode != 0) c.SetLastErrorText(r.errorText.CStr());
  return 0;
}

int AmazonSESComponent::WriteMessageProperty(int32_t index, int32_t arrayIndex,
                                             const PropertyValue& v) {
  HTMLMailer& m = ses_.Mailer;
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  // The attachment and image rows stay as they are while a host's stream handler runs inside
  // the composition that reads them.
  if ((index >= 2 && index <= 6) || (index >= 27 && index <= 31)) {
    if (int r = m.CheckNotComposing()) return r;
  }
  switch (index) {
    case 2:
      return m.SetAttachmentCount(n);
    case 3:
      return m.SetAttachmentData(arrayIndex, v.data, v.length, nullptr);
    case 4:
      return m.SetAttachmentFile(arrayIndex, text);
    case 5: {
      int rc = 0;
      HostStream* host = InstallHostStreamIn(propertyStreams_, arrayIndex, n == 1 ? 1 : 0,
                                             kAmazonSESPropertyStreamTag, &rc);
      if (rc) return rc;
      m.SetAttachmentStream(arrayIndex,
                            host ? host : reinterpret_cast<DataStream*>(static_cast<intptr_t>(n)));
      return 0;
    }
    case 6:
      return m.SetAttachmentName(arrayIndex, text);
    case 7:
      return m.Recipients.ParseAddresses(text, RecipientList::kRecipientBcc);
    case 8:
      return m.Recipients.ParseAddresses(text, RecipientList::kRecipientCc);
    case 9:
      return m.DeliveryNotificationTo.AssignCStr(text);
    case 16:
      return m.EncodeFrom(text);
    case 27:
      return m.SetImageCount(n);
    case 28:
      return m.SetImageData(arrayIndex, v.data, v.length);
    case 29:
      return m.SetImageFile(arrayIndex, text);
    case 30:
      return m.SetImageId(arrayIndex, text);
    case 31:
      return m.SetImageType(arrayIndex, text);
    case 32:
      m.Importance = n;
      return 0;
    case 34:
      return m.SetMessageHTML(text);
    case 35:
      return m.Recipients.SetRowCount(n);
    case 36:
      return m.Recipients.SetAddress(arrayIndex, text);
    case 37:
      return m.Recipients.SetName(arrayIndex, text);
    case 38:
      return m.Recipients.SetExtra(arrayIndex, text);
    case 39:
      return m.Recipients.SetKind(arrayIndex, n);
    case 40:
      return m.PlainText.AssignCStr(text);
    case 41:
      return m.SetHeadersText(text);
    case 52:
      return m.ReadReceiptTo.AssignCStr(text);
    case 53:
      return m.EncodeReplyTo(text);
    case 61:
      return m.Recipients.ParseAddresses(text, RecipientList::kRecipientTo);
    case 144:
      return m.EncodeSubject(text);
    default:
      return -1;
  }
}

int AmazonSESComponent::WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v) {
  SESCore& c = ses_;
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  // A setter's failure shows its own text, not one an earlier call left.
  c.LastErrorText.Clear();
  c.Mailer.LastErrorText.Clear();
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) return group->Write(member, v, c);
  switch (index) {
    case 1:
      return c.SetAccessKey(text);
    case 10:
      return c.Firewall.SetAutoDetect(n != 0);
    case 11:
      return c.Firewall.SetType(n);
    case 12:
      return c.Firewall.SetHost(text);
    case 13:
      return c.Firewall.SetPassword(text);
    case 14:
      c.Firewall.Port = n;
      return 0;
    case 15:
      return c.Firewall.SetUser(text);
    case 25:
      return c.Results.NextToken.AssignCStr(text);
    case 33:
      return c.SetLocalHost(text);
    case 42:
      return c.SetProxyAuthScheme(static_cast<uint8_t>(n));
    case 43:
      return c.SetProxyAutoDetect(n != 0);
    case 44:
      return c.SetProxyPassword(text);
    case 45:
      c.ProxyPort = n;
      return 0;
    case 46:
      return c.ProxyServer.AssignCStr(text);
    case 47:
      return c.SetProxySSL(static_cast<uint8_t>(n));
    case 48:
      return c.SetProxyUser(text);
    case 54:
      return c.SetSecretKey(text);
    case 116:
      return c.SetSSLProvider(n);
    case 145:
      return c.SetTimeoutSeconds(n);
    default:
      return WriteMessageProperty(index, arrayIndex, v);
  }
}

}  // namespace tavrel
