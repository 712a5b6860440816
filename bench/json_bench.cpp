// JSONDocument building its tree beside RapidJSON building its DOM from the
// same bytes, on documents shaped like real service answers: a Gmail message
// list with headers, a Graph message page with long HTML bodies, a deep
// configuration tree, and a number-heavy tree of commit statistics shaped like
// Go's code.json benchmark. Each benchmark times both sides in the same run and
// reports our throughput / RapidJSON's as the counter "ratio"; the code tree
// also reports the heap each tree holds per value, and is read once more with
// every number taken as a double.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "bench_compare.h"
#include "docs/json/json_block_cache.h"
#include "docs/json/json_document.h"
#include "docs/json/json_number.h"
#include "docs/json/json_parser.h"
#include "platform/heap.h"

// The heap blocks of the process, counted by a malloc of the bench's own in front of the C
// library's while a measurement runs: the bytes allocated and not freed since it began and the
// most of them at any time. Both sides' trees are measured through it, whatever code allocated
// their blocks. Outside a measurement the calls go straight through, so that the other
// benchmarks of the binary time the C library's malloc alone.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<bool> gHeapCounting{false};
std::atomic<long long> gHeapLive{0};
std::atomic<long long> gHeapPeak{0};

void* Counted(void* block) {
  if (block && gHeapCounting.load(std::memory_order_relaxed)) {
    const long long now = gHeapLive.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                                              std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(block));
    long long peak = gHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
  }
  return block;
}

