// libFuzzer target of the entity coders: decoding in pieces of any size gives what decoding
// whole gives, and decoding what XMLEscape wrote gives back the input.
//   build/native/fuzz/html_entity_fuzz -max_total_time=600 CORPUS
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "docs/xml/html_entity_coder.h"

namespace {

class Source : public tavrel::CoderSource {
 public:
  Source(const std::string& text, int32_t piece) : text_(text), piece_(piece) {}
  int32_t Read(char* buffer, int32_t max) override {
    // The piece size caps each read even when the coder asks for more, so an entity can fall
    // across two reads. Once the text is used up, the read returns 0.
    int32_t n = max < piece_ ? max : piece_;
    const int32_t left = static_cast<int32_t>(text_.size() - at_);
    if (n > left) n = left;
    text_.copy(buffer, static_cast<size_t>(n), at_);
    at_ += static_cast<size_t>(n);
    return n;
  }

 private:
  // Held by reference, so the string must outlive the source, as the argument of Run does.
  const std::string& text_;
  int32_t piece_;
  size_t at_ = 0;
};

class Sink : public tavrel::CoderSink {
 public:
  int Write(const char* data, int32_t length) override {
    out.append(data, static_cast<size_t>(length));
    return 0;
  }
  std::string out;
};

std::string Run(int (*coder)(tavrel::CoderSource&, tavrel::CoderSink&), const std::string& in,
                int32_t piece) {
  Source source(in, piece);
  Sink sink;
  // No input may make a coder fail: any nonzero result aborts.
  if (coder(source, sink) != 0) abort();
  return sink.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Gives 1 to 16, never 0: a first byte of 35 gives 1 + 3 = 4.
  const int32_t piece = 1 + data[0] % 16;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (Run(tavrel::HTMLEntityDecode, text, 1022) != Run(tavrel::HTMLEntityDecode, text, piece)) {
    abort();
  }
  const std::string escaped = Run(tavrel::XMLEscape, text, piece);
  // Compared with the raw text, so entities already in the input must come back undecoded.
  if (Run(tavrel::HTMLEntityDecode, escaped, piece) != text) abort();
  return 0;
}
