// The events of the mailer chain: each goes to the sink's operation of its place, with the
// addresses of its values; nothing happens without a sink.
#include <cstdio>

#include "core/events/event_fire.h"
#include "docs/smtp/smtp_client.h"
#include "docs/smtp/smtp_client_sink.h"

namespace tavrel {

int SMTPClient::OnError(int code, const char* description) {
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<SMTPClientSink>(*this, "Error",
                                   [&](SMTPClientSink& s) { return s.Error(&c, &d); });
}

namespace {

// "Failed to connect: %s" or "Disconnected %s" filled with a description of any length.
int FireConnectionReport(SMTPClient& client, int code, const char* description, const char* done,
                         const char* failed) {
  if (code == 0) return client.FireProtocolTrail(2, done);
  TextString text;
  text.AppendCStr(failed);
  text.AppendCStr(description ? description : "");
  return client.FireErrorEvent(kResultSMTPConnect, text.CStr());
}

}  // namespace

int SMTPClient::OnConnected(int code, const char* description) {
  return FireConnectionReport(*this, code, description, "Connected.", "Failed to connect: ");
}

int SMTPClient::OnDisconnected(int code, const char* description) {
  return FireConnectionReport(*this, code, description, "Disconnected.", "Disconnected ");
}

int SMTPClient::OnConnectionStatus(const char* event, int code, const char* description) {
  const char* e = EventTextArg(event);
  int32_t c = code;
  const char* d = EventTextArg(description);
  return FireEvent<SMTPClientSink>(
      *this, "ConnectionStatus", [&](SMTPClientSink& s) { return s.ConnectionStatus(&e, &c, &d); });
}

int SMTPClient::OnSSLStatus(const char* message) {
  const char* m = EventTextArg(message);
  return FireEvent<SMTPClientSink>(*this, "SSLStatus",
                                   [&](SMTPClientSink& s) { return s.SSLStatus(&m); });
}

int SMTPClient::OnSSLServerAuthentication(const void* certificate, int32_t length,
                                          const char* subject, const char* issuer,
                                          const char* status, int* accept) {
  EventBytes cert(certificate, length);
  const char* su = EventTextArg(subject);
  const char* is = EventTextArg(issuer);
  const char* st = EventTextArg(status);
  int32_t a = *accept;
  FireEvent<SMTPClientSink>(*this, "SSLServerAuthentication", [&](SMTPClientSink& s) {
    return s.SSLServerAuthentication(cert.DataRef(), cert.LengthRef(), &su, &is, &st, &a);
  });
  *accept = a;
  return 0;
}

int SMTPClient::FireExpand(const char* address) {
  const char* a = EventTextArg(address);
  return FireEvent<SMTPClientSink>(*this, "Expand",
                                   [&](SMTPClientSink& s) { return s.Expand(&a); });
}

int SMTPClient::FireProtocolTrail(int32_t direction, const char* text) {
  int32_t d = direction;
  const char* t = EventTextArg(text);
  return FireEvent<SMTPClientSink>(*this, "ProtocolTrail",
                                   [&](SMTPClientSink& s) { return s.ProtocolTrail(&d, &t); });
}

int SMTPClient::FireStartTransfer(int32_t direction) {
  int32_t d = direction;
  return FireEvent<SMTPClientSink>(*this, "StartTransfer",
                                   [&](SMTPClientSink& s) { return s.StartTransfer(&d); });
}

int SMTPClient::FireTransfer(int32_t direction, int64_t bytesSent, int32_t percent, char* data,
                             int32_t length) {
  if (!Sink) return 0;
  int32_t d = direction;
  int64_t b = bytesSent;
  int32_t p = percent;
  int32_t n = length;
  // The piece goes out as a text: its next byte (always inside our own buffer) becomes NUL for
  // the event and is put back afterwards.
  char kept = 0;
  if (data && length > 0) {
    kept = data[length];
    data[length] = 0;
  }
  const char* t = data && length > 0 ? data : kEmptyText;
  FireEvent<SMTPClientSink>(*this, "Transfer",
                            [&](SMTPClientSink& s) { return s.Transfer(&d, &b, &p, &t, &n); });
  if (data && length > 0) data[length] = kept;
  return 0;
}

int SMTPClient::FireEndTransfer(int32_t direction) {
  int32_t d = direction;
  return FireEvent<SMTPClientSink>(*this, "EndTransfer",
                                   [&](SMTPClientSink& s) { return s.EndTransfer(&d); });
}

}  // namespace tavrel
