// The HTTP response parser with its chunked and content decoding: the input read whole must
// give the same outcome as the input cut where its first bytes say; every failure carries a
// known code and a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http/portable/response_parser.h"

namespace {

class Collector : public tavrel::ResponseListener {
 public:
  int OnStatus(const char*, int32_t code, const char*) override {
    events += "S" + std::to_string(code);
    return 0;
  }
  int OnHeader(const char*, int32_t n, const char*, int32_t v) override {
    events += "H" + std::to_string(n) + "," + std::to_string(v);
    return 0;
  }
  int OnBody(const uint8_t* data, int32_t length) override {
    body.append(reinterpret_cast<const char*>(data), length);
    if (body.size() > (64u << 20)) std::abort();  // decoding must stay bounded by its input
    return 0;
  }
  std::string events;
  std::string body;
};

struct Result {
  std::string events, body, error;
  int code = 0;
  bool complete = false;
};

Result Read(const uint8_t* data, size_t size, size_t step, bool head, bool decode) {
  Collector collector;
  tavrel::ResponseParser parser(collector);
  parser.Begin(head, decode);
  Result r;
  size_t at = 0;
  while (at < size && !parser.Complete() && !parser.Failed()) {
    size_t n = step ? std::min(step, size - at) : size - at;
    r.code = parser.Feed(data + at, static_cast<int32_t>(n), nullptr);
    at += n;
  }
  if (!r.code) r.code = parser.OnClose();
  switch (r.code) {
    case 0:
    case 102:
    case 151:
    case 164:
    case 165:
      break;
    default:
      std::abort();
  }
  if (r.code && !*parser.ErrorText()) std::abort();
  r.events = collector.events;
  r.body = collector.body;
  r.error = parser.ErrorText();
  r.complete = parser.Complete();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  bool head = data[0] & 1;
  bool decode = data[0] & 2;
  size_t step = 1 + data[1] % 17;
  Result whole = Read(data + 2, size - 2, 0, head, decode);
  Result cut = Read(data + 2, size - 2, step, head, decode);
  if (whole.events != cut.events || whole.body != cut.body || whole.code != cut.code ||
      whole.error != cut.error || whole.complete != cut.complete)
    std::abort();
  return 0;
}
