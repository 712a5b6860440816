/*
 * Drives ResponseParser with complete, cut and damaged responses and checks what reaches its
 * listener. Parse feeds the bytes in chosen pieces, with Recorder collecting events and body, and
 * returns an Outcome; RunEverySplit repeats this with many cuts and demands equal outcomes, so the
 * parser may not depend on how bytes arrive. A response can end by its own framing or by OnClose,
 * and errors can surface at either point, so the tests look at both results. Compress, Chunked and
 * WithLength build the input bytes.
 */
#include "net/http/portable/response_parser.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Records the events of one response as text, so that every way of splitting the bytes can be
// compared with reading them whole.
class Recorder : public ResponseListener {
 public:
  int OnStatus(const char* version, int32_t code, const char* reason) override {
    events += "S:" + std::string(version) + " " + std::to_string(code) + " " + reason + "|";
    return 0;
  }
  int OnInterim(int32_t code) override {
    events += "I:" + std::to_string(code) + "|";
    return 0;
  }
  // A folded line arrives as a call of its own with an empty name, recorded as "H:=b".
  int OnHeader(const char* name, int32_t nameLength, const char* value,
               int32_t valueLength) override {
    events += "H:" + std::string(name, nameLength) + "=" + std::string(value, valueLength) + "|";
    return 0;
  }
  int OnHeadEnd() override {
    events += "E|";
    return 0;
  }
  // Pieces are joined without a mark, because the number and size of body calls may change with
  // the way the input is cut. Only the joined bytes have to agree.
  int OnBody(const uint8_t* data, int32_t length) override {
    body.append(reinterpret_cast<const char*>(data), length);
    return failBody;
  }
  std::string events;
  std::string body;
  // Zero lets the parser go on; another value is returned from OnBody as the listener's failure
  // code.
  int failBody = 0;
};

struct Outcome {
  std::string events;
  std::string body;
  int feedResult = 0;
  int closeResult = 0;
  std::string error;
  bool complete = false;
  int32_t consumed = 0;
  // After a failed feed the consumed count is left out, as it may depend on where the input was
  // cut. After success it must match, since it marks where the next response starts.
  bool operator==(const Outcome& o) const {
    return events == o.events && body == o.body && feedResult == o.feedResult &&
           closeResult == o.closeResult && error == o.error && complete == o.complete &&
           (feedResult != 0 || consumed == o.consumed);
  }
};

// GoogleTest finds this function by argument type and calls it when a comparison fails. The body
// is shown as a size because it may be long or binary.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{events " << o.events << ", body " << o.body.size() << " bytes, feed " << o.feedResult
      << ", close " << o.closeResult << ", error '" << o.error << "', complete " << o.complete
      << ", consumed " << o.consumed << "}";
}

struct Options {
  // Stands for the answer to a HEAD request, which has no body whatever its headers say.
  bool head = false;
  // Covers content codings; transfer codings are undone either way.
  bool decode = true;
  bool close = true;  // the server closes after the bytes
};

// The cuts are offsets into bytes in rising order. Cuts 3 and 7 in 10 bytes give feeds of 3, 4 and
// 3 bytes.
Outcome Parse(const std::string& bytes, const std::vector<size_t>& cuts, const Options& options) {
  Recorder recorder;
  ResponseParser parser(recorder);
  parser.Begin(options.head, options.decode);
  Outcome out;
  size_t start = 0;
  std::vector<size_t> ends = cuts;
  // The end of the input is the last cut, so an empty list means one single feed.
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    // Skips a cut that lies behind the current position, where the length would be negative. A cut
    // equal to it gives an empty feed, which the parser has to accept.
    if (end < start) continue;
    int32_t consumed = 0;
    int result = parser.Feed(bytes.data() + start, static_cast<int32_t>(end - start), &consumed);
    // Consumed is counted per feed, so the sum gives the offset in the whole input.
    out.consumed += consumed;
    start = end;
    if (result) {
      out.feedResult = result;
      break;
    }
    // Later pieces would belong to the next response. Stopping here keeps the sum comparable with
    // one whole feed, where the parser itself has to stop.
    if (parser.Complete()) break;
  }
  // The close is reported also after a complete response, which must not turn it into a failure.
  if (!out.feedResult && options.close) out.closeResult = parser.OnClose();
  // Read after OnClose, because the close can complete the body or bring an error of its own.
  out.events = recorder.events;
  out.body = recorder.body;
  out.error = parser.ErrorText();
  out.complete = parser.Complete();
  return out;
}

