// The XML engine beside libxml2 on a generated Amazon-SES-style answer (50 MB) and a text-heavy
// UTF-8 document (20 MB): events only and the tree (BuildDOM against xmlReadMemory). Each
// benchmark times both sides in the same run; "ratio" is our throughput / libxml2's.
//
// The event rows do the same decoding on both sides: SAX2 hands its handlers text with the
// references replaced, where the engine without a tree reports text as written, so our
// handler replaces them (the predefined entities and character references); SAX2's handlers,
// given decoded text, do nothing. Attribute values come decoded from both.
#ifdef TAVREL_BENCH_HAVE_LIBXML2

#include <libxml/parser.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench_compare.h"
#include "core/codec/utf_convert.h"
#include "docs/xml/xml_parser.h"

namespace {

uint32_t g_seed = 12345;
uint32_t Next() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

const std::string& SESAnswer() {
  static const std::string text = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListIdentitiesResponse "
        "xmlns=\"http://ses.amazonaws.com/doc/2010-12-01/\">\n  <ListIdentitiesResult>\n"
        "    <Identities>\n";
    while (s.size() < 50u * 1000 * 1000) {
      s += "      <member>user";
      s += std::to_string(Next());
      s += "@example";
      s += std::to_string(Next() % 1000);
      s += ".com</member>\n      <VerificationAttributes><entry><key>k";
      s += std::to_string(Next() % 100);
      s += "</key><value><VerificationStatus>Success</VerificationStatus>"
           "<VerificationToken>QGaZ/4bDa2e9IqMTvDTCyoFnwPKl7Q2dZyjKu8dF3Bk=</VerificationToken>"
           "</value></entry></VerificationAttributes>\n";
    }
    s += "    </Identities>\n  </ListIdentitiesResult>\n  <ResponseMetadata>\n"
         "    <RequestId>d8eb8250-be9b-11e6-b7f7-d570946af758</RequestId>\n"
         "  </ResponseMetadata>\n</ListIdentitiesResponse>\n";
    return s;
  }();
  return text;
}

const std::string& TextDocument() {
  static const std::string text = [] {
    static const char* kWords[] = {
        "the ",         "message ",  "caf\xC3\xA9 ",          "na\xC3\xAFve ", "and ",
        "\xE2\x82\xAC", "delivery ", "r\xC3\xA9sum\xC3\xA9 ", "&amp; ",        "report "};
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n";
    while (s.size() < 20u * 1000 * 1000) {
      s += "<p class=\"body\">";
      const int words = 200 + static_cast<int>(Next() % 400);
      for (int i = 0; i < words; ++i) {
        s += kWords[Next() % 10];
        if (i % 16 == 15) s += '\n';
      }
      s += "</p>\n";
    }
    s += "</doc>\n";
    return s;
  }();
  return text;
}

// Appends the text with its references replaced (as SAX2 gives text and attribute values).
void AppendDecoded(const char* text, int32_t length, std::string& out) {
  const char* end = text + length;
  while (text < end) {
    const char* amp = static_cast<const char*>(std::memchr(text, '&', end - text));
    if (!amp) {
      out.append(text, end);
      return;
    }
    out.append(text, amp);
    const char* semi = static_cast<const char*>(std::memchr(amp, ';', end - amp));
    if (!semi) {
      out.append(amp, end);
      return;
    }
    const std::string_view name(amp + 1, static_cast<size_t>(semi - amp - 1));
    if (name == "amp") {
      out += '&';
    } else if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const unsigned long cp =
          std::strtoul(std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      char bytes[8];
      out.append(bytes, static_cast<size_t>(tavrel::EncodeUTF8(static_cast<uint32_t>(cp), bytes)));
    } else {
      out.append(amp, semi + 1);
    }
    text = semi + 1;
  }
}

// The handlers of the event rows: text decoded into a buffer that is reused, as SAX2 decodes
// it before its handlers run (attribute values come decoded from both sides).
class DecodingEvents : public tavrel::XMLNullEvents {
 public:
  int Characters(const char* text, int32_t length) override {
    // Text without a reference is taken where it lies, as SAX2 passes it from its buffer.
    if (!std::memchr(text, '&', static_cast<size_t>(length))) return 0;
    decoded.clear();
    AppendDecoded(text, length, decoded);
    return 0;
  }
  std::string decoded;
};

int OursEvents(const std::string& text) {
  static tavrel::XMLParser parser;
  static DecodingEvents events;
  parser.Reset();
  parser.ResetEngine(true);
  tavrel::XMLEngine& e = parser.Engine();
  e.Events = &events;
  int r = e.ParseBuffer(text.data(), static_cast<int32_t>(text.size()));
  return r ? r : e.CheckEndState(false);
}

int OursTree(const std::string& text) {
  static tavrel::XMLParser parser;
  parser.Reset();
  parser.ResetEngine(true);
  tavrel::XMLEngine& e = parser.Engine();
  e.BuildDOM = true;
  int r = e.ParseBuffer(text.data(), static_cast<int32_t>(text.size()));
  return r ? r : e.CheckEndState(true);
}

int LibxmlSAX(const std::string& text) {
  xmlSAXHandler handler = {};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int,
                              const xmlChar**, int, int, const xmlChar**) {};
  handler.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  handler.characters = [](void*, const xmlChar*, int) {};
  return xmlSAXUserParseMemory(&handler, nullptr, text.data(), static_cast<int>(text.size()));
}

int LibxmlTree(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
  const int ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

template <class Ours, class Peer>
void Compare(benchmark::State& state, const std::string& text, Ours ours, Peer peer) {
  const tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state, [&] { return ours(text); }, [&] { return peer(text); });
  tavrel::bench::ReportThroughput(state, times, static_cast<double>(text.size()), "libxml2");
}

void BM_XMLEventsSESAnswer(benchmark::State& state) {
  Compare(state, SESAnswer(), OursEvents, LibxmlSAX);
}
BENCHMARK(BM_XMLEventsSESAnswer)->Unit(benchmark::kMillisecond);

void BM_XMLEventsText(benchmark::State& state) {
  Compare(state, TextDocument(), OursEvents, LibxmlSAX);
}
BENCHMARK(BM_XMLEventsText)->Unit(benchmark::kMillisecond);

void BM_XMLTreeSESAnswer(benchmark::State& state) {
  Compare(state, SESAnswer(), OursTree, LibxmlTree);
}
BENCHMARK(BM_XMLTreeSESAnswer)->Unit(benchmark::kMillisecond);

void BM_XMLTreeText(benchmark::State& state) {
  Compare(state, TextDocument(), OursTree, LibxmlTree);
}
BENCHMARK(BM_XMLTreeText)->Unit(benchmark::kMillisecond);

}  // namespace

#endif  // TAVREL_BENCH_HAVE_LIBXML2
