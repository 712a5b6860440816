// The block engine and its codec streams when the heap runs out part way: 200, with every byte
// handed on before the failure a true prefix of the data, never a silent gap.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/codec_stream.h"
#include "core/compression/codec_compression_streams.h"
#include "core/compression/decompressor.h"
#include "platform/heap.h"

namespace tavrel {
namespace {

// Every heap allocation after the next `allowed` ones fails while this lives.
class HeapFailsAfter {
 public:
  explicit HeapFailsAfter(long allowed) { plat::SetHeapFailureAfter(allowed); }
  ~HeapFailsAfter() { plat::SetHeapFailureAfter(-1); }
};

std::string Text() {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i)
    text += "line " + std::to_string(i * 7919 % 100003) + " of the body\n";
  return text;
}

// zlib's own coding of the text in the framing of the mode.
std::string ZlibDeflate(const std::string& text, int32_t mode) {
  z_stream z{};
  // The window bits choose the framing: -15 for bare deflate data, 15 for the zlib wrapper and 31,
  // which is 15 + 16, for gzip.
  deflateInit2(&z, 6, Z_DEFLATED,
               mode == kModeRawDeflate ? -15
               : mode == kModeZlib     ? 15
                                       : 31,
               8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the whole result, so the single deflate call with Z_FINISH can
  // complete; total_out then cuts the string to size.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

TEST(DecompressorHeap, AnOutputThatCannotGrowFailsWith200AndKeepsWhatItHolds) {
  const std::string text = Text();
  for (int32_t mode : {kModeRawDeflate, kModeZlib, kModeGzip}) {
    const std::string compressed = ZlibDeflate(text, mode);
    for (long allowed : {0L, 1L, 3L}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", allocations " + std::to_string(allowed));
      Decompressor engine;
      engine.Mode = mode;
      const uint8_t* out = nullptr;
      int32_t length = -1;
      int result;
      {
        // The limit covers this one call: the engine exists before it is set, and it is lifted at
        // the closing brace, before the checks run.
        HeapFailsAfter failing(allowed);
        result = engine.DecompressBlock(compressed.data(), static_cast<int32_t>(compressed.size()),
                                        &out, &length);
      }
      EXPECT_EQ(result, kResultOutOfMemory);
      EXPECT_STREQ(engine.LastErrorText.CStr(), "Out of memory.");
      ASSERT_GE(length, 0);
      // With no allocation allowed nothing comes out; with 1 or 3 some output must arrive before
      // the failure.
      EXPECT_EQ(length > 0, allowed > 0);
      EXPECT_TRUE(IsPrefix(std::string(reinterpret_cast<const char*>(out), length), text));
      // The stream has lost bytes: it stays failed until it is reset.
      EXPECT_EQ(engine.DecompressBlock("x", 1, &out, &length), kResultOutOfMemory);
      engine.ResetStream();
      // The mode is set again after the reset, and the input is fed once more from its start.
      engine.Mode = mode;
      ASSERT_EQ(engine.DecompressBlock(compressed.data(), static_cast<int32_t>(compressed.size()),
                                       &out, &length),
                0);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out), length) == text);
    }
  }

  // Compressing: what comes out before the failure is the start of what a full run gives.
  std::string noise(200000, '\0');
  uint32_t state = 7;
  // The top byte of this generator hardly compresses, so the output is about as long as the 200000
  // bytes put in and has to grow; the fixed starting state makes each run the same.
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  Decompressor whole;
  whole.Mode = kModeZlib;
  const uint8_t* out = nullptr;
  int32_t length = 0;
  ASSERT_EQ(
      whole.ProcessBlock(noise.data(), static_cast<int32_t>(noise.size()), true, &out, &length), 0);
  const std::string expected(reinterpret_cast<const char*>(out), length);
  for (long allowed : {0L, 1L, 2L}) {
    SCOPED_TRACE("compressing, allocations " + std::to_string(allowed));
    Decompressor engine;
    engine.Mode = kModeZlib;
    int result;
    {
      HeapFailsAfter failing(allowed);
      result = engine.ProcessBlock(noise.data(), static_cast<int32_t>(noise.size()), true, &out,
                                   &length);
    }
    EXPECT_EQ(result, kResultOutOfMemory);
    EXPECT_TRUE(IsPrefix(std::string(reinterpret_cast<const char*>(out), length), expected));
    // The heap works again and there is no input, yet the finishing call still gives 200: a stream
    // that has lost output must not be closed as if it were complete.
    EXPECT_EQ(engine.ProcessBlock(nullptr, 0, true, &out, &length), kResultOutOfMemory);
  }
}