void Uncount(void* block) {
  if (block && gHeapCounting.load(std::memory_order_relaxed))
    gHeapLive.fetch_sub(static_cast<long long>(malloc_usable_size(block)),
                        std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t size) {
  return Counted(__libc_malloc(size));
}
extern "C" void* calloc(size_t n, size_t size) {
  return Counted(__libc_calloc(n, size));
}
extern "C" void* realloc(void* block, size_t size) {
  Uncount(block);
  void* grown = __libc_realloc(block, size);
  if (!grown && block && size) {
    Counted(block);  // refused: the old block stays
    return nullptr;
  }
  return Counted(grown);
}
extern "C" void free(void* block) {
  Uncount(block);
  __libc_free(block);
}
extern "C" void* memalign(size_t alignment, size_t size) {
  return Counted(__libc_memalign(alignment, size));
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  return Counted(__libc_memalign(alignment, size));
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = Counted(block);
  return 0;
}

namespace {

// The heap a piece of work holds when it is done and the most it held on the way, above what
// was live before it.
struct HeapUse {
  long long held = 0;
  long long peak = 0;
};

template <class Work>
HeapUse MeasureHeap(Work&& work) {
  gHeapLive.store(0);
  gHeapPeak.store(0);
  gHeapCounting.store(true);
  HeapUse use;
  work(use, 0LL);
  gHeapCounting.store(false);
  return use;
}

// A small deterministic generator, so every run sees the same documents.
struct Random {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
  std::string Hex(int n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += kHex[Next() % 16];
    return s;
  }
  std::string Words(int n) {
    static const char* const kWords[] = {"meeting", "invoice",   "the",    "project", "update",
                                         "réunion", "quarterly", "please", "review",  "attached"};
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += kWords[Next() % 10];
    }
    return s;
  }
};

// users.messages.list followed by messages.get in metadata format, as one page.
std::string GmailMessageList() {
  Random r;
  std::string s = "{\n  \"messages\": [\n";
  for (int i = 0; i < 2000; ++i) {
    if (i) s += ",\n";
    s += "    {\n      \"id\": \"" + r.Hex(16) + "\",\n      \"threadId\": \"" + r.Hex(16) +
         "\",\n      \"labelIds\": [\"INBOX\", \"UNREAD\", "
         "\"CATEGORY_UPDATES\"],\n"
         "      \"snippet\": \"" +
         r.Words(18) + " \\u0026 more\",\n" +
         "      \"sizeEstimate\": " + std::to_string(r.Next() % 90000) +
         ",\n      \"historyId\": \"" + std::to_string(r.Next()) +
         "\",\n      \"internalDate\": \"1703" + std::to_string(r.Next() % 1000000000) +
         "\",\n      \"payload\": {\"mimeType\": \"multipart/alternative\", "
         "\"headers\": [\n";
    const char* const kHeaders[] = {"From", "To", "Subject", "Date", "Message-ID"};
    for (int h = 0; h < 5; ++h) {
      if (h) s += ",\n";
      s += std::string("        {\"name\": \"") + kHeaders[h] + "\", \"value\": \"" + r.Words(4) +
           " <" + r.Hex(8) + "@example.com>\"}";
    }
    s += "\n      ]}\n    }";
  }
  s += "\n  ],\n  \"nextPageToken\": \"" + r.Hex(20) + "\",\n  \"resultSizeEstimate\": 2000\n}";
  return s;
}

// A Microsoft Graph /me/messages page: compact, with long escaped HTML bodies.
std::string GraphMessagePage() {
  Random r;
  std::string s =
      "{\"@odata.context\":\"https://graph.microsoft.com/v1.0/"
      "$metadata#users('me')/messages\","
      "\"value\":[";
  for (int i = 0; i < 60; ++i) {
    if (i) s += ',';
    std::string body =
        "<html><head><meta http-equiv=\\\"Content-Type\\\" "
        "content=\\\"text/html; "
        "charset=utf-8\\\"></head><body>";
    while (body.size() < 20000) {
      body += "<p style=\\\"margin:0\\\">" + r.Words(12) + "</p>\\r\\n";
    }
    body += "</body></html>";
    s += "{\"@odata.etag\":\"W/\\\"" + r.Hex(24) + "\\\"\",\"id\":\"AAMkAG" + r.Hex(100) +
         "\",\"createdDateTime\":\"2024-01-15T10:00:00Z\",\"subject\":\"" + r.Words(6) +
         "\",\"bodyPreview\":\"" + r.Words(30) + "\",\"importance\":\"normal\",\"isRead\":false," +
         "\"hasAttachments\":true,\"body\":{\"contentType\":\"html\","
         "\"content\":\"" +
         body + "\"},\"from\":{\"emailAddress\":{\"name\":\"" + r.Words(2) + "\",\"address\":\"" +
         r.Hex(8) + "@contoso.com\"}},\"toRecipients\":[{\"emailAddress\":{\"name\":\"" +
         r.Words(2) + "\",\"address\":\"" + r.Hex(8) +
         "@contoso.com\"}}],\"flag\":{\"flagStatus\":" + "\"notFlagged\"}}";
  }
  s += "],\"@odata.nextLink\":\"https://graph.microsoft.com/v1.0/me/"
       "messages?$skip=60\"}";
  return s;
}

// Settings nested 40 levels deep, each level with a few scalar members and two
// sub-trees near the top so that the whole holds some thousands of nodes.
void AppendConfig(std::string& s, Random& r, int depth, int fanOut) {
  s += "{\"name\":\"" + r.Words(2) +
       "\",\"enabled\":true,\"timeout\":" + std::to_string(r.Next() % 1000) + ",\"ratio\":0." +
       std::to_string(r.Next() % 1000) + ",\"tags\":[\"a\",\"b\",null]";
  if (depth > 0) {
    for (int i = 0; i < fanOut; ++i) {
      s += ",\"child" + std::to_string(i) + "\":";
      AppendConfig(s, r, depth - 1, depth > 30 ? 2 : 1);
    }
  }
  s += '}';
}

std::string DeepConfigTree() {
  Random r;
  std::string s;
  AppendConfig(s, r, 40, 2);
  return s;
}

// Go's code.json: a tree of source paths, each with its kids, a fractional
// weight, a touch count and three commit times in seconds; some 19,000 nodes
// and 150,000 values, most of them numbers.
void AppendCodeNode(std::string& s, Random& r, int depth) {
  s += "{\"name\":\"" + r.Hex(3 + static_cast<int>(r.Next() % 8)) + "\",\"kids\":[";
  const int kids = depth == 0   ? 0
                   : depth >= 4 ? 5 + static_cast<int>(r.Next() % 4)
                                : static_cast<int>(r.Next() % 9);
  for (int i = 0; i < kids; ++i) {
    if (i) s += ',';
    AppendCodeNode(s, r, depth - 1);
  }
  const uint64_t minT = 1236000000ull + r.Next() % 100000000;
  const uint64_t maxT = minT + r.Next() % 50000000;
  s += "],\"cl_weight\":" + std::to_string(r.Next() % 1000) + "." + std::to_string(r.Next()) +
       std::to_string(r.Next() % 1000) + ",\"touches\":" + std::to_string(r.Next() % 500) +
       ",\"min_t\":" + std::to_string(minT) + ",\"max_t\":" + std::to_string(maxT) +
       ",\"mean_t\":" + std::to_string(minT + (maxT - minT) / 3) + "}";
}

std::string CodeTree() {
  Random r;
  std::string s = "{\"tree\":";
  AppendCodeNode(s, r, 6);
  s += ",\"username\":\"rsc\"}";
  return s;
}

// Counters ours_MBps, rapidjson_MBps and "ratio" = our throughput /
// RapidJSON's.
template <class Ours, class Peer>
void Compare(benchmark::State& state, const std::string& text, Ours&& ours, Peer&& peer) {
  const tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state, [&] { return ours(text); }, [&] { return peer(text); });
  tavrel::bench::ReportThroughput(state, times, static_cast<double>(text.size()), "rapidjson");
}

