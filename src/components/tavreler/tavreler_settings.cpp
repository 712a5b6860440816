// The shared settings into the selected engine, just before it sends: credentials, code page,
// firewall, HTTP proxy, the accepted and client certificates, the TLS implementation; and the
// other way, the certificate of the engine's previous connection into serverCert. The first
// failing step ends the transfer; what was copied before it stays copied.
#include "components/tavreler/tavreler_facade.h"

namespace tavrel {

namespace {

int CopyCredentials(TavrelerFacade& f) {
  switch (f.ServiceProvider) {
    case kProviderAmazonSES: {
      int r = f.sesProvider.SetAccessKey(f.AccessKey.CStr());
      return r ? r : f.sesProvider.SetSecretKey(f.SecretKey.CStr());
    }
    case kProviderGmail:
      return f.gmailProvider.SetAuthorization(f.Authorization.CStr());
    default:
      return f.office365Provider.SetAuthorization(f.Authorization.CStr());
  }
}

int CopyFirewall(const FirewallSettings& from, HTTPClient& engine) {
  // Auto-detect goes first: setting it empties the host and the port, which it would undo.
  int r = 0;
  if ((engine.Firewall.AutoDetect != 0) != (from.AutoDetect != 0)) {
    r = engine.Firewall.SetAutoDetect(from.AutoDetect != 0);
  }
  char dotted[20];
  // The address the facade resolved when the host was set; the engine resolves the text again.
  if (!r) r = engine.Firewall.SetHost(from.GetHost(dotted));
  if (!r) r = engine.Firewall.SetPassword(from.Password.CStr());
  if (r) return r;
  engine.Firewall.Port = from.Port;
  // A port still 0 gets the type's default here.
  r = engine.Firewall.SetType(from.Type);
  return r ? r : engine.Firewall.SetUser(from.User.CStr());
}

int CopyProxy(const TavrelerFacade& f, HTTPClient& engine) {
  int r = engine.SetProxyAutoDetect(f.ProxyAutoDetect != 0);
  if (!r) r = engine.SetProxyAuthScheme(f.ProxyAuthScheme);
  if (!r) r = engine.SetProxyPassword(f.ProxyPassword.CStr());
  if (r) return r;
  engine.ProxyPort = f.ProxyPort;
  r = engine.ProxyServer.AssignString(f.ProxyServer);
  if (!r) r = engine.SetProxySSL(f.ProxySSL);
  return r ? r : engine.SetProxyUser(f.ProxyUser.CStr());
}

int CopyStore(const Certificate& from, Certificate& to) {
  to.StoreType = from.StoreType;
  int r = to.Store.AssignString(from.Store);
  return r ? r : to.SetStorePassword(from.GetStorePassword(), -1);
}

int CopyCertificates(const TavrelerFacade& f, HTTPClient& engine) {
  int r = CopyStore(f.acceptServerCert, engine.AcceptServerCertificate);
  if (!r) r = engine.SetAcceptServerCertSubject(f.acceptServerCert.GetSubject());
  if (!r) r = engine.SetSSLCertStoreType(f.clientCert.StoreType);
  if (r) return r;
  r = engine.SSLCert.Store.AssignString(f.clientCert.Store);
  if (!r) r = engine.SSLCert.SetStorePassword(f.clientCert.GetStorePassword(), -1);
  return r ? r : engine.SetSSLCertSubject(f.clientCert.GetSubject());
}

}  // namespace

int TavrelerFacade::ApplySettings() {
  if (ServiceProvider < kProviderAmazonSES || ServiceProvider > kProviderOffice365) return 0;
  HTTPClient& engine = SelectedEngine();
  if (int r = CopyCredentials(*this)) return r;
  engine.CodePage = CodePage;
  // The proxy group goes before the firewall: the HTTP client's proxy setters start its firewall
  // afresh (auto-detect empties it, a TLS mode sets its type), which would undo the copy. The
  // tunnel of ProxySSL 3 is the firewall itself while the facade names none.
  if (int r = CopyProxy(*this, engine)) return r;
  if (firewall.Type != 0 || ProxySSL != 3) {
    if (int r = CopyFirewall(firewall, engine)) return r;
  }
  if (int r = CopyCertificates(*this, engine)) return r;
  // The transfer runs before the send: serverCert shows the engine's previous connection.
  if (engine.ServerCertificate.IsEmpty()) {
    serverCert.Reset();
  } else if (int r = serverCert.SetEncoded(engine.ServerCertificate.CStr(),
                                           engine.ServerCertificate.Length())) {
    return r;
  }
  if (int r = engine.SetSSLProvider(SSLProvider)) return r;
  engine.LastErrorText.Clear();
  return 0;
}

}  // namespace tavrel
