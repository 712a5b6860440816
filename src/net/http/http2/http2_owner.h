// What an HTTP/2 connection needs of the client that owns it: sending bytes, one pass of the
// event pump, logging, and the response events. HTTPClient implements it; tests drive the
// connection through a small owner of their own.
#pragma once

#include <cstdint>

namespace tavrel {

// The response events handed to the owner.
enum HTTP2ResponseEvent : int32_t {
  kHTTP2EventHeader = 0,     // a header field: data the name, value the value
  kHTTP2EventEndOfHead = 1,  // every field of the head was delivered
  kHTTP2EventBody = 2,       // body bytes (delivered through OnResponseBody)
  kHTTP2EventEndOfResponse = 3,
};

class HTTP2Owner {
 public:
  // Sends the bytes completely; 0 or the connection's failure code (its text in *errorText
  // when given).
  virtual int HTTP2SendBytes(const void* data, int32_t length, const char** errorText) = 0;
  // One pass of the owner's event pump (received bytes reach the connection's OnReceive from
  // inside it). 0 to go on waiting; 301 when the wait ends by timeout or interrupt, or the code
  // of a dropped connection.
  virtual int HTTP2PumpOnce() = 0;
  virtual void HTTP2Log(int32_t level, const char* text, const char* tag) = 0;
  virtual int32_t HTTP2LogLevel() const = 0;
  virtual bool HTTP2Interrupted() const = 0;
  // Why the last pump pass ended the wait ("Timeout.", "Interrupted."); null when unknown.
  virtual const char* HTTP2WaitEndText() const { return nullptr; }
  virtual int OnHTTP2Response(int32_t event, const char* data, int32_t length, const char* value,
                              int32_t valueLength) = 0;
  virtual int OnResponseBody(const char* data, int32_t length) = 0;

 protected:
  ~HTTP2Owner() = default;
};

}  // namespace tavrel