int32_t ParseOurs(const std::string& text) {
  tavrel::JSONDocument doc;
  doc.BuildDOM = true;
  doc.StringProcessingOptions = 3;
  doc.CodePage = 65001;
  if (doc.Parse(text.data(), static_cast<int32_t>(text.size())) != 0) return -1;
  return doc.Root() ? doc.Root()->ChildCount() : -1;
}

// The mail components read every answer through one parser object they keep:
// reset, tree on, escapes decoded, the body as its input text, then Parse.
int32_t ParseThroughParser(const std::string& text) {
  static tavrel::JSONParser parser;
  static const bool ready = parser.ResetToDefaults() == 0;
  (void)ready;
  parser.Reset();
  parser.Document().BuildDOM = true;
  parser.Document().StringProcessingOptions = 3;
  parser.InputText.Assign(text.data(), static_cast<int32_t>(text.size()));
  if (parser.Parse() != 0) return -1;
  return parser.Document().Root() ? parser.Document().Root()->ChildCount() : -1;
}

size_t ParseRapidJSON(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError()) return 0;
  return doc.IsObject() ? doc.MemberCount() : 1;
}

size_t CountValues(const rapidjson::Value& v) {
  size_t n = 1;
  if (v.IsObject()) {
    for (const auto& member : v.GetObject()) n += CountValues(member.value);
  } else if (v.IsArray()) {
    for (const auto& item : v.GetArray()) n += CountValues(item);
  }
  return n;
}

double SumNumbers(const rapidjson::Value& v) {
  if (v.IsNumber()) return v.GetDouble();
  double sum = 0;
  if (v.IsObject()) {
    for (const auto& member : v.GetObject()) sum += SumNumbers(member.value);
  } else if (v.IsArray()) {
    for (const auto& item : v.GetArray()) sum += SumNumbers(item);
  }
  return sum;
}

// Parse, then read every number of the tree as a double.
double ReadNumbersOurs(const std::string& text) {
  tavrel::JSONDocument doc;
  doc.BuildDOM = true;
  doc.StringProcessingOptions = 3;
  doc.CodePage = 65001;
  if (doc.Parse(text.data(), static_cast<int32_t>(text.size())) != 0) return -1;
  double sum = 0;
  for (const tavrel::JSONNode* node = doc.Root(); node; node = NextInSubtree(node, doc.Root()))
    if (node->type == tavrel::kJSONNumber)
      sum += tavrel::JSONNumberValue(node->value.CStr(), node->value.Length());
  return sum;
}

template <unsigned kFlags>
double ReadNumbersRapidJSON(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<kFlags>(text.data(), text.size());
  if (doc.HasParseError()) return -1;
  return SumNumbers(doc);
}

void BM_GmailMessageList(benchmark::State& state) {
  static const std::string text = GmailMessageList();
  Compare(state, text, ParseOurs, ParseRapidJSON);
}
BENCHMARK(BM_GmailMessageList)->Unit(benchmark::kMillisecond);

void BM_GraphMessagePage(benchmark::State& state) {
  static const std::string text = GraphMessagePage();
  Compare(state, text, ParseOurs, ParseRapidJSON);
}
BENCHMARK(BM_GraphMessagePage)->Unit(benchmark::kMillisecond);

void BM_DeepConfigTree(benchmark::State& state) {
  static const std::string text = DeepConfigTree();
  Compare(state, text, ParseOurs, ParseRapidJSON);
}
BENCHMARK(BM_DeepConfigTree)->Unit(benchmark::kMillisecond);

