#include "core/codec/stream_coders.h"

#include "core/codec/stream_coder_rules.h"
#include "docs/xml/html_entity_coder.h"

namespace tavrel {

namespace {

// Writes to a codec stream; once that stream holds an error the coder is asked to stop at its
// next read, as every other coder stops before its next piece.
class CodecCoderSink : public CoderSink {
 public:
  explicit CodecCoderSink(CodecStream& sink) : Sink(sink) {}
  int Write(const char* data, int32_t length) override {
    const int result = WriteBytes(Sink, data, length);
    return result ? (Sink.ErrorCode ? Sink.ErrorCode : result) : 0;
  }

  CodecStream& Sink;
};

class CodecCoderSource : public CoderSource {
 public:
  CodecCoderSource(CodecStream& source, CodecCoderSink& sink) : Source(source), Sink(sink) {}
  int32_t Read(char* buffer, int32_t max) override {
    const int32_t n = Source.ReadBlock(buffer, max);
    if (Sink.Sink.ErrorCode) Sink.StopRequested = true;
    return n;
  }

  CodecStream& Source;
  CodecCoderSink& Sink;
};

using EntityCoder = int (*)(CoderSource&, CoderSink&);

int RunEntityCoder(EntityCoder coder, CodecStream& source, CodecStream& sink, bool decoder) {
  BeginCoding(source);
  CodecCoderSink coderSink(sink);
  CodecCoderSource coderSource(source, coderSink);
  const int result = coder(coderSource, coderSink);
  // The streams' own errors come first; what is left is a failure of the coder (memory).
  const int code = FinishCoding(source, sink, decoder);
  if (code) return code;
  return result ? FailCoding(source, result) : 0;
}

}  // namespace

int XMLEscapeStream(CodecStream& source, CodecStream& sink) {
  return RunEntityCoder(&XMLEscape, source, sink, false);
}

int HTMLEntityDecodeStream(CodecStream& source, CodecStream& sink) {
  return RunEntityCoder(&HTMLEntityDecode, source, sink, true);
}

}  // namespace tavrel
