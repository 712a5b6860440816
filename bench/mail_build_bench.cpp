// The raw message of the HTML mailer (the import, the body assembly in memory and the header
// block, as BuildRawMessage and GetMessageHeaders run them) beside GMime 3 building the same tree
// into a memory stream, and beside Python's email package (as_bytes, timed by itself in the same
// run): a message of about 20 MB with HTML, three 2 MB images and two 6 MB attachments.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "docs/smtp/portable/html_body.h"

#if defined(TAVREL_BENCH_HAVE_GMIME)
#include <fcntl.h>
#include <gmime/gmime.h>
#endif

namespace tavrel {
namespace {

// Builds one mail message repeatedly from fixed inputs and compares the time with two peers.
// Inputs() makes the HTML, images and attachments once, on disk and partly in memory, and all
// builders draw on that one object. BuildOurs and BuildGMime run in this process as a TimePair,
// while the Python peer is a child process that gets file paths and prints its own best time. A
// builder reports the message length, with 0 standing for failure, and the benchmark turns a 0
// from BuildOurs into a skip.
struct MailInputs {
  std::string dir;
  std::string htmlFile;
  std::string html;
  std::vector<std::string> images;       // file names
  std::vector<std::string> attachments;  // file names
  std::vector<std::string> attachmentBytes;
  double bytes = 0;
};

// A xorshift generator: the same size and seed give the same bytes in each run, so the inputs do
// not vary between runs.
std::string Pseudo(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  // A state of zero would stay zero and fill the string with zero bytes. The seeds in use, 1 to 3
  // and 10 to 11, all give a nonzero start; seed 1 starts at 2654435762.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Filled on the first call and kept for the life of the process, so the returned reference stays
// valid. The files remain in the temp directory and are overwritten by the next run.
const MailInputs& Inputs() {
  static MailInputs* inputs = [] {
    auto* in = new MailInputs;
    in->dir = (std::filesystem::temp_directory_path() / "tavrel-mail-bench").string();
    std::filesystem::create_directories(in->dir);
    in->html = "<html><head><title>Bench</title></head><body>";
    for (int i = 0; i < 3; ++i) {
      const std::string image = in->dir + "/image" + std::to_string(i) + ".png";
      // Each image is 2 << 20 = 2097152 bytes and has its own seed, so no two hold the same
      // content.
      WriteFile(image, Pseudo(2u << 20, static_cast<uint32_t>(i + 1)));
      in->images.push_back(image);
      in->html += "<p>Paragraph " + std::to_string(i) + " with &amp; entities and <b>bold</b>.</p>";
      // The path in src is the one way the images reach BuildOurs, which does not use the images
      // list; that list serves the two peers.
      in->html += "<img src=\"" + image + "\" alt=\"image " + std::to_string(i) + "\">";
    }
    for (int i = 0; i < 200; ++i)
      in->html += "<p>A line of the HTML body, long enough to matter.</p>";
    in->html += "</body></html>";
    in->htmlFile = in->dir + "/body.html";
    WriteFile(in->htmlFile, in->html);
    for (int i = 0; i < 2; ++i) {
      const std::string file = in->dir + "/attachment" + std::to_string(i) + ".bin";
      // The bytes are kept in memory as well as written out: BuildOurs and BuildGMime take them
      // from here, the Python script gets the file names.
      in->attachmentBytes.push_back(Pseudo(6u << 20, static_cast<uint32_t>(i + 10)));
      WriteFile(file, in->attachmentBytes.back());
      in->attachments.push_back(file);
    }
    // The payload before any transfer encoding: 6291456 for the images plus 12582912 for the
    // attachments, 18874368 in all, plus the HTML.
    in->bytes = 3.0 * (2u << 20) + 2.0 * (6u << 20) + static_cast<double>(in->html.size());
    return in;
  }();
  return *inputs;
}

// Ours: what BuildRawMessage and GetMessageHeaders do; the message's length.
size_t BuildOurs(const MailInputs& in) {
  // All objects are local, so each call builds the message from nothing and carries no state over
  // from the last one.
  HTMLImport html;
  MessageHeaders headers;
  MessageContent content;
  MessageComposition composition;
  MIMECodec alternative;
  MIMECodec related;
  composition.ResetComposition(0);
  int32_t mode = 0;
  ByteString temp;
  TextString error;
  headers.SetCharset("utf-8");
  headers.Recipients.ParseAddresses("to@example.org", 0);
  headers.From.AssignCStr("sender@example.org");
  headers.Subject.AssignCStr("Bench");
  if (html.ImportHTML(in.html.c_str(), 0) != 0) return 0;
  for (size_t i = 0; i < in.attachmentBytes.size(); ++i) {
    composition.AddAttachment("");
    const std::string name = "attachment" + std::to_string(i) + ".bin";
    // The index addresses the entry that AddAttachment has just appended, so the two calls must
    // stay paired and in loop order.
    composition.SetAttachmentData(static_cast<int32_t>(i), in.attachmentBytes[i].data(),
                                  static_cast<int32_t>(in.attachmentBytes[i].size()), name.c_str());
  }
  HTMLBodyParts parts{html, composition, headers, content, alternative, related, mode, 0, 0, error};
  if (BuildHTMLBody(parts, temp, true) != 0) return 0;
  // The headers object is also handed to BuildHTMLBody through parts, so the header block is put
  // together after the body is done.
  if (headers.BuildMessageHeaders(false) != 0) return 0;
  return static_cast<size_t>(headers.HeaderBlock().Length() + content.MessageText.Length());
}

#if defined(TAVREL_BENCH_HAVE_GMIME)
// Returns a reference that the caller must drop after adding the part to its parent.
GMimeObject* TextPart(const char* subtype, const std::string& text) {
  GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
  g_mime_text_part_set_text(part, text.c_str());
  g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
  return GMIME_OBJECT(part);
}

// Takes over the caller's reference to the stream and returns a new one to the part. The wrapper
// holds the stream and the part holds the wrapper, so both local references can go.
GMimeObject* BinaryPart(GMimeStream* stream, const char* type, const char* subtype) {
  GMimePart* part = g_mime_part_new_with_type(type, subtype);
  GMimeDataWrapper* content =
      g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, content);
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  g_object_unref(content);
  g_object_unref(stream);
  return GMIME_OBJECT(part);
}

size_t BuildGMime(const MailInputs& in) {
  static const bool once = [] {
    g_mime_init();
    return true;
  }();
  (void)once;
  GMimeMessage* message = g_mime_message_new(TRUE);
  g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, nullptr, "sender@example.org");
  g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, nullptr, "to@example.org");
  g_mime_message_set_subject(message, "Bench", "utf-8");
  GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
  // The order matters: in multipart/alternative the later part is the preferred one, so HTML
  // follows plain text. Adding takes a reference of its own, hence the unref in the loop.
  for (GMimeObject* part :
       {TextPart("plain", "The plain text of the bench message.\n"), TextPart("html", in.html)}) {
    g_mime_multipart_add(alternative, part);
    g_object_unref(part);
  }
  // The tree is built from the inside out: alternative goes into related with the images, and
  // related goes into mixed with the attachments.
  GMimeMultipart* related = g_mime_multipart_new_with_subtype("related");
  g_mime_multipart_add(related, GMIME_OBJECT(alternative));
  g_object_unref(alternative);
  for (size_t i = 0; i < in.images.size(); ++i) {
    // The image files are opened on each call, so reading them counts towards GMime's time.
    GMimeObject* part = BinaryPart(
        g_mime_stream_fs_open(in.images[i].c_str(), O_RDONLY, 0, nullptr), "image", "png");
    g_mime_part_set_content_id(GMIME_PART(part), ("img" + std::to_string(i)).c_str());
    g_mime_object_set_disposition(part, "inline");
    g_mime_multipart_add(related, part);
    g_object_unref(part);
  }
  GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
  g_mime_multipart_add(mixed, GMIME_OBJECT(related));
  g_object_unref(related);
  for (size_t i = 0; i < in.attachmentBytes.size(); ++i) {
    const std::string& bytes = in.attachmentBytes[i];
    GMimeObject* part = BinaryPart(g_mime_stream_mem_new_with_buffer(
                                       reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                   "application", "octet-stream");
    g_mime_part_set_filename(GMIME_PART(part), ("attachment" + std::to_string(i) + ".bin").c_str());
    g_mime_multipart_add(mixed, part);
    g_object_unref(part);
  }
  g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
  g_object_unref(mixed);
  GMimeStream* stream = g_mime_stream_mem_new();
  // Returns the number of bytes written, or -1 on error. The stream's content is dropped, as just
  // the length is needed.
  const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream);
  g_object_unref(stream);
  g_object_unref(message);
  return written > 0 ? static_cast<size_t>(written) : 0;
}
#endif