// Besides the parse, the heap of each side's tree, counted by the malloc above: every block
// the document holds once the parse is done (ours: node slabs, text blocks, the kept input
// and whatever else the document keeps; RapidJSON's: its pool chunks), and the most the heap
// held during the parse; peak_ratio = our peak / RapidJSON's.
void BM_CodeTree(benchmark::State& state) {
  static const std::string text = CodeTree();
  Compare(state, text, ParseOurs, ParseRapidJSON);
  size_t values = 0;
  // The blocks other documents gave back wait in a process-wide cache; taken from there they
  // would pass the counting malloc by. The cache is emptied first, so every block of the tree
  // comes from the heap and is counted.
  auto measureOurs = [&]() {
    while (tavrel::json_blocks::IdleBlocks() > 0)
      plat::HeapFreeAligned(tavrel::json_blocks::Acquire());
    return MeasureHeap([&](HeapUse& use, long long before) {
      tavrel::JSONDocument doc;
      doc.BuildDOM = true;
      doc.StringProcessingOptions = 3;
      doc.CodePage = 65001;
      doc.Parse(text.data(), static_cast<int32_t>(text.size()));
      use.held = gHeapLive.load() - before;
      use.peak = gHeapPeak.load() - before;
      state.counters["ours_tree_KiB"] =
          benchmark::Counter(static_cast<double>(doc.TreeHeldBytes()) / 1024.0);
      values = 0;
      for (const tavrel::JSONNode* node = doc.Root(); node; node = NextInSubtree(node, doc.Root()))
        ++values;
    });
  };
  // Ours includes the copy of the input the document keeps (for raw subtree reads, and as
  // the tokenizer's buffer), which RapidJSON's tree has no counterpart of; ours_tree_KiB is
  // the tree alone (node slabs and text blocks).
  const HeapUse ours = measureOurs();
  size_t peerValues = 0;
  const HeapUse peer = MeasureHeap([&](HeapUse& use, long long before) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    use.held = gHeapLive.load() - before;
    use.peak = gHeapPeak.load() - before;
    peerValues = CountValues(doc);
  });
  state.counters["values"] = benchmark::Counter(static_cast<double>(values));
  state.counters["ours_bytes_per_value"] =
      benchmark::Counter(static_cast<double>(ours.held) / static_cast<double>(values));
  state.counters["rapidjson_bytes_per_value"] =
      benchmark::Counter(static_cast<double>(peer.held) / static_cast<double>(peerValues));
  state.counters["ours_peak_KiB"] = benchmark::Counter(static_cast<double>(ours.peak) / 1024.0);
  state.counters["rapidjson_peak_KiB"] =
      benchmark::Counter(static_cast<double>(peer.peak) / 1024.0);
  state.counters["text_KiB"] = benchmark::Counter(static_cast<double>(text.size()) / 1024.0);
  state.counters["peak_ratio"] =
      benchmark::Counter(static_cast<double>(ours.peak) / static_cast<double>(peer.peak));
}
BENCHMARK(BM_CodeTree)->Unit(benchmark::kMillisecond);

// RapidJSON converts numbers as it parses; by default with a fast conversion
// that may miss the nearest double by a unit, with kParseFullPrecisionFlag
// exactly, as ours always does.
void BM_CodeTreeReadNumbers(benchmark::State& state) {
  static const std::string text = CodeTree();
  Compare(state, text, ReadNumbersOurs, ReadNumbersRapidJSON<rapidjson::kParseDefaultFlags>);
}
BENCHMARK(BM_CodeTreeReadNumbers)->Unit(benchmark::kMillisecond);

void BM_CodeTreeReadNumbersFullPrecision(benchmark::State& state) {
  static const std::string text = CodeTree();
  Compare(state, text, ReadNumbersOurs, ReadNumbersRapidJSON<rapidjson::kParseFullPrecisionFlag>);
}
BENCHMARK(BM_CodeTreeReadNumbersFullPrecision)->Unit(benchmark::kMillisecond);

void BM_GmailMessageListThroughParser(benchmark::State& state) {
  static const std::string text = GmailMessageList();
  Compare(state, text, ParseThroughParser, ParseRapidJSON);
}
BENCHMARK(BM_GmailMessageListThroughParser)->Unit(benchmark::kMillisecond);

void BM_GraphMessagePageThroughParser(benchmark::State& state) {
  static const std::string text = GraphMessagePage();
  Compare(state, text, ParseThroughParser, ParseRapidJSON);
}
BENCHMARK(BM_GraphMessagePageThroughParser)->Unit(benchmark::kMillisecond);

}  // namespace
