// The system proxy of the HTTP client: the WinHTTP discovery (an auto-configuration script or
// DHCP and DNS discovery) for the connection's firewall, then the user's registry proxy list
// for the client's own proxy.
#include <cstdio>
#include <new>

#include "net/http/http_client.h"
#include "net/http/portable/http_text.h"
#include "net/proxy/proxy_exceptions.h"
#include "net/proxy/proxy_list.h"
#include "net/proxy/proxy_query_record.h"
#include "platform/clock.h"
#include "platform/iocp.h"
#include "platform/winhttp.h"

namespace tavrel {

// A NUL-terminated UTF-16 copy of a text.
struct WideText {
  explicit WideText(const char* text) {
    bytes.AssignCStr(text ? text : "");
    bytes.Utf8ToUtf16();
    bytes.AppendByte(0);
    bytes.AppendByte(0);
  }
  const char16_t* Get() const { return reinterpret_cast<const char16_t*>(bytes.Data()); }
  ByteString bytes;
};

namespace {

constexpr uint32_t kCodePageUTF8 = 65001;
constexpr uint32_t kErrorIOPending = 997;
constexpr uint32_t kDiscoveryWaitMillis = 5000;
constexpr uint32_t kErrorAutoProxyService = 12178;
constexpr uint32_t kErrorNotImplemented = 120;

TextString FromWide(const char16_t* text) {
  TextString out;
  if (text) out.AssignFromWide(text, kCodePageUTF8);
  return out;
}

// The blocking query runs on a thread of its own, so that the client's wait is bounded and its
// messages go on; the thread owns the session and its texts and shares only the record.
struct BlockingQuery {
  ProxyQueryRecord* record = nullptr;
  void* session = nullptr;
  ByteString url, script;  // UTF-16, terminated
  plat::WinHTTPAutoProxyOptions options;
};

uint32_t RunBlockingQuery(void* argument) {
  auto* q = static_cast<BlockingQuery*>(argument);
  plat::WinHTTPProxyInfo info;
  if (q->script.Length() > 2)
    q->options.autoConfigUrl = reinterpret_cast<const char16_t*>(q->script.Data());
  const int answered = plat::WinHttpGetProxyForUrl(
      q->session, reinterpret_cast<const char16_t*>(q->url.Data()), &q->options, &info);
  plat::WinHttpCloseHandle(q->session);
  ProxyChoice choice;
  TextString list;
  if (answered) {
    list = FromWide(info.proxy);
    choice = FirewallFromProxyAnswer(list.CStr());
    plat::FreeWinHTTPText(info.proxy);
    plat::FreeWinHTTPText(info.bypass);
  }
  q->record->answered = answered != 0;
  q->record->Publish(choice, 0, list.CStr());
  q->record->Release();
  delete q;
  return 0;
}

}  // namespace

// The completion of the asynchronous query, on a WinHTTP thread: it writes the shared record
// alone, never the client.
void __attribute__((stdcall))
WinHttpProxyResultCallback(void* resolver, uintptr_t context, uint32_t status, void*, uint32_t) {
  auto* record = reinterpret_cast<ProxyQueryRecord*>(context);
  if (!record || (status != plat::kWinHTTPProxyComplete && status != plat::kWinHTTPRequestError))
    return;
  ProxyChoice choice;
  int32_t scheme = 0;
  plat::WinHTTPProxyResult result;
  if (status == plat::kWinHTTPProxyComplete &&
      plat::WinHttpGetProxyResult(resolver, &result) == 0) {
    if (result.count >= 1 && result.entries && result.entries[0].proxy &&
        result.entries[0].scheme != 0) {
      const plat::WinHTTPProxyResultEntry& entry = result.entries[0];
      scheme = entry.scheme;
      choice.found = true;
      choice.firewallType = scheme >= 1 && scheme <= 3 ? 1 : 3;
      choice.host = FromWide(entry.proxyName);
      choice.port = entry.port;
    }
    plat::WinHttpFreeProxyResult(&result);
  }
  record->Publish(choice, scheme);
  if (void* handle = record->TakeResolver()) plat::WinHttpCloseHandle(handle);
  record->Release();
}

int HTTPClient::ApplyFirewallChoice(const ProxyChoice& choice) {
  Firewall.SetType(choice.firewallType);
  Firewall.SetHost(choice.host.CStr());
  Firewall.Port = choice.port;
  return 0;
}

int HTTPClient::QueryProxyResolver(void* session, const char16_t* url,
                                   plat::WinHTTPAutoProxyOptions& options, bool* unsupported) {
  void* resolver = nullptr;
  char line[600];
  const uint32_t created = plat::WinHttpCreateProxyResolver(session, &resolver);
  if (created != 0 || !resolver) {
    std::snprintf(line, sizeof line, "WinHttpCreateProxyResolver error: %u", created);
    LogAtLevel(3, line, "Info");
    // A system whose resolver is only a stub is served as one without it.
    *unsupported = created == kErrorAutoProxyService || created == kErrorNotImplemented;
    return 0;
  }
  ProxyQueryRecord* record = ProxyQueryRecord::Create();
  if (!record) {
    plat::WinHttpCloseHandle(resolver);
    return 0;
  }
  record->SetResolver(resolver);
  plat::WinHttpSetStatusCallback(resolver, &WinHttpProxyResultCallback,
                                 plat::kWinHTTPProxyComplete | plat::kWinHTTPRequestError);
  const uint32_t started =
      plat::WinHttpGetProxyForUrlEx(resolver, url, &options, reinterpret_cast<uintptr_t>(record));
  if (started != kErrorIOPending) {
    std::snprintf(line, sizeof line, "WinHttpGetProxyForUrlEx error: %u", started);
    LogAtLevel(3, line, "Info");
    // No completion will come: both references are the client's.
    if (void* handle = record->TakeResolver()) plat::WinHttpCloseHandle(handle);
    record->Release();
    record->Release();
    return 0;
  }
  int found = 0;
  if (WaitForProxyQuery(*record)) {
    found = 1;
    if (record->choice.found) {
      ApplyFirewallChoice(record->choice);
      std::snprintf(line, sizeof line, "Found proxy for \"%s\". Proxy server: %s:%d, type:%d.",
                    URL.CStr(), record->choice.host.CStr(), static_cast<int>(record->choice.port),
                    static_cast<int>(record->scheme));
      LogAtLevel(2, line, "Info");
    }
  }
  // A completion still under way finds the resolver closed and the record alone.
  if (void* handle = record->TakeResolver()) plat::WinHttpCloseHandle(handle);
  record->Release();
  return found;
}

int HTTPClient::WaitForProxyQuery(ProxyQueryRecord& record) {
  // The host's messages go on while the script is fetched and run.
  const uint32_t start = plat::GetTickCount();
  while (!record.Done() && plat::GetTickCount() - start < kDiscoveryWaitMillis && !InterruptRequest)
    WaitEvents(20, Window);
  if (record.Done()) return 1;
  LogAtLevel(2, "Error: PACURL timeout", "Info");
  return 0;
}

int HTTPClient::QueryBlocking(bool script, const WideText& scriptURL, const WideText& url,
                              const plat::WinHTTPAutoProxyOptions& options) {
  auto* query = new (std::nothrow) BlockingQuery;
  ProxyQueryRecord* record = query ? ProxyQueryRecord::Create() : nullptr;
  if (!record) {
    delete query;
    return 0;
  }
  query->record = record;
  query->options = options;
  query->url.AssignString(url.bytes);
  if (script) query->script.AssignString(scriptURL.bytes);
  query->session =
      plat::WinHttpOpen(u"", script ? plat::kWinHTTPAccessDefault : plat::kWinHTTPAccessNoProxy, 0);
  if (!query->session) {
    delete query;
    record->Release();
    record->Release();
    return 0;
  }
  plat::ThreadHandle thread = plat::StartThread(&RunBlockingQuery, query);
  if (!thread) {
    plat::WinHttpCloseHandle(query->session);
    delete query;
    record->Release();
    record->Release();
    return 0;
  }
  plat::CloseThread(thread);  // the query ends by itself
  int found = 0;
  if (WaitForProxyQuery(*record) && record->answered) {
    if (record->choice.found) {
      ByteString line("Found proxy for \"");
      line.AppendString(URL);
      line.AppendCStr("\". Proxy server: ");
      line.AppendString(record->list);
      LogAtLevel(2, line.CStr(), "Info");
      ApplyFirewallChoice(record->choice);
      found = 1;
    } else {
      ByteString line("Did not find proxy for \"");
      line.AppendString(URL);
      line.AppendCStr("\".");
      LogAtLevel(2, line.CStr(), "Info");
    }
  }
  record->Release();
  return found;
}

int HTTPClient::DetectProxyAuto() {
  if (!(ProxyAutoDetect || Firewall.AutoDetect) || !UseProxyAutoConfigURL) return 0;
  TextString scriptURL;
  plat::WinHTTPUserProxyConfig config;
  if (plat::WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    scriptURL = FromWide(config.autoConfigUrl);
    plat::FreeWinHTTPText(config.autoConfigUrl);
    plat::FreeWinHTTPText(config.proxy);
    plat::FreeWinHTTPText(config.bypass);
  }
  if (!scriptURL.IsEmpty()) LogInfo("System AutoConfigURL: ", scriptURL.CStr(), "Info");
  const bool script = !scriptURL.IsEmpty();
  const WideText wideScript(scriptURL.CStr());
  const WideText wideURL(URL.CStr());
  plat::WinHTTPAutoProxyOptions options;
  if (script) {
    options.flags = plat::kWinHTTPAutoConfigUrl;
    options.autoConfigUrl = wideScript.Get();
  } else {
    options.flags = plat::kWinHTTPAutoDetect;
    options.autoDetectFlags = plat::kWinHTTPDetectDHCP | plat::kWinHTTPDetectDNS;
    options.autoLogonIfChallenged = 1;
  }
  if (plat::HasWinHTTPProxyResolver()) {
    void* session =
        script ? plat::WinHttpOpen(u"", plat::kWinHTTPAccessDefault, plat::kWinHTTPFlagAsync)
               : plat::WinHttpOpen(u"", plat::kWinHTTPAccessNoProxy, 0);
    if (!session) return 0;
    bool unsupported = false;
    const int found = QueryProxyResolver(session, wideURL.Get(), options, &unsupported);
    plat::WinHttpCloseHandle(session);
    if (!unsupported) return found;
  }
  if (!plat::HasWinHTTP()) return 0;
  return QueryBlocking(script, wideScript, wideURL, options);
}

int HTTPClient::ApplySystemProxyList() {
  uint32_t enabled = 0;
  if (!plat::ReadInternetSettingsNumber("ProxyEnable", &enabled) || enabled == 0) return 0;
  char server[400];
  if (!plat::ReadInternetSettingsText("ProxyServer", server, sizeof server)) return 0;
  const char* scheme = Target.scheme.IsEmpty() ? DefaultScheme.CStr() : Target.scheme.CStr();
  const ProxyChoice choice = ProxyForScheme(server, scheme, FallBackToHTTPProxy != 0);
  if (!choice.found) return 0;
  ProxyServer.AssignString(choice.host);
  if (choice.port != 0) ProxyPort = choice.port;
  const bool secure = http::EqualsNoCase(scheme, SecureSchemeName.CStr());
  ProxySSL = secure ? 3 : 0;
  Firewall.SetType(secure ? 1 : 0);
  return 0;
}

bool HTTPClient::BypassesProxy() {
  if (MatchProxyExceptions(ProxyExceptionsList.CStr(), Target.host.CStr(), Target.port,
                           Target.scheme.CStr()))
    return true;
  return (ProxyAutoDetect || Firewall.AutoDetect) &&
         ReadProxyOverride(Target.host.CStr(), Target.port, Target.scheme.CStr());
}

int HTTPClient::SetProxyAutoDetect(bool on) {
  ProxyAutoDetect = on ? 1 : 0;
  ProxyServer.Clear();
  ProxyPort = 80;
  Firewall.SetAutoDetect(on);
  if (on && !DetectProxyAuto()) ApplySystemProxyList();
  return 0;
}

}  // namespace tavrel