// Reads the response whole, byte by byte, cut at every CR and every LF, and in every two
// pieces; all must give the same outcome.
Outcome RunEverySplit(const std::string& bytes, const Options& options = {}) {
  Outcome whole = Parse(bytes, {}, options);
  std::vector<size_t> every;
  for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
  EXPECT_EQ(Parse(bytes, every, options), whole) << "byte by byte: " << bytes;
  // Cutting before each CR and cutting just after it are separate runs. The second leaves every CR
  // as the last byte of a feed, so the parser has to remember it until the LF comes.
  std::vector<size_t> atCR;
  std::vector<size_t> afterCR;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      atCR.push_back(i);
      afterCR.push_back(i + 1);
    }
  }
  EXPECT_EQ(Parse(bytes, atCR, options), whole) << "before each CR: " << bytes;
  EXPECT_EQ(Parse(bytes, afterCR, options), whole) << "between CR and LF: " << bytes;
  // Trying every two-piece split costs time in the square of the length, so longer inputs skip it.
  if (bytes.size() < 400) {
    for (size_t i = 1; i < bytes.size(); ++i)
      EXPECT_EQ(Parse(bytes, {i}, options), whole) << "split at " << i << ": " << bytes;
  }
  return whole;
}

// The window bits select the wrapper in zlib: 31 writes gzip, 15 the zlib format and -15 raw
// deflate data.
std::string Compress(const std::string& data, int windowBits) {
  // Zeroed allocator fields make zlib use its default functions.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The buffer must hold the whole result, because deflate is called once and returns Z_STREAM_END
  // only if everything fits.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the unused rest of the buffer away.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The head, then the data in chunks of step bytes and the last chunk.
std::string Chunked(const std::string& head, const std::string& data, size_t step) {
  std::string out = head;
  // The step must be above zero or the loop would not advance. With 20 bytes and a step of 7 the
  // chunks hold 7, 7 and 6 bytes; empty data gives the last chunk alone.
  for (size_t i = 0; i < data.size(); i += step) {
    const std::string piece = data.substr(i, step);
    char size[16];
    // Chunk sizes are hexadecimal, so a piece of 26 bytes is announced as 1a.
    snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// The head must end with a line end but without the empty line, which is added here after the
// length.
std::string WithLength(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ResponseParser, LengthChunkedAndCloseDelimitedBodies) {
  // A chunk is measured by its size and not by line ends: the 3-byte chunk holds CR, LF and X.
  // Chunk extensions and trailers cause no events. An interim response reports its code alone, and
  // its header is dropped. Input that does not start like a response is handed over whole as body,
  // with no events at all.
  const struct {
    const char* name;
    std::string bytes;
    const char* events;
    const char* body;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX: a\r\n\r\nhello",
       "S:HTTP/1.1 200 OK|H:Content-Length=5|H:X=a|E|", "hello"},
      {"chunked with extension",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "1a;name=v\r\nabcdefghijklmnopqrstuvwxyz\r\n3\r\n\r\nX\r\n0\r\n\r\n",
       "S:HTTP/1.1 200 OK|H:Transfer-Encoding=chunked|E|", "abcdefghijklmnopqrstuvwxyz\r\nX"},
      {"chunked trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, Chunked\r\n\r\n"
       "2\r\nab\r\n0\r\nT: 1\r\nU: 2\r\n\r\n",
       "S:HTTP/1.1 200 OK|H:Transfer-Encoding=identity, Chunked|E|", "ab"},
      {"close delimited", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nto the end\r\n",
       "S:HTTP/1.0 200 OK|H:Server=x|E|", "to the end\r\n"},
      {"transfer coding not ending in chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n5\r\nab",
       "S:HTTP/1.1 200 OK|H:Transfer-Encoding=identity|E|", "5\r\nab"},
      {"identity after chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, identity\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "S:HTTP/1.1 200 OK|H:Transfer-Encoding=chunked, identity|E|", "hello"},
      {"interim then final",
       "HTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 200 OK\r\n"
       "Content-Length: 2\r\n\r\nok",
       "I:100|S:HTTP/1.1 200 OK|H:Content-Length=2|E|", "ok"},
      {"folded header", "HTTP/1.1 200 OK\r\nX: a\r\n\tb\r\nContent-Length: 0\r\n\r\n",
       "S:HTTP/1.1 200 OK|H:X=a|H:=b|H:Content-Length=0|E|", ""},
      {"no head at all", "hello\r\nworld", "", "hello\r\nworld"},
      {"lf only lines", "HTTP/1.1 200 OK\nContent-Length: 1\n\nz",
       "S:HTTP/1.1 200 OK|H:Content-Length=1|E|", "z"},
      {"identical length list",
       "HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc",
       "S:HTTP/1.1 200 OK|H:Content-Length=3, 3|H:Content-Length=3|E|", "abc"},
  };
  for (const auto& c : cases) {
    // The default options close the connection afterwards; the cases without a length or chunks
    // need that to become complete.
    Outcome o = RunEverySplit(c.bytes);
    EXPECT_EQ(o.events, c.events) << c.name;
    EXPECT_EQ(o.body, c.body) << c.name;
    EXPECT_EQ(o.feedResult, 0) << c.name << ": " << o.error;
    EXPECT_EQ(o.closeResult, 0) << c.name << ": " << o.error;
    EXPECT_TRUE(o.complete) << c.name;
  }
}

TEST(ResponseParser, EndsAtTheHeadForHeadRequestsAnd204And304) {
  // A second response follows in the same bytes, so reading too far would show in the consumed
  // count.
  const std::string rest = "HTTP/1.1 200 OK\r\n\r\n";
  for (const char* status : {"204 No Content", "304 Not Modified", "200 OK"}) {
    std::string bytes = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 10\r\n\r\n";
    Options options;
    // 204 and 304 end at the head by their status alone, while 200 does so only as the answer to
    // HEAD. The announced 10 bytes must not be awaited in any of the three.
    options.head = std::string(status) == "200 OK";
    // Without a close, completion has to come from the head itself.
    options.close = false;
    Outcome o = RunEverySplit(bytes + rest, options);
    EXPECT_TRUE(o.complete) << status;
    EXPECT_EQ(o.body, "") << status;
    // The next response's bytes are left for it.
    EXPECT_EQ(o.consumed, static_cast<int32_t>(bytes.size())) << status;
  }
}

TEST(ResponseParser, StopsAtTheEndOfAKeptAliveResponse) {
  const std::string first =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n";
  const std::string second = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb";
  Options options;
  options.close = false;
  // The final empty line after the zero chunk belongs to the first response, so consumed has to
  // cover it and nothing beyond.
  Outcome o = RunEverySplit(first + second, options);
  EXPECT_EQ(o.body, "a");
  EXPECT_EQ(o.consumed, static_cast<int32_t>(first.size()));
  // The bytes after a body of known length are left alone, even if they do not look like a
  // response.
  o = RunEverySplit(WithLength("HTTP/1.1 200 OK\r\n", "xy") + "junk", options);
  EXPECT_EQ(o.body, "xy");
  EXPECT_TRUE(o.complete);
}

TEST(ResponseParser, RefusesBrokenFramingWithCodeAndText) {
  const struct {
    const char* name;
    // Inputs with a NUL byte pass their full length to the constructor, as a C string would end at
    // the NUL. In the first of them 17 + 12 + 19 + 2 makes 50, so a change to the text needs a new
    // count.
    std::string bytes;
    // In this table cut chunked data and bad chunk syntax give 164, other data cut by the close
    // gives 165, and a head that cannot be accepted gives 151. The size 80000000 is 2 to the power
    // of 31, one more than the largest accepted value.
    int code;
    const char* text;
  } cases[] = {
      {"length cut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 165,
       "Connection was closed before all data was received. Http response data is incomplete."},
      {"head cut", "HTTP/1.1 200 OK\r\nContent-Len", 165,
       "Connection was closed before all data was received. Http response data is incomplete."},
      {"chunk cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 164,
       "Connection was closed before all chunked data was received. Chunked data is incomplete."},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 164,
       "Illegal or missing hexadecimal sequence in chunked-encoding."},
      {"empty chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", 164,
       "Illegal or missing hexadecimal sequence in chunked-encoding."},
      {"chunk data too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n",
       164, "Malformed encoding found in chunked-encoding."},
      {"chunk size beyond 31 bits",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\n", 164,
       "The chunk size in chunked-encoding is larger than 31 bits."},
      {"length and chunked",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 151,
       "The response carries both Transfer-Encoding and Content-Length."},
      {"differing lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
       151, "The response carries differing Content-Length values."},
      {"differing length list", "HTTP/1.1 200 OK\r\nContent-Length: 3, 4\r\n\r\n", 151,
       "The response carries differing Content-Length values."},
      {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\n", 151,
       "The response carries an invalid Content-Length value."},
      {"hex length", "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n", 151,
       "The response carries an invalid Content-Length value."},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 151,
       "The response carries an invalid Content-Length value."},
      {"blank before colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n", 151,
       "A header name of the response holds a blank."},
      {"folded length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n 2\r\n\r\n", 151,
       "A folded line continues a framing header of the response."},
      {"NUL in a value",
       std::string("HTTP/1.1 200 OK\r\nX-Nul: a\0b\r\nContent-Length: 0\r\n\r\n", 50), 151,
       "A header field of the response holds a NUL byte."},
      {"NUL in a name",
       std::string("HTTP/1.1 200 OK\r\nX-N\0ul: ab\r\nContent-Length: 0\r\n\r\n", 50), 151,
       "A header field of the response holds a NUL byte."},
      {"NUL in a Location",
       std::string("HTTP/1.1 302 Found\r\nLocation: /a\0.evil\r\nContent-Length: 0\r\n\r\n", 61),
       151, "A header field of the response holds a NUL byte."},
      {"unknown transfer coding",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: br, chunked\r\n\r\n0\r\n\r\n", 151,
       "The response uses a transfer coding that is not supported."},
      {"coding after chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n", 151,
       "The response uses a transfer coding that is not supported."},
      {"two transfer codings",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, deflate, chunked\r\n\r\n0\r\n\r\n", 151,
       "The response uses a transfer coding that is not supported."},
      {"transfer and content coding",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
       "0\r\n\r\n",
       151, "The response uses a transfer coding that is not supported."},
  };
  for (const auto& c : cases) {
    Outcome o = RunEverySplit(c.bytes);
    // Broken syntax is found while feeding, but a cut response looks merely unfinished until the
    // close, so the code may come from either call.
    EXPECT_EQ(o.feedResult ? o.feedResult : o.closeResult, c.code) << c.name;
    EXPECT_EQ(o.error, c.text) << c.name;
    EXPECT_FALSE(o.complete) << c.name;
  }
}

TEST(ResponseParser, LimitsOfTheHead) {
  // This line has 3 + 16384 = 16387 characters before its end, which is over the limit; the one
  // below has 16383 and passes.
  std::string longLine = "HTTP/1.1 200 OK\r\nX: " + std::string(16384, 'a') + "\r\n\r\n";
  Outcome o = Parse(longLine, {}, {});
  EXPECT_EQ(o.feedResult, 151);
  EXPECT_EQ(o.error, "A line of the response is longer than the maximum.");
  // Just inside the limit.
  std::string fits = "HTTP/1.1 200 OK\r\nX: " + std::string(16384 - 4, 'a') +
                     "\r\n"
                     "Content-Length: 0\r\n\r\n";
  EXPECT_TRUE(Parse(fits, {}, {}).complete);
  // Each filler line has 1010 bytes, well inside the line limit, so it is the total size of the
  // head that is refused.
  std::string big = "HTTP/1.1 200 OK\r\n";
  while (big.size() < 256 * 1024) big += "X-Fill: " + std::string(1000, 'b') + "\r\n";
  o = Parse(big + "\r\n", {}, {});
  EXPECT_EQ(o.feedResult, 151);
  EXPECT_EQ(o.error, "The response head is longer than the maximum.");
  std::string interim;
  // Seventeen interim responses are one more than the parser accepts.
  for (int i = 0; i < 17; ++i) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  o = Parse(interim + "HTTP/1.1 200 OK\r\n\r\n", {}, {});
  EXPECT_EQ(o.feedResult, 151);
  EXPECT_EQ(o.error, "Too many interim responses were received.");
  // One interim response is 25 bytes long, so this removes the last one and leaves the 16 that are
  // allowed.
  interim.resize(interim.size() - 25);
  EXPECT_TRUE(Parse(interim + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}, {}).complete);
  // A chunk-size line is held to the line limit too.
  std::string ext =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(20000, 'e') + "\r\n";
  EXPECT_EQ(Parse(ext, {}, {}).feedResult, 151);
  // So are trailer lines.
  std::string trailer =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: " + std::string(20000, 't') +
      "\r\n\r\n";
  EXPECT_EQ(Parse(trailer, {}, {}).feedResult, 151);
}