void BM_MailRawMessage(benchmark::State& state) {
  const MailInputs& in = Inputs();
  size_t length = 0;
#if defined(TAVREL_BENCH_HAVE_GMIME)
  const bench::PairTimes times = bench::TimePair(
      state, [&] { return length = BuildOurs(in); }, [&] { return BuildGMime(in); });
#else
  const bench::PairTimes times = bench::TimePair(
      state, [&] { return length = BuildOurs(in); }, [] { return false; });
#endif
  // length holds the result of the latest BuildOurs call, so a 0 here means that build failed at
  // one of its checks.
  if (!length) state.SkipWithError("the message was not built");
  // The rate is based on the payload, not on the longer encoded message; message_MB gives that
  // length in units of 1000000 bytes.
  bench::ReportThroughput(state, times, in.bytes, "gmime");
  state.counters["message_MB"] = benchmark::Counter(static_cast<double>(length) / 1e6);
}
BENCHMARK(BM_MailRawMessage)->Iterations(5)->Unit(benchmark::kMillisecond);

// Python's email package times its own builds (the fastest of five) in the same run; ours are
// timed here as often.
void BM_MailRawMessagePython(benchmark::State& state) {
  const MailInputs& in = Inputs();
  // The arguments are the number of builds, the HTML file, the images, then "--" and the
  // attachments; the separator tells the two lists apart.
  std::string command = std::string("/usr/bin/python3 ") + TAVREL_BENCH_SOURCE_DIR +
                        "/bench/mail_build_peer.py 5 " + in.htmlFile;
  for (const std::string& image : in.images) command += " " + image;
  command += " --";
  for (const std::string& file : in.attachments) command += " " + file;
  double best = 0;
  bench::PairTimes times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BuildOurs(in));
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Zero means nothing has been timed yet. Times of 0.050, 0.047 and 0.052 leave best at 0.050,
    // 0.047 and 0.047.
    best = best == 0 || spent < best ? spent : best;
  }
  double python = 0;
  long length = 0;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    // The script has to print two values, seconds and a length. Anything else sets python back to
    // 0, which the check below reports as a skip.
    if (std::fscanf(pipe, "%lf %ld", &python, &length) != 2) python = 0;
    pclose(pipe);
  }
  if (python <= 0) state.SkipWithError("python3 email did not run");
  // Fastest against fastest, as the peer reports it.
  times.ours = best;
  times.peer = python;
  state.counters["ours_ns"] = benchmark::Counter(best * 1e9);
  state.counters["python_ns"] = benchmark::Counter(python * 1e9);
  state.counters["ratio"] = benchmark::Counter(bench::SpeedRatio(times));
}
// The five iterations match the 5 passed to the script, so both sides take the minimum of equally
// many builds.
BENCHMARK(BM_MailRawMessagePython)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrel
