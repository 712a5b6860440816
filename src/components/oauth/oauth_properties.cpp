// The 155 properties of the OAuth component: the table of kinds and access, and their reads
// and writes on the engine.
#include <array>

#include "components/oauth/oauth_component.h"
#include "components/shared/connection_settings.h"

namespace tavrel {

namespace {

using K = PropertyKind;

constexpr std::array<PropertyInfo, kOAuthPropertyCount> BuildTable() {
  std::array<PropertyInfo, kOAuthPropertyCount> t{};
  // index, kind, writable, array
  const PropertyInfo plain[] = {
      {1, K::kText, true, false},     {2, K::kInt, false, false},    {3, K::kText, true, false},
      {4, K::kText, true, false},     {5, K::kText, true, false},    {6, K::kInt, true, false},
      {7, K::kText, true, false},     {8, K::kBool, false, false},   {9, K::kInt, true, false},
      {10, K::kText, false, true},    {11, K::kText, false, true},   {12, K::kText, true, true},
      {13, K::kText, false, true},    {14, K::kBool, false, true},   {15, K::kText, true, true},
      {16, K::kBool, true, false},    {17, K::kInt, true, false},    {18, K::kText, true, false},
      {19, K::kText, true, false},    {20, K::kInt, true, false},    {21, K::kText, true, false},
      {22, K::kInt, true, false},     {23, K::kInt, true, false},    {24, K::kBool, false, false},
      {25, K::kText, true, false},    {26, K::kText, true, false},   {27, K::kInt, true, false},
      {28, K::kText, true, true},     {29, K::kText, true, true},    {30, K::kInt, true, false},
      {31, K::kBool, true, false},    {32, K::kText, true, false},   {33, K::kInt, true, false},
      {34, K::kText, true, false},    {35, K::kInt, true, false},    {36, K::kText, true, false},
      {37, K::kText, true, false},    {38, K::kText, true, false},   {39, K::kText, true, false},
      {40, K::kText, true, false},    {95, K::kInt, true, false},    {123, K::kInt, true, false},
      {124, K::kBytes, false, false}, {125, K::kText, false, false}, {126, K::kBool, true, false},
      {127, K::kInt, true, false},    {155, K::kBool, true, false},
  };
  for (const PropertyInfo& p : plain) t[p.index - 1] = p;
  const struct {
    int32_t first;
    CertificateGroupKind kind;
  } groups[] = {
      {kOAuthAcceptServerCertFirst, CertificateGroupKind::kAcceptServerCert},
      {kOAuthSSLCertFirst, CertificateGroupKind::kClientCert},
      {kOAuthServerCertFirst, CertificateGroupKind::kServerCert},
      {kOAuthWebServerCertFirst, CertificateGroupKind::kWebServerCert},
  };
  for (const auto& g : groups) FillCertificateGroupInfo(g.kind, g.first, &t[g.first - 1]);
  return t;
}

constexpr std::array<PropertyInfo, kOAuthPropertyCount> kTable = BuildTable();

int32_t CookieItemOf(int32_t index) {
  switch (index) {
    case 10:
      return CookieList::kDomain;
    case 11:
      return CookieList::kExpiration;
    case 12:
      return CookieList::kName;
    case 13:
      return CookieList::kPath;
    case 15:
      return CookieList::kValue;
    default:
      return -1;
  }
}

constexpr ConnectionSettingGroups kConnectionGroups = {16, 30};

const char* OrEmpty(const char* text) {
  return text ? text : kEmptyText;
}

}  // namespace

const PropertyInfo* OAuthPropertyTable() {
  return kTable.data();
}

CertificateGroup* OAuthComponent::GroupOf(int32_t index, int32_t& member) {
  const CertificateGroupAt groups[] = {
      {kOAuthAcceptServerCertFirst, &acceptServerCert_},
      {kOAuthSSLCertFirst, &sslCert_},
      {kOAuthServerCertFirst, &serverCert_},
      {kOAuthWebServerCertFirst, &webServerCert_},
  };
  return FindCertificateGroup(groups, index, member);
}

int OAuthComponent::WebServerCertTarget::OnChanged(const CertificateGroup& group) {
  const Certificate& certificate = group.certificate;
  if (int rc = server_.CertStore.AssignString(certificate.Store)) return rc;
  if (int rc = server_.CertStorePassword.AssignString(certificate.StorePassword)) return rc;
  return server_.CertSubject.AssignString(certificate.Subject);
}

bool OAuthComponent::IsArrayIndexValid(int32_t index, int32_t arrayIndex) {
  if (index == 28 || index == 29) return client_.Params.ValidIndex(arrayIndex);
  if (index == 14) return true;  // CookieSecure reads 0 out of range, without an error
  return arrayIndex >= 0 && arrayIndex < client_.Cookies.CookieCount();
}

const char* OAuthComponent::ArrayIndexErrorText(int32_t index) {
  return index == 28 || index == 29 ? "Invalid param index (out of range)."
                                    : "Invalid cookie index (out of range).";
}

int OAuthComponent::ReadProperty(int32_t index, int32_t arrayIndex, PropertyValue& v) {
  OAuthClient& c = client_;
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    if (group == &serverCert_)
      serverCert_.Present(c.ServerCertificate.CStr(), c.ServerCertificate.Length());
    return group->Read(member, v);
  }
  if (const int32_t s = ConnectionSettingOf(kConnectionGroups, index); s >= 0)
    return ReadConnectionSetting(c, s, v, dotted_);
  if (const int32_t item = CookieItemOf(index); item >= 0) {
    const CookieList& cookies = c.Cookies;
    v.data = OrEmpty(item == CookieList::kDomain       ? cookies.GetDomain(arrayIndex)
                     : item == CookieList::kExpiration ? cookies.GetExpiration(arrayIndex)
                     : item == CookieList::kName       ? cookies.GetName(arrayIndex)
                     : item == CookieList::kPath       ? cookies.GetPath(arrayIndex)
                                                       : cookies.GetValue(arrayIndex));
    return 0;
  }
  switch (index) {
    case 1:
      v.data = c.Token.accessToken.CStr();
      return 0;
    case 2:
      v.number = c.Token.accessTokenExpiration;
      return 0;
    case 3:
      v.data = c.AuthorizationCode.CStr();
      return 0;
    case 4:
      v.data = c.AuthorizationScope.CStr();
      return 0;
    case 5:
      v.data = c.ClientId.CStr();
      return 0;
    case 6:
      v.number = c.ClientProfile;
      return 0;
    case 7:
      v.data = c.ClientSecret.CStr();
      return 0;
    case 8:
      v.number = c.IsConnectionReady();
      return 0;
    case 9:
      v.number = c.Cookies.CookieCount();
      return 0;
    case 14:
      v.number = c.Cookies.GetSecure(arrayIndex);
      return 0;
    case 22:
      v.number = c.FollowRedirects;
      return 0;
    case 23:
      v.number = c.GrantType;
      return 0;
    case 24:
      v.number = c.CurrentAction == 0;
      return 0;
    case 25:
      v.data = OrEmpty(c.GetLocalHost());
      return 0;
    case 26:
      v.data = c.OtherHeaders.CStr();
      return 0;
    case 27:
      v.number = c.Params.Count();
      return 0;
    case 28:
      v.data = OrEmpty(c.GetParamName(arrayIndex));
      return 0;
    case 29:
      v.data = OrEmpty(c.GetParamValue(arrayIndex));
      return 0;
    case 37:
      v.data = c.Token.refreshToken.CStr();
      return 0;
    case 38:
      v.data = c.ReturnURL.CStr();
      return 0;
    case 39:
      v.data = c.ServerAuthURL.CStr();
      return 0;
    case 40:
      v.data = c.ServerTokenURL.CStr();
      return 0;
    case 95:
      v.number = c.SSLProviderValue;
      return 0;
    case 123:
      v.number = static_cast<int32_t>(c.GetTimeout());
      return 0;
    case 124:
      c.GetTransferredData(&v.data, &v.length);
      return 0;
    case 125:
      v.data = c.TransferredHeaders.CStr();
      return 0;
    case 126:
      v.number = c.CodeChallengeMethod != 0;
      return 0;
    case 127:
      v.number = c.WebServer.GetLocalPort();
      return 0;
    case 155:
      v.number = c.WebServer.SSLEnabled();
      return 0;
    default:
      return 0;
  }
}

int OAuthComponent::WriteProperty(int32_t index, int32_t arrayIndex, const PropertyValue& v) {
  OAuthClient& c = client_;
  const char* text = OrEmpty(v.data);
  const int32_t n = v.number;
  int32_t member = 0;
  if (CertificateGroup* group = GroupOf(index, member)) {
    if (group == &webServerCert_ && member == kCertStoreType) c.LastErrorText.Clear();
    return group->Write(member, v, c);
  }
  if (const int32_t s = ConnectionSettingOf(kConnectionGroups, index); s >= 0)
    return WriteConnectionSetting(c, s, v);
  switch (index) {
    case 1:
      return c.Token.accessToken.AssignCStr(text);
    case 3:
      return c.AuthorizationCode.AssignCStr(text);
    case 4:
      return c.AuthorizationScope.AssignCStr(text);
    case 5:
      return c.ClientId.AssignCStr(text);
    case 6:
      c.ClientProfile = n;
      return 0;
    case 7:
      return c.ClientSecret.AssignCStr(text);
    case 9:
      return SetCookieCount(n);
    case 12:
      return SetCookieItem(arrayIndex, CookieList::kName, text);
    case 15:
      return SetCookieItem(arrayIndex, CookieList::kValue, text);
    case 22:
      c.FollowRedirects = static_cast<uint8_t>(n);
      return 0;
    case 23:
      c.SetGrantType(n);
      return 0;
    case 25:
      return c.SetLocalHost(text);
    case 26:
      return c.OtherHeaders.AssignCStr(text);
    case 27:
      return c.SetParamCount(n);
    case 28:
      return c.SetParamName(arrayIndex, text);
    case 29:
      return c.SetParamValue(arrayIndex, text);
    case 37:
      return c.Token.refreshToken.AssignCStr(text);
    case 38:
      return c.ReturnURL.AssignCStr(text);
    case 39:
      return c.ServerAuthURL.AssignCStr(text);
    case 40:
      return c.ServerTokenURL.AssignCStr(text);
    case 95:
      return c.SetSSLProvider(n);
    case 123:
      return c.SetTimeoutSeconds(n);
    case 126:
      c.CodeChallengeMethod = n != 0 ? 2 : 0;
      return 0;
    case 127:
      // The redirect server keeps its own message: the component reports the code's text.
      c.LastErrorText.Clear();
      return c.WebServer.SetLocalPort(n);
    case 155:
      if ((n != 0) == c.WebServer.SSLEnabled()) return 0;
      return c.WebServer.SetSSLEnabled(n != 0);
    default:
      return -1;
  }
}

// The cookie count resizes the list (appended cookies are empty host cookies); a name or
// value goes to a cookie in range only.
int OAuthComponent::SetCookieCount(int32_t count) {
  return client_.Cookies.SetCount(count);
}

int OAuthComponent::SetCookieItem(int32_t index, int32_t item, const char* text) {
  CookieList& cookies = client_.Cookies;
  if (cookies.CheckIndex(index) == 0) {
    if (item == CookieList::kName) return cookies.SetName(index, text);
    if (item == CookieList::kValue) return cookies.SetValue(index, text);
  }
  client_.LastErrorText.AssignCStr(ArrayIndexErrorText(12));
  return kResultBadIndex;
}

}  // namespace tavrel