TEST(ResponseParser, NothingReceivedIsCompleteWithoutStatus) {
  Recorder recorder;
  ResponseParser parser(recorder);
  parser.Begin(false, true);
  // A close before the first byte is not an error by itself; Started tells the caller that no
  // response came.
  EXPECT_EQ(parser.OnClose(), 0);
  EXPECT_TRUE(parser.Complete());
  EXPECT_FALSE(parser.Started());
  EXPECT_TRUE(parser.StatusLine().IsEmpty());
}

TEST(ResponseParser, DecodesGzipAndBothDeflateForms) {
  std::string text;
  // About 48 KB of text, more than the 32 KB window of deflate, so the decoder has to carry on
  // past one full window.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  // Both deflate rows send the same header value, once with the zlib wrapper and once raw, so the
  // decoder has to tell them apart by the data.
  const struct {
    const char* coding;
    int windowBits;
  } forms[] = {{"gzip", 31}, {"x-gzip", 31}, {"deflate", 15}, {"deflate", -15}};
  for (const auto& f : forms) {
    std::string body = Compress(text, f.windowBits);
    std::string bytes =
        WithLength(std::string("HTTP/1.1 200 OK\r\nContent-Encoding: ") + f.coding + "\r\n", body);
    Outcome o = Parse(bytes, {}, {});
    EXPECT_EQ(o.body, text) << f.coding << f.windowBits;
    EXPECT_TRUE(o.complete) << o.error;
    std::vector<size_t> every;
    for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
    // Feeding single bytes also cuts the compressed header and trailer at each position.
    EXPECT_EQ(Parse(bytes, every, {}), o) << f.coding << f.windowBits;
    // Without decoding the bytes come as they are.
    Options raw;
    raw.decode = false;
    EXPECT_EQ(Parse(bytes, {}, raw).body, body);
  }
  // Two gzip members make one body; chunked framing around gzip.
  std::string two = Compress("first ", 31) + Compress("second", 31);
  // With 7 bytes per chunk the 10-byte gzip header is spread over two chunks.
  std::string chunked = Chunked(
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: "
      "chunked\r\n\r\n",
      two, 7);
  Outcome o = RunEverySplit(chunked);
  EXPECT_EQ(o.body, "first second");
  EXPECT_TRUE(o.complete) << o.error;
}

