// A test owner of an HTTP2Connection without a socket: what the connection sends is recorded
// and split into frames, each pump pass hands it the next bytes of a scripted server.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "net/http/http2/hpack_block.h"
#include "net/http/http2/http2_connection.h"
#include "net/http/http2/http2_frame.h"

namespace tavrel::test {

// Lets a test play the server in memory, with no socket or timing involved. What the connection
// sends piles up in one string, which TakeFrames cuts into SentFrame values; the byte-building
// helpers and ServerHeaders make the server's replies. Each pump pass hands one queued entry to
// OnReceive, while Receive does so directly, and the callbacks record what the connection reports.
// The connection pointer starts null and must be set before bytes are fed. Header blocks must be
// fed in the order they were encoded, since HPACK state carries over.
struct SentFrame {
  uint32_t type;
  uint32_t flags;
  uint32_t stream;
  std::string payload;
};

// Builds the 9-byte frame head, big-endian, and appends the payload: three bytes of length, then
// type, flags and four bytes of stream id. A 300-byte payload gives the length bytes 00 01 2C.
// Nothing is checked or masked, so a test can also build frames that break the protocol.
inline std::string FrameBytes(uint32_t type, uint32_t flags, uint32_t stream,
                              const std::string& payload) {
  std::string f;
  const size_t n = payload.size();
  f += static_cast<char>(n >> 16);
  f += static_cast<char>(n >> 8);
  f += static_cast<char>(n);
  f += static_cast<char>(type);
  f += static_cast<char>(flags);
  f += static_cast<char>(stream >> 24);
  f += static_cast<char>(stream >> 16);
  f += static_cast<char>(stream >> 8);
  f += static_cast<char>(stream);
  return f + payload;
}

inline std::string U32(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// One six-byte entry of a SETTINGS payload, id before value; entries can be joined to form a
// longer payload.
inline std::string Setting(uint16_t id, uint32_t v) {
  std::string s;
  s += static_cast<char>(id >> 8);
  s += static_cast<char>(id);
  return s + U32(v);
}

class ScriptOwner : public HTTP2Owner {
 public:
  int HTTP2SendBytes(const void* data, int32_t length, const char** errorText) override {
    // A failing send records no bytes and isn't counted in writes.
    if (sendFailure) {
      *errorText = "send failed";
      return sendFailure;
    }
    ++writes;
    const char* p = static_cast<const char*>(data);
    if (feedDuringSend.empty()) {
      sent.append(p, static_cast<size_t>(length));
      return 0;
    }
    // As a real send may: part of the bytes, a pump pass that receives, then the rest.
    const size_t half = static_cast<size_t>(length) / 2;
    sent.append(p, half);
    std::string feed;
    // The swap empties feedDuringSend before OnReceive runs. If the connection answers from inside
    // OnReceive, that nested send must take the plain path above and not feed the same bytes
    // again.
    feed.swap(feedDuringSend);
    receiveResult = connection->OnReceive(feed.data(), static_cast<int32_t>(feed.size()));
    // Anything sent from inside OnReceive now lies between the two halves, so a connection that
    // writes in the middle of another write yields garbled frames in TakeFrames.
    sent.append(p + half, static_cast<size_t>(length) - half);
    return 0;
  }
  int HTTP2PumpOnce() override {
    ++pumps;
    // An empty script gives a nonzero result, the same one SocketOwner gives past its deadline, so
    // a caller waiting for more data can stop.
    if (incoming.empty()) return 301;
    std::string next = incoming.front();
    incoming.pop_front();
    // The outcome of OnReceive is kept in receiveResult only; the pump itself reports 0, unlike
    // SocketOwner, which passes it on.
    receiveResult = connection->OnReceive(next.data(), static_cast<int32_t>(next.size()));
    return 0;
  }
  void HTTP2Log(int32_t level, const char* text, const char* tag) override {
    logs.push_back(std::to_string(level) + "|" + tag + "|" + text);
  }
  int32_t HTTP2LogLevel() const override { return 3; }
  bool HTTP2Interrupted() const override { return false; }
  int OnHTTP2Response(int32_t event, const char* data, int32_t length, const char* value,
                      int32_t valueLength) override {
    if (event == kHTTP2EventHeader) {
      events.push_back(std::string(data, static_cast<size_t>(length)) + ": " +
                       std::string(value, static_cast<size_t>(valueLength)));
    } else if (event == kHTTP2EventEndOfHead) {
      events.push_back("<head>");
    } else if (event == kHTTP2EventEndOfResponse) {
      events.push_back("<end>");
      ended = true;
    }
    return 0;
  }
  int OnResponseBody(const char* data, int32_t length) override {
    if (refuseBody) {
      ++refusals;
      return refuseBody;
    }
    body.append(data, static_cast<size_t>(length));
    return 0;
  }

  // Feeds bytes as received; the connection's result.
  int Receive(const std::string& bytes) {
    return connection->OnReceive(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  // The frames sent since the last call (the preface skipped).
  std::vector<SentFrame> TakeFrames() {
    std::vector<SentFrame> frames;
    size_t at = 0;
    // The 24-byte preface can only stand at the very start of the first output, and the erase
    // below removes it together with the frames.
    if (sent.compare(0, 24, "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") == 0) at = 24;
    while (sent.size() - at >= 9) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(sent.data() + at);
      const size_t n = (size_t{p[0]} << 16) | (size_t{p[1]} << 8) | p[2];
      // An incomplete frame stays in sent for the next call: with a stated length of 100 and only
      // 50 payload bytes there, nothing of it is taken.
      if (sent.size() - at < 9 + n) break;
      frames.push_back(
          {p[3], p[4],
           ((uint32_t{p[5]} << 24) | (uint32_t{p[6]} << 16) | (uint32_t{p[7]} << 8) | p[8]),
           sent.substr(at + 9, n)});
      at += 9 + n;
    }
    sent.erase(0, at);
    return frames;
  }

  HTTP2Connection* connection = nullptr;
  std::string sent;
  std::deque<std::string> incoming;
  std::vector<std::string> events;
  std::vector<std::string> logs;
  std::string body;
  bool ended = false;
  int pumps = 0;
  int receiveResult = 0;
  int sendFailure = 0;
  int refuseBody = 0;  // what OnResponseBody answers (0 takes the bytes)
  int writes = 0;      // calls of HTTP2SendBytes
  int refusals = 0;
  std::string feedDuringSend;  // received in the middle of the next send
};

// The server side's header block encoder.
class ServerHeaders {
 public:
  std::string Block(const std::vector<std::pair<std::string, std::string>>& fields,
                    bool huffman = true) {
    HeaderFieldList list;
    for (const auto& f : fields) {
      AppendHeaderField(list, f.first.data(), static_cast<int32_t>(f.first.size()), f.second.data(),
                        static_cast<int32_t>(f.second.size()));
    }
    ByteString out;
    HPACKEncodeHeaderBlock(huffman, list, table, "", out);
    return std::string(out.CStr(), static_cast<size_t>(out.Length()));
  }
  // Kept across Block calls, as HPACK's dynamic table belongs to a whole connection; a new
  // connection needs a new ServerHeaders.
  HPACKTable table;
};

}  // namespace tavrel::test
