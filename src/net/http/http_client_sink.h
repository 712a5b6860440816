// HTTPClientSink: the events an HTTPClient hands to its owner, in this order. Each operation
// gets the addresses of its parameters; texts are never null, and the Transfer text is
// zero-terminated. The answer becomes the engine's event error, never the operation's result.
#pragma once

#include <cstdint>

#include "core/engine_base.h"
#include "core/events/event_sink.h"

namespace tavrel {

class HTTPClientSink : public EventSink {
 public:
  void SetEventCodePage(int32_t) override {}
  virtual int Connected(int32_t* code, const char** description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int ConnectionStatus(const char** connectionEvent, int32_t* code,
                               const char** description) {
    (void)connectionEvent, (void)code, (void)description;
    return 0;
  }
  virtual int Disconnected(int32_t* code, const char** description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int EndTransfer(int32_t* direction) {
    (void)direction;
    return 0;
  }
  virtual int Error(int32_t* code, const char** description) {
    (void)code, (void)description;
    return 0;
  }
  virtual int Header(const char** field, const char** value) {
    (void)field, (void)value;
    return 0;
  }
  virtual int Log(int32_t* level, const char** message, const char** type) {
    (void)level, (void)message, (void)type;
    return 0;
  }
  virtual int Redirect(const char** location, int32_t* accept) {
    (void)location, (void)accept;
    return 0;
  }
  virtual int SetCookie(const char** name, const char** value, const char** expires,
                        const char** domain, const char** path, int32_t* secure) {
    (void)name, (void)value, (void)expires, (void)domain, (void)path, (void)secure;
    return 0;
  }
  virtual int SSLServerAuthentication(const char** certificate, int32_t* length,
                                      const char** subject, const char** issuer,
                                      const char** status, int32_t* accept) {
    (void)certificate, (void)length, (void)subject, (void)issuer, (void)status, (void)accept;
    return 0;
  }
  virtual int SSLStatus(const char** message) {
    (void)message;
    return 0;
  }
  virtual int StartTransfer(int32_t* direction) {
    (void)direction;
    return 0;
  }
  virtual int Status(const char** version, int32_t* code, const char** description) {
    (void)version, (void)code, (void)description;
    return 0;
  }
  virtual int Transfer(int32_t* direction, int64_t* bytes, int32_t* percent, const char** text,
                       int32_t* length) {
    (void)direction, (void)bytes, (void)percent, (void)text, (void)length;
    return 0;
  }
  virtual int PlatformRequest(void* first, void* second, intptr_t third, intptr_t fourth) {
    (void)first, (void)second, (void)third, (void)fourth;
    return 0;
  }
};

// Five of these events as free operations on any engine whose sink is an HTTPClientSink: the HTTP
// client fires through them, and so does an engine that forwards its HTTP clients' events
// without being one. Each returns 0; a handler's failure becomes the engine's event error.
int FireHTTPError(EngineBase& engine, int code, const char* description);
int FireHTTPLog(EngineBase& engine, int level, const char* message, const char* type);
int FireHTTPSSLServerAuthentication(EngineBase& engine, const void* certificate, int32_t length,
                                    const char* subject, const char* issuer, const char* status,
                                    int* accept);
int FireHTTPSSLStatus(EngineBase& engine, const char* message);
int FireHTTPPlatformRequest(EngineBase& engine, void* first, void* second, intptr_t third,
                            intptr_t fourth);

}  // namespace tavrel
