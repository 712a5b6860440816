// CRC-32 and gzip beside zlib in the same run. CRC-32 of 256 MB against zlib's crc32(); gzip
// compression and decompression of a 100 MB text corpus through DeflateWriter (with our gzip
// framing) and the Decompressor against zlib's deflate and inflate with gzip framing, both sides
// writing into an output buffer of the same kind. Each reports our throughput / zlib's as the
// counter "ratio" (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "core/compression/crc32.h"
#include "core/compression/decompressor.h"
#include "core/compression/deflate_writer.h"
#include "core/compression/gzip_header.h"
#include "core/stream.h"

namespace {

// Counters ours_MBps, zlib_MBps and "ratio" = our throughput / zlib's.
template <class Ours, class Peer>
void Compare(benchmark::State& state, int64_t bytes, Ours&& ours, Peer&& peer) {
  const tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, peer);
  tavrel::bench::ReportThroughput(state, times, static_cast<double>(bytes), "zlib");
}

const std::vector<uint8_t>& RandomBlock() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(256u << 20);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (uint8_t& b : d) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      b = static_cast<uint8_t>(state);
    }
    return d;
  }();
  return data;
}

// 100 MB of mail-like text: compressible, but not trivially.
const std::string& Corpus() {
  static const std::string text = [] {
    static const char* words[] = {"Subject:", "From:",  "Received", "message", "the",
                                  "account",  "token",  "inbox",    "draft",   "label",
                                  "gmail",    "office", "send",     "quota",   "oauth"};
    std::string t;
    t.reserve(100u << 20);
    uint32_t state = 1;
    while (t.size() < (100u << 20)) {
      state = state * 1103515245u + 12345u;
      t += words[(state >> 16) % 15];
      t += (state & 0x300) ? ' ' : '\n';
      if ((state & 0x3C00) == 0) t += std::to_string(state);
    }
    return t;
  }();
  return text;
}

void BM_Crc32(benchmark::State& state) {
  const std::vector<uint8_t>& data = RandomBlock();
  Compare(
      state, static_cast<int64_t>(data.size()),
      [&] {
        tavrel::CRC32Object crc;
        crc.Update(data.data(), 0, static_cast<int64_t>(data.size()));
        return crc.Value;
      },
      [&] {
        uLong crc = 0;
        for (size_t at = 0; at < data.size(); at += 1u << 30)
          crc = crc32(crc, data.data() + at,
                      static_cast<uInt>(std::min<size_t>(1u << 30, data.size() - at)));
        return crc;
      });
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->Iterations(3);

// Room for the whole gzip stream of text: both sides write into a buffer of this size, made
// before their work starts.
size_t GzipBound(const std::string& text) {
  return compressBound(static_cast<uLong>(text.size())) + 64;
}

void BM_GzipCompress(benchmark::State& state) {
  const std::string& text = Corpus();
  const size_t bound = GzipBound(text);
  Compare(
      state, static_cast<int64_t>(text.size()),
      [&] {
        tavrel::ByteString out;
        out.SetLength(static_cast<int32_t>(bound));
        out.SetLength(0);
        tavrel::MemoryStream sink(&out);
        tavrel::WriteGzipHeader(nullptr, nullptr, 0, out);
        sink.SeekEnd(0);
        tavrel::DeflateWriter writer(&sink, 6);
        writer.OpenWrite();
        for (size_t at = 0; at < text.size(); at += 65536)
          writer.Write(text.data() + at,
                       static_cast<uint32_t>(std::min<size_t>(65536, text.size() - at)));
        writer.Finish();
        uint32_t crc = writer.Deflate().Crc.Value;
        writer.Close();
        tavrel::WriteGzipTrailer(crc, static_cast<uint32_t>(text.size()), out);
        return out.Length();
      },
      [&] {
        // zlib with its own gzip framing (window bits 31), the same level and memory.
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        std::string out(bound, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        size_t n = z.total_out;
        deflateEnd(&z);
        return n;
      });
}
BENCHMARK(BM_GzipCompress)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GzipDecompress(benchmark::State& state) {
  const std::string& text = Corpus();
  static const std::string gz = [&] {
    std::string out(GzipBound(text), '\0');
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }();
  // Both sides leave the whole text in an output buffer of its size.
  std::string output(text.size(), '\0');
  Compare(
      state, static_cast<int64_t>(text.size()),
      [&] {
        tavrel::Decompressor engine;
        engine.Mode = tavrel::kModeGzip;
        int64_t total = 0;
        for (size_t at = 0; at < gz.size(); at += 65536) {
          const uint8_t* out;
          int32_t length = 0;
          engine.DecompressBlock(gz.data() + at,
                                 static_cast<int32_t>(std::min<size_t>(65536, gz.size() - at)),
                                 &out, &length);
          if (length > 0 && static_cast<size_t>(total + length) <= output.size())
            std::memcpy(output.data() + total, out, static_cast<size_t>(length));
          total += length;
        }
        return total;
      },
      [&] {
        z_stream z{};
        inflateInit2(&z, 31);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
        z.avail_in = static_cast<uInt>(gz.size());
        z.next_out = reinterpret_cast<Bytef*>(output.data());
        z.avail_out = static_cast<uInt>(output.size());
        inflate(&z, Z_FINISH);
        const int64_t total = static_cast<int64_t>(z.total_out);
        inflateEnd(&z);
        return total;
      });
}
BENCHMARK(BM_GzipDecompress)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
