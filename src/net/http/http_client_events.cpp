// The event operations of the HTTP client: each hands its event to the HTTPClientSink.
#include "core/events/event_fire.h"
#include "net/http/http_client.h"
#include "net/http/http_client_sink.h"

namespace tavrel {

int FireHTTPError(EngineBase& engine, int code, const char* description) {
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<HTTPClientSink>(engine, "Error",
                                   [&](HTTPClientSink& s) { return s.Error(&c, &d); });
}

int FireHTTPLog(EngineBase& engine, int level, const char* message, const char* type) {
  int32_t l = level;
  const char* m = EventTextArg(message);
  const char* t = EventTextArg(type);
  return FireEvent<HTTPClientSink>(engine, "Log",
                                   [&](HTTPClientSink& s) { return s.Log(&l, &m, &t); });
}

int FireHTTPSSLServerAuthentication(EngineBase& engine, const void* certificate, int32_t length,
                                    const char* subject, const char* issuer, const char* status,
                                    int* accept) {
  EventBytes bytes(certificate, length);
  const char* su = EventTextArg(subject);
  const char* is = EventTextArg(issuer);
  const char* st = EventTextArg(status);
  int32_t a = accept ? *accept : 0;
  FireEvent<HTTPClientSink>(engine, "SSLServerAuthentication", [&](HTTPClientSink& s) {
    return s.SSLServerAuthentication(bytes.DataRef(), bytes.LengthRef(), &su, &is, &st, &a);
  });
  if (accept) *accept = a;
  return 0;
}

int FireHTTPSSLStatus(EngineBase& engine, const char* message) {
  const char* m = EventTextArg(message);
  return FireEvent<HTTPClientSink>(engine, "SSLStatus",
                                   [&](HTTPClientSink& s) { return s.SSLStatus(&m); });
}

int FireHTTPPlatformRequest(EngineBase& engine, void* first, void* second, intptr_t third,
                            intptr_t fourth) {
  return FireEvent<HTTPClientSink>(engine, "PlatformRequest", [&](HTTPClientSink& s) {
    return s.PlatformRequest(first, second, third, fourth);
  });
}

int HTTPClient::OnConnected(int code, const char* description) {
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<HTTPClientSink>(*this, "Connected",
                                   [&](HTTPClientSink& s) { return s.Connected(&c, &d); });
}

int HTTPClient::OnConnectionStatus(const char* connectionEvent, int code, const char* description) {
  const char* e = EventTextArg(connectionEvent);
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<HTTPClientSink>(
      *this, "ConnectionStatus", [&](HTTPClientSink& s) { return s.ConnectionStatus(&e, &c, &d); });
}

int HTTPClient::OnDisconnected(int code, const char* description) {
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<HTTPClientSink>(*this, "Disconnected",
                                   [&](HTTPClientSink& s) { return s.Disconnected(&c, &d); });
}

int HTTPClient::FireEndTransfer(int direction) {
  int32_t d = direction;
  return FireEvent<HTTPClientSink>(*this, "EndTransfer",
                                   [&](HTTPClientSink& s) { return s.EndTransfer(&d); });
}

int HTTPClient::OnError(int code, const char* description) {
  return FireHTTPError(*this, code, description);
}

int HTTPClient::FireHeader(const char* name, const char* value) {
  const char* n = EventTextArg(name);
  const char* v = EventTextArg(value);
  return FireEvent<HTTPClientSink>(*this, "Header",
                                   [&](HTTPClientSink& s) { return s.Header(&n, &v); });
}

int HTTPClient::FireLog(int level, const char* message, const char* type) {
  return FireHTTPLog(*this, level, message, type);
}

int HTTPClient::FireRedirect(const char* location, int* accept) {
  const char* l = EventTextArg(location);
  int32_t a = accept ? *accept : 0;
  FireEvent<HTTPClientSink>(*this, "Redirect",
                            [&](HTTPClientSink& s) { return s.Redirect(&l, &a); });
  if (accept) *accept = a;
  return 0;
}

int HTTPClient::FireSetCookie(const char* name, const char* value, const char* expiration,
                              const char* domain, const char* path, bool secure) {
  const char* n = EventTextArg(name);
  const char* v = EventTextArg(value);
  const char* e = EventTextArg(expiration);
  const char* d = EventTextArg(domain);
  const char* p = EventTextArg(path);
  int32_t sec = secure ? 1 : 0;
  return FireEvent<HTTPClientSink>(
      *this, "SetCookie", [&](HTTPClientSink& s) { return s.SetCookie(&n, &v, &e, &d, &p, &sec); });
}

int HTTPClient::OnSSLServerAuthentication(const void* certificate, int32_t length,
                                          const char* subject, const char* issuer,
                                          const char* status, int* accept) {
  return FireHTTPSSLServerAuthentication(*this, certificate, length, subject, issuer, status,
                                         accept);
}

int HTTPClient::OnSSLStatus(const char* message) {
  return FireHTTPSSLStatus(*this, message);
}

int HTTPClient::FireStartTransfer(int direction) {
  int32_t d = direction;
  return FireEvent<HTTPClientSink>(*this, "StartTransfer",
                                   [&](HTTPClientSink& s) { return s.StartTransfer(&d); });
}

int HTTPClient::FireStatus(const char* version, int32_t code, const char* description) {
  const char* v = EventTextArg(version);
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<HTTPClientSink>(*this, "Status",
                                   [&](HTTPClientSink& s) { return s.Status(&v, &c, &d); });
}

int HTTPClient::FireTransfer(int direction, int64_t bytes, int32_t percent, const void* data,
                             int32_t length) {
  int32_t d = direction;
  int64_t b = bytes;
  int32_t p = percent;
  EventBytes text(data, length);
  return FireEvent<HTTPClientSink>(*this, "Transfer", [&](HTTPClientSink& s) {
    return s.Transfer(&d, &b, &p, text.DataRef(), text.LengthRef());
  });
}

int HTTPClient::FirePlatformRequest(void* first, void* second, intptr_t third, intptr_t fourth) {
  return FireHTTPPlatformRequest(*this, first, second, third, fourth);
}

}  // namespace tavrel
