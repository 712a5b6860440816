// SMTPClientSink: the events of the mailer chain, in this order after the code-page operation.
// Each operation gets the addresses of its values; texts are never null. The answer becomes the
// engine's event error, never the operation's result.
#pragma once

#include <cstdint>

#include "core/events/event_sink.h"

namespace tavrel {

class SMTPClientSink : public EventSink {
 public:
  void SetEventCodePage(int32_t) override {}
  virtual int ConnectionStatus(const char** connectionEvent, int32_t* code,
                               const char** description) {
    (void)connectionEvent, (void)code, (void)description;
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
  virtual int Expand(const char** address) {
    (void)address;
    return 0;
  }
  virtual int ProtocolTrail(int32_t* direction, const char** text) {
    (void)direction, (void)text;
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
  virtual int Transfer(int32_t* direction, int64_t* bytesSent, int32_t* percentDone,
                       const char** text, int32_t* length) {
    (void)direction, (void)bytesSent, (void)percentDone, (void)text, (void)length;
    return 0;
  }
  // Never raised by the mailer classes; kept so the operations after it keep their places.
  virtual int Reserved(int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
};

}  // namespace tavrel