// Runs a codec stream pass with the heap failing after every count of allocations in turn, up
// to the first count that lets the pass through.
template <typename Pass>
void AtEveryFailurePoint(Pass pass) {
  int failures = 0;
  for (long allowed = 0; allowed < 400; ++allowed) {
    SCOPED_TRACE("allocations " + std::to_string(allowed));
    if (pass(allowed)) break;
    ++failures;
  }
  // At least one failure has to occur, or the limit did not reach the code under test.
  EXPECT_GT(failures, 0);
}

TEST(DecompressorHeap, TheCodecStreamsReport200AndNeverDropBytes) {
  const std::string text = Text();
  const std::string compressed = ZlibDeflate(text, kModeGzip);
  AtEveryFailurePoint([&](long allowed) {
    ByteString result;
    int code = 0;
    {
      // The stream takes the mode one higher than the engine does, hence the + 1. It is built
      // before the limit is set and, since the later object is destroyed first, goes away after
      // the limit is lifted.
      CodecDecompressStream stream(new CodecBufferStream(&result), kModeGzip + 1);
      HeapFailsAfter failing(allowed);
      // Writing stops at the first error, so a later call cannot cover it up; Flush runs only if
      // each write returned 0.
      for (size_t at = 0; at < compressed.size() && code == 0; at += 10000)
        code = stream.Write(compressed.data() + at,
                            static_cast<int32_t>(std::min<size_t>(10000, compressed.size() - at)));
      if (code == 0) code = stream.Flush();
    }
    // Taken after the stream is gone, so anything its destructor might still write is part of the
    // check.
    std::string got(result.Data(), static_cast<size_t>(result.Length()));
    if (code == 0) {
      EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();
      return true;
    }
    EXPECT_EQ(code, kResultOutOfMemory);
    EXPECT_TRUE(IsPrefix(got, text));
    return false;
  });

  Decompressor reference;
  reference.Mode = kModeZlib;
  const uint8_t* out;
  int32_t length;
  std::string expected;
  // The reference is fed in blocks of kBlockSize and then finished with an empty call. The
  // division matters because the stream's output is compared with it byte for byte.
  for (size_t at = 0; at < text.size(); at += CodecCompressStream::kBlockSize) {
    ASSERT_EQ(reference.ProcessBlock(text.data() + at,
                                     static_cast<int32_t>(std::min<size_t>(
                                         CodecCompressStream::kBlockSize, text.size() - at)),
                                     false, &out, &length),
              0);
    expected.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  }
  ASSERT_EQ(reference.ProcessBlock(nullptr, 0, true, &out, &length), 0);
  expected.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  AtEveryFailurePoint([&](long allowed) {
    ByteString source(text.data(), static_cast<int32_t>(text.size()));
    std::string got;
    int code;
    {
      // When compressing, the codec stream is the one read from: it draws the text from the inner
      // stream, and ReadBlock hands out compressed bytes.
      CodecCompressStream stream(new CodecBufferStream(&source), kModeZlib + 1);
      HeapFailsAfter failing(allowed);
      char buffer[3000];
      // A return of 0 ends the loop at the end of the data and after an error alike; ErrorCode
      // tells the two apart and is read while the stream still exists.
      while (int32_t n = stream.ReadBlock(buffer, sizeof buffer))
        got.append(buffer, static_cast<size_t>(n));
      code = stream.ErrorCode;
    }
    if (code == 0) {
      EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
      return true;
    }
    EXPECT_EQ(code, kResultOutOfMemory);
    EXPECT_TRUE(IsPrefix(got, expected));
    return false;
  });
}

}  // namespace
}  // namespace tavrel
