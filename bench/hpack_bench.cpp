// HPACK decoding and encoding of the hpack-test-case stories, beside libnghttp2's inflater and
// deflater doing the same blocks (one table per story on both sides).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_compare.h"
#include "net/http/http2/hpack_block.h"

#ifdef TAVREL_BENCH_HAVE_NGHTTP2
#include <nghttp2/nghttp2.h>
#endif

namespace {

using Story = std::vector<std::string>;  // the wire blocks of one story

// A file that can't be opened gives an empty string, which is how Stories() notices that a story
// is absent.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The "wire" hex strings of a story file.
Story WireBlocks(const std::string& text) {
  Story blocks;
  size_t at = 0;
  while ((at = text.find("\"wire\"", at)) != std::string::npos) {
    // The search for the opening quote starts after the colon, so the quotes around the key itself
    // are passed over.
    size_t open = text.find('"', text.find(':', at) + 1);
    size_t close = text.find('"', open + 1);
    std::string hex = text.substr(open + 1, close - open - 1);
    std::string bytes;
    // Two hex digits make one byte: "8287" becomes 0x82, 0x87. A single digit left at the end is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    blocks.push_back(bytes);
    // Going on from the closing quote keeps the blocks in file order, which matters because a
    // block can refer to table entries added by earlier ones.
    at = close;
  }
  return blocks;
}

// Read once and kept. The names story_00 to story_99 are tried, and absent or empty files are
// skipped, so the list can hold fewer than 100 stories or none.
const std::vector<Story>& Stories() {
  static const std::vector<Story> stories = [] {
    std::vector<Story> all;
    for (int i = 0; i < 100; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/hpack-test-case/nghttp2/story_%02d.json", i);
      std::string text = ReadAll(std::string(TAVREL_BENCH_VECTORS) + name);
      if (!text.empty()) all.push_back(WireBlocks(text));
    }
    return all;
  }();
  return stories;
}

// Without the stories both sides would time nothing and print a meaningless ratio: the run
// stops with an error instead.
bool RefuseWithoutStories(benchmark::State& state) {
  // This call also loads the files if nothing has yet, so the reading is over before the decoders
  // are timed.
  if (!Stories().empty()) return false;
  std::fprintf(stderr,
               "error: no HPACK stories in %s/hpack-test-case/nghttp2: the input folder is "
               "missing\n",
               TAVREL_BENCH_VECTORS);
  state.SkipWithError("HPACK input folder missing");
  // Ends the whole process with a failure status, so the benchmarks after this one don't run
  // either, and callers only ever see false returned.
  std::exit(1);
}

// Counts the compressed blocks, not the decoded fields, so decoding throughput is in wire bytes.
double TotalBytes() {
  double n = 0;
  for (const Story& s : Stories())
    for (const std::string& b : s) n += static_cast<double>(b.size());
  return n;
}

size_t DecodeOurs() {
  size_t fields = 0;
  for (const Story& story : Stories()) {
    // The table lives as long as its story: it carries entries from block to block and must start
    // empty for the next story.
    tavrel::HPACKTable table;
    for (const std::string& block : story) {
      tavrel::StringList out;
      tavrel::TextString error;
      tavrel::HPACKDecodeHeaderBlock(reinterpret_cast<const uint8_t*>(block.data()), 0,
                                     static_cast<int32_t>(block.size()), table, 4096, out, error);
      // The list holds names and values as separate items, so a header field counts as 2 here.
      fields += static_cast<size_t>(out.Count());
    }
  }
  return fields;
}

#ifdef TAVREL_BENCH_HAVE_NGHTTP2
size_t DecodeNghttp2() {
  size_t fields = 0;
  for (const Story& story : Stories()) {
    nghttp2_hd_inflater* inflater = nullptr;
    nghttp2_hd_inflate_new(&inflater);
    for (const std::string& block : story) {
      const uint8_t* in = reinterpret_cast<const uint8_t*>(block.data());
      size_t left = block.size();
      for (;;) {
        nghttp2_nv nv;
        int flags = 0;
        // The last argument, 1, says that the input ends with this block. A call hands out at most
        // one field and returns the number of bytes it consumed, or a negative error, so it is
        // repeated until the block is done.
        ssize_t n = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
        if (n < 0) break;
        in += n;
        left -= static_cast<size_t>(n);
        // Adds 2, for name and value, to match the item count that DecodeOurs sums.
        if (flags & NGHTTP2_HD_INFLATE_EMIT) fields += 2;
        if (flags & NGHTTP2_HD_INFLATE_FINAL) {
          // The inflater has to be told that the header block is over before it can take the next
          // one.
          nghttp2_hd_inflate_end_headers(inflater);
          break;
        }
        // After a field has been emitted, one more call is needed even with no input left, since
        // the FINAL flag may still be to come. With neither input nor a field, nothing more can
        // happen and the loop ends.
        if (left == 0 && !(flags & NGHTTP2_HD_INFLATE_EMIT)) break;
      }
    }
    nghttp2_hd_inflate_del(inflater);
  }
  return fields;
}
#endif

void BM_HPACKDecodeStories(benchmark::State& state) {
  if (RefuseWithoutStories(state)) return;
#ifdef TAVREL_BENCH_HAVE_NGHTTP2
  auto times = tavrel::bench::TimePair(state, DecodeOurs, DecodeNghttp2);
  tavrel::bench::ReportThroughput(state, times, TotalBytes(), "nghttp2");
#else
  // Without libnghttp2 a function returning 0 stands in for the peer, and the result goes to
  // ReportRates instead of ReportThroughput.
  auto times = tavrel::bench::TimePair(state, DecodeOurs, [] { return size_t{0}; });
  tavrel::bench::ReportRates(state, times, TotalBytes(), "nghttp2");
#endif
}
BENCHMARK(BM_HPACKDecodeStories)->Unit(benchmark::kMillisecond);

// Encoding: every story's decoded lists encoded again, one table per story.
const std::vector<std::vector<std::vector<std::pair<std::string, std::string>>>>& Lists() {
  // The nesting is story, block, then name/value pair. Block boundaries are kept so that both
  // encoders produce one header block for each original one.
  static const auto lists = [] {
    std::vector<std::vector<std::vector<std::pair<std::string, std::string>>>> all;
    for (const Story& story : Stories()) {
      tavrel::HPACKTable table;
      all.emplace_back();
      for (const std::string& block : story) {
        tavrel::StringList out;
        tavrel::TextString error;
        tavrel::HPACKDecodeHeaderBlock(reinterpret_cast<const uint8_t*>(block.data()), 0,
                                       static_cast<int32_t>(block.size()), table, 4096, out, error);
        std::vector<std::pair<std::string, std::string>> fields;
        // Items alternate between name and value, so i steps by 2, and a name without a value
        // would be left out. Passing the lengths keeps any NUL bytes inside a field.
        for (int32_t i = 0; i + 1 < out.Count(); i += 2) {
          fields.emplace_back(
              std::string(out.Item(i), static_cast<size_t>(out.ItemLength(i))),
              std::string(out.Item(i + 1), static_cast<size_t>(out.ItemLength(i + 1))));
        }
        all.back().push_back(fields);
      }
    }
    return all;
  }();
  return lists;
}

size_t EncodeOurs() {
  size_t bytes = 0;
  std::vector<tavrel::HeaderFieldRef> refs;
  tavrel::ByteString out;
  for (const auto& story : Lists()) {
    tavrel::HPACKTable table;
    for (const auto& fields : story) {
      // The fields are read where they lie, as nghttp2 reads its name/value array.
      refs.clear();
      for (const auto& f : fields) {
        // Only pointers and lengths are stored. They stay valid because Lists() keeps its strings
        // until the program ends.
        refs.push_back({f.first.data(), static_cast<int32_t>(f.first.size()), f.second.data(),
                        static_cast<int32_t>(f.second.size())});
      }
      // One output kept from block to block, as nghttp2 writes into one buffer.
      out.TruncateKeepCapacity(0);
      tavrel::HPACKEncodeHeaderFields(true, refs.data(), static_cast<int32_t>(refs.size()), table,
                                      "", out);
      // The output was cut to length 0 before the call, so its length now is this block's size
      // alone.
      bytes += static_cast<size_t>(out.Length());
    }
  }
  return bytes;
}

#ifdef TAVREL_BENCH_HAVE_NGHTTP2
size_t EncodeNghttp2() {
  size_t bytes = 0;
  std::vector<uint8_t> buffer(1 << 20);
  std::vector<nghttp2_nv> nva;
  for (const auto& story : Lists()) {
    nghttp2_hd_deflater* deflater = nullptr;
    // 4096 bytes is the upper limit of the deflater's dynamic table. As in EncodeOurs, the
    // compression state is kept for one story and then dropped.
    nghttp2_hd_deflate_new(&deflater, 4096);
    for (const auto& fields : story) {
      nva.clear();
      for (const auto& f : fields) {
        // nghttp2_nv has non-const pointers, hence the casts; the deflater only reads the strings.
        nva.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(f.first.data())),
                       reinterpret_cast<uint8_t*>(const_cast<char*>(f.second.data())),
                       f.first.size(), f.second.size(), NGHTTP2_NV_FLAG_NONE});
      }
      ssize_t n =
          nghttp2_hd_deflate_hd(deflater, buffer.data(), buffer.size(), nva.data(), nva.size());
      // A negative result is an error code and must not be added to the unsigned total.
      if (n > 0) bytes += static_cast<size_t>(n);
    }
    nghttp2_hd_deflate_del(deflater);
  }
  return bytes;
}
#endif

void BM_HPACKEncodeStories(benchmark::State& state) {
  if (RefuseWithoutStories(state)) return;
#ifdef TAVREL_BENCH_HAVE_NGHTTP2
  auto times = tavrel::bench::TimePair(state, EncodeOurs, EncodeNghttp2);
  tavrel::bench::ReportTimes(state, times, "nghttp2");
#else
  auto times = tavrel::bench::TimePair(state, EncodeOurs, [] { return size_t{0}; });
  tavrel::bench::ReportTimes(state, times, "nghttp2");
#endif
}
BENCHMARK(BM_HPACKEncodeStories)->Unit(benchmark::kMillisecond);

}  // namespace
