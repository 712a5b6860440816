// HTTPEventRelay: the sink of a component whose core is an HTTP client. It implements the HTTP
// client's event operations once, for every such component: each packs the engine's values
// into event parameters (by the kinds of the component's event table) and delivers them to
// the host through the component's EventDelivery, so the delivery rules (UTF-16 texts, written
// back integers, the failure rule with its follow-up Error) are the same everywhere. A
// component gives the ids of its events, which count from 1 in the alphabetical order of its
// own event names.
#pragma once

#include <cstdint>

#include "core/events/event_delivery.h"
#include "core/text/byte_string.h"
#include "pki/formats/pem.h"

namespace tavrel {

struct HTTPEventIds {
  int32_t connected, connectionStatus, disconnected, endTransfer, error, header, log, redirect,
      setCookie, sslServerAuthentication, sslStatus, startTransfer, status, transfer;
};

template <class SinkBase>
class HTTPEventRelay : public SinkBase {
 public:
  explicit HTTPEventRelay(const HTTPEventIds& ids) : ids_(ids) {}

  // The component ignores the firing engine's code page: it converts with its own.
  void SetEventCodePage(int32_t) override {}

  int Connected(int32_t* code, const char** description) override {
    EventArg args[] = {EventArg::Int(code), EventArg::Text(description)};
    return Relay(ids_.connected, "Connected", args, 2);
  }
  int ConnectionStatus(const char** connectionEvent, int32_t* code,
                       const char** description) override {
    EventArg args[] = {EventArg::Text(connectionEvent), EventArg::Int(code),
                       EventArg::Text(description)};
    return Relay(ids_.connectionStatus, "ConnectionStatus", args, 3);
  }
  int Disconnected(int32_t* code, const char** description) override {
    EventArg args[] = {EventArg::Int(code), EventArg::Text(description)};
    return Relay(ids_.disconnected, "Disconnected", args, 2);
  }
  int EndTransfer(int32_t* direction) override {
    EventArg args[] = {EventArg::Int(direction)};
    return Relay(ids_.endTransfer, "EndTransfer", args, 1);
  }
  int Error(int32_t* code, const char** description) override {
    EventArg args[] = {EventArg::Int(code), EventArg::Text(description)};
    return Relay(ids_.error, "Error", args, 2);
  }
  int Header(const char** field, const char** value) override {
    EventArg args[] = {EventArg::Text(field), EventArg::Text(value)};
    return Relay(ids_.header, "Header", args, 2);
  }
  int Log(int32_t* level, const char** message, const char** type) override {
    EventArg args[] = {EventArg::Int(level), EventArg::Text(message), EventArg::Text(type)};
    return Relay(ids_.log, "Log", args, 3);
  }
  int Redirect(const char** location, int32_t* accept) override {
    EventArg args[] = {EventArg::Text(location), EventArg::Int(accept, true)};
    return Relay(ids_.redirect, "Redirect", args, 2);
  }
  int SetCookie(const char** name, const char** value, const char** expires, const char** domain,
                const char** path, int32_t* secure) override {
    EventArg args[] = {EventArg::Text(name),   EventArg::Text(value), EventArg::Text(expires),
                       EventArg::Text(domain), EventArg::Text(path),  EventArg::Int(secure)};
    return Relay(ids_.setCookie, "SetCookie", args, 6);
  }
  int SSLServerAuthentication(const char** certificate, int32_t* length, const char** subject,
                              const char** issuer, const char** status, int32_t* accept) override {
    EventArg args[] = {EventArg::Bytes(certificate, length), EventArg::Text(subject),
                       EventArg::Text(issuer), EventArg::Text(status), EventArg::Int(accept, true)};
    return Relay(ids_.sslServerAuthentication, "SSLServerAuthentication", args, 5);
  }
  int SSLStatus(const char** message) override {
    EventArg args[] = {EventArg::Text(message)};
    return Relay(ids_.sslStatus, "SSLStatus", args, 1);
  }
  int StartTransfer(int32_t* direction) override {
    EventArg args[] = {EventArg::Int(direction)};
    return Relay(ids_.startTransfer, "StartTransfer", args, 1);
  }
  int Status(const char** version, int32_t* code, const char** description) override {
    EventArg args[] = {EventArg::Text(version), EventArg::Int(code), EventArg::Text(description)};
    return Relay(ids_.status, "Status", args, 3);
  }
  int Transfer(int32_t* direction, int64_t* bytes, int32_t* percent, const char** text,
               int32_t* length) override {
    EventArg args[] = {EventArg::Int(direction), EventArg::Int64(bytes), EventArg::Int(percent),
                       EventArg::Bytes(text, length)};
    return Relay(ids_.transfer, "Transfer", args, 4);
  }
  // The engine's PlatformRequest: the request value, the value pointers, the value lengths
  // and their number.
  int PlatformRequest(void* request, void* values, intptr_t lengths, intptr_t count) override {
    return RelayDelivery().DeliverPlatformRequest(
        static_cast<int32_t>(reinterpret_cast<intptr_t>(request)), static_cast<void**>(values),
        reinterpret_cast<int32_t*>(lengths), static_cast<int32_t>(count));
  }

 protected:
  virtual EventDelivery& RelayDelivery() = 0;
  // An id of 0: the component has no such event, and the notification reports nothing.
  int Relay(int32_t id, const char* name, EventArg* args, int32_t count) {
    if (id == 0) return 0;
    return RelayDelivery().Deliver(id, name, args, count);
  }
  const HTTPEventIds& EventIds() const { return ids_; }
  // SSLServerAuthentication with the server's certificate as DER (the connection reports its
  // chain as PEM text); der keeps the converted bytes while the handler runs.
  int RelaySSLServerAuthenticationAsDER(ByteString& der, const char** certificate, int32_t* length,
                                        const char** subject, const char** issuer,
                                        const char** status, int32_t* accept) {
    const char* data = *certificate;
    int32_t n = *length;
    ByteString text;
    if (data && n > 0 && text.Assign(data, n) == 0 &&
        DecodePEM(text.CStr(), "CERTIFICATE", der, nullptr) == 0) {
      data = der.CStr();
      n = der.Length();
    }
    EventArg args[] = {EventArg::Bytes(&data, &n), EventArg::Text(subject), EventArg::Text(issuer),
                       EventArg::Text(status), EventArg::Int(accept, true)};
    return Relay(ids_.sslServerAuthentication, "SSLServerAuthentication", args, 5);
  }

 private:
  const HTTPEventIds& ids_;
};

}  // namespace tavrel