TEST(ResponseParser, ABareCRInAFieldReadsAsABlank) {
  // A CR ends a line only together with an LF, so the parser must see the next byte before it
  // decides. Each lone CR becomes one blank: two in a row give two blanks in the cookie value.
  Outcome o = RunEverySplit(
      "HTTP/1.1 200 OK\r\nX-CR: a\rb\r\nSet-Cookie: p=a\r\rb\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(o.complete) << o.error;
  EXPECT_EQ(o.events, "S:HTTP/1.1 200 OK|H:X-CR=a b|H:Set-Cookie=p=a  b|H:Content-Length=0|E|");
}

TEST(ResponseParser, TransferCodingsBeforeChunkedAreUndone) {
  const std::string text = "transfer-coded body, line after line\n";
  const std::string gz = Compress(text, 31);
  // Chunked is the outer layer and comes off first; the joined chunk data is then unpacked as
  // gzip.
  const std::string chunked =
      Chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", gz, 9);
  Outcome o = RunEverySplit(chunked);
  EXPECT_EQ(o.body, text);
  EXPECT_TRUE(o.complete) << o.error;
  // A transfer coding is the connection's business: undone also when content is not decoded.
  Options raw;
  raw.decode = false;
  EXPECT_EQ(Parse(chunked, {}, raw).body, text);
  // Content-coded content inside a transfer coding: the content coding stays for the caller.
  const std::string content = Compress(text, 31);
  // Two layers without chunked: deflate is the outer one and is removed, and the gzip content
  // inside comes out unchanged. The body ends at the close.
  const std::string both =
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
      "Transfer-Encoding: deflate\r\n\r\n" +
      Compress(content, 15);
  o = Parse(both, {}, raw);
  EXPECT_EQ(o.body, content);
  EXPECT_TRUE(o.complete) << o.error;
  // Without chunked the body runs to the close, decoded.
  o = RunEverySplit("HTTP/1.1 200 OK\r\nTransfer-Encoding: x-gzip\r\n\r\n" + gz);
  EXPECT_EQ(o.body, text);
  EXPECT_TRUE(o.complete) << o.error;
}

TEST(ResponseParser, RefusesDamagedCompressedBodies) {
  std::string text(3000, 'q');
  std::string gz = Compress(text, 31);
  std::string badCrc = gz;
  // A gzip member ends with 4 bytes of CRC and 4 bytes of length, so the eighth byte from the end
  // is the first of the CRC.
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badSize = gz;
  // The last byte belongs to the stored length of the unpacked data.
  badSize[badSize.size() - 1] ^= 1;
  // Three bytes of the trailer are missing: the data itself is all there, but it cannot be
  // checked.
  std::string cut = gz.substr(0, gz.size() - 3);
  std::string zlib = Compress(text, 15);
  std::string badAdler = zlib;
  // The zlib format ends with an Adler-32 checksum, and this changes its last byte.
  badAdler[badAdler.size() - 1] ^= 1;
  // The second byte of the gzip mark should be 8b.
  std::string notGzip = "\x1f\x8c" + gz.substr(2);
  // Whatever follows a member is read as the header of another one, so these two bytes fail as a
  // bad header and not as bad data.
  std::string garbage = gz + "xx";
  const struct {
    const char* name;
    const char* coding;
    std::string body;
    int code;
    const char* text;
  } cases[] = {
      {"crc", "gzip", badCrc, 151, "Could not decompress content."},
      {"isize", "gzip", badSize, 151, "Could not decompress content."},
      {"cut member", "gzip", cut, 151, "Could not decompress content."},
      {"magic", "gzip", notGzip, 102, "The GZIP header is invalid."},
      {"bytes after member", "gzip", garbage, 102, "The GZIP header is invalid."},
      {"adler", "deflate", badAdler, 151, "Could not decompress content."},
      {"not deflate", "deflate", std::string("\xff\xff\xff\xff", 4), 151,
       "Could not decompress content."},
  };
  for (const auto& c : cases) {
    std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Encoding: ") + c.coding + "\r\n";
    // The length is taken from the damaged body, so the framing is correct and the failure comes
    // from decoding alone.
    Outcome o = Parse(WithLength(head, c.body), {}, {});
    EXPECT_EQ(o.feedResult ? o.feedResult : o.closeResult, c.code) << c.name;
    EXPECT_EQ(o.error, c.text) << c.name;
    EXPECT_FALSE(o.complete) << c.name;
    // Close-delimited: the check comes at the close.
    o = Parse(head + "\r\n" + c.body, {}, {});
    EXPECT_EQ(o.feedResult ? o.feedResult : o.closeResult, c.code) << c.name << " at close";
  }
  // An empty body with a content coding is no failure.
  Outcome o =
      Parse("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", {}, {});
  // No compressed byte arrived, so there is no gzip header to miss.
  EXPECT_TRUE(o.complete);
}

TEST(ResponseParser, ListenerFailureStopsTheResponse) {
  Recorder recorder;
  // The value just has to be nonzero and easy to recognise in the results below.
  recorder.failBody = 302;
  ResponseParser parser(recorder);
  parser.Begin(false, true);
  std::string bytes = WithLength("HTTP/1.1 200 OK\r\n", "abc");
  int32_t consumed = 0;
  // The listener's own code comes back unchanged from Feed.
  EXPECT_EQ(parser.Feed(bytes.data(), static_cast<int32_t>(bytes.size()), &consumed), 302);
  EXPECT_TRUE(parser.Failed());
  EXPECT_EQ(parser.ErrorCode(), 302);
  // The failure sticks: the close repeats the first code and does not turn the response into a
  // complete one.
  EXPECT_EQ(parser.OnClose(), 302);
}

TEST(ResponseParser, ReadsServerCloseAndCounters) {
  Recorder recorder;
  // One parser serves all four cases, so Begin has to clear what the previous response left, such
  // as its close flag and counters.
  ResponseParser parser(recorder);
  const struct {
    const char* head;
    // HTTP/1.1 stays open unless Connection lists close, which wins over Keep-Alive in the same
    // list. HTTP/1.0 closes unless it asks for keep-alive.
    bool closes;
  } cases[] = {{"HTTP/1.1 200 OK\r\n", false},
               {"HTTP/1.1 200 OK\r\nConnection: Keep-Alive, close\r\n", true},
               {"HTTP/1.0 200 OK\r\n", true},
               {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n", false}};
  for (const auto& c : cases) {
    parser.Begin(false, true);
    std::string bytes = WithLength(c.head, "12345");
    // The consumed pointer is optional and may be null.
    ASSERT_EQ(parser.Feed(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr), 0);
    EXPECT_TRUE(parser.Complete());
    EXPECT_EQ(parser.ServerCloses(), c.closes) << c.head;
    // Counts body bytes and not the head. Received and Decoded are equal here because no coding is
    // in use.
    EXPECT_EQ(parser.Received(), 5);
    EXPECT_EQ(parser.Decoded(), 5);
    EXPECT_EQ(parser.ContentLength(), 5);
    EXPECT_EQ(parser.framing(), ResponseParser::kLength);
  }
}

}  // namespace
}  // namespace tavrel
