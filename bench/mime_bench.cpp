// The MIME codec beside GMime 3 on a message of three parts with a large base64 attachment:
// decoding from a file and writing each part's decoded content to a file, and composing the
// same message into a file. TAVREL_MIME_BENCH_MB sets the attachment size (default 150 MB,
// which makes a message of about 200 MB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_compare.h"
#include "docs/mime/mime_codec.h"

#if defined(TAVREL_BENCH_HAVE_GMIME)
#include <fcntl.h>
#include <gmime/gmime.h>
#endif

namespace tavrel {
namespace {

// Compares composing and decoding a three-part message, file to file, between the MIME codec and
// GMime. BenchInputs() writes the three source files once and the compose functions read them on
// each call. Both decoders read ours.eml, the message that ComposeOurs writes, so they parse
// identical bytes. Each function returns whether it succeeded, and both benchmarks report
// throughput by the size of the large attachment.
struct Inputs {
  std::string dir;
  std::string text, attachment, small;
  int64_t attachmentBytes = 0;
};

// Runs its setup on the first call and keeps the object for the life of the process. Later calls
// just return the reference, without touching the files.
const Inputs& BenchInputs() {
  static Inputs* inputs = [] {
    auto* in = new Inputs;
    const char* mb = std::getenv("TAVREL_MIME_BENCH_MB");
    // The shift turns MiB into bytes: 150 << 20 = 157286400. Text that is not a number reads as 0
    // and gives an empty attachment.
    in->attachmentBytes = (mb ? std::atoll(mb) : 150) << 20;
    in->dir = (std::filesystem::temp_directory_path() / "tavrel-mime-bench").string();
    std::filesystem::create_directories(in->dir);
    in->text = in->dir + "/body.txt";
    in->attachment = in->dir + "/attachment.bin";
    in->small = in->dir + "/small.bin";
    std::FILE* f = std::fopen(in->text.c_str(), "wb");
    for (int i = 0; i < 200; ++i)
      std::fputs("A line of the message text, long enough to matter.\r\n", f);
    std::fclose(f);
    f = std::fopen(in->attachment.c_str(), "wb");
    std::string block(1 << 20, '\0');
    // Keeps bits 13 to 20 of the product: i = 1 gives 0x9E3779B1 >> 13 = 0x4F1BB, stored as byte
    // 0xBB.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    // Writes whole 1 MiB blocks. The size is a multiple of 1 << 20, so the file length comes out
    // exactly as attachmentBytes, the figure used for the throughput.
    for (int64_t done = 0; done < in->attachmentBytes; done += static_cast<int64_t>(block.size()))
      std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    f = std::fopen(in->small.c_str(), "wb");
    std::fwrite(block.data(), 1, 4096, f);
    std::fclose(f);
    return in;
  }();
  return *inputs;
}

// Ours: compose the three files into a message file.
bool ComposeOurs(const Inputs& in, const std::string& out) {
  MIMECodec codec;
  codec.Boundary.AssignCStr("bench-boundary");
  // The count comes first, because the calls below address the parts by index 0 to 2.
  codec.SetPartCount(3);
  codec.SetPartFile(0, in.text.c_str());
  codec.SetPartFile(1, in.attachment.c_str());
  codec.SetPartFile(2, in.small.c_str());
  codec.IncludeHeaders = 1;
  // Message holds a path in both directions: here the file to write, in DecodeOurs the file to
  // read. The number given to DoAction picks the direction, 3 to compose and 1 to decode.
  codec.Message.AssignCStr(out.c_str());
  return codec.DoAction(3) == 0;
}

// Ours: decode the message file and write every part's decoded content to a file.
bool DecodeOurs(const std::string& message, const std::string& dir) {
  MIMECodec codec;
  codec.TempFilePath.AssignCStr(dir.c_str());
  codec.Message.AssignCStr(message.c_str());
  if (codec.DoAction(1) != 0) return false;
  bool ok = true;
  for (int32_t i = 0; i < codec.PartCount(); ++i) {
    // The path is fetched before ok is looked at, so each part is still asked for after an earlier
    // one has failed. A null or empty path counts as a failure.
    const char* path = codec.GetPartDecodedFile(i);
    ok = ok && path && *path;
  }
  return ok;
}

#if defined(TAVREL_BENCH_HAVE_GMIME)
void InitGMime() {
  static const bool once = [] {
    g_mime_init();
    return true;
  }();
  (void)once;
}

// Returns a reference the caller must drop. The file is wrapped as raw content, and the encoding
// passed in is applied later, when the message is written.
GMimeObject* GMimeFilePart(const std::string& path, const char* type, const char* subtype,
                           GMimeContentEncoding encoding) {
  GMimePart* part = g_mime_part_new_with_type(type, subtype);
  GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
  GMimeDataWrapper* content =
      g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, content);
  g_mime_part_set_content_encoding(part, encoding);
  // Just the last component of the path goes into the message, so the temp directory does not show
  // up in it.
  g_mime_part_set_filename(part, std::filesystem::path(path).filename().c_str());
  g_object_unref(content);
  g_object_unref(stream);
  return GMIME_OBJECT(part);
}

bool ComposeGMime(const Inputs& in, const std::string& out) {
  InitGMime();
  GMimeMessage* message = g_mime_message_new(TRUE);
  GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
  // The same three files in the same order as in ComposeOurs. The text goes out as
  // quoted-printable and the two binary files as base64.
  GMimeObject* parts[] = {
      GMimeFilePart(in.text, "text", "plain", GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE),
      GMimeFilePart(in.attachment, "application", "octet-stream", GMIME_CONTENT_ENCODING_BASE64),
      GMimeFilePart(in.small, "application", "octet-stream", GMIME_CONTENT_ENCODING_BASE64)};
  for (GMimeObject* part : parts) {
    g_mime_multipart_add(mixed, part);
    g_object_unref(part);
  }
  g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
  g_object_unref(mixed);
  GMimeStream* stream =
      g_mime_stream_fs_open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
  // A null stream makes this false before GMime is called, and the cleanup below is then skipped
  // for the stream alone.
  const bool ok =
      stream && g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream) > 0;
  if (stream) {
    g_mime_stream_flush(stream);
    g_object_unref(stream);
  }
  g_object_unref(message);
  return ok;
}

bool DecodeGMime(const std::string& path, const std::string& dir) {
  InitGMime();
  GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
  if (!stream) return false;
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  bool ok = message != nullptr;
  // The body is borrowed from the message, as are the parts taken from it below, so none of them
  // is unreferenced here.
  GMimeObject* body = message ? g_mime_message_get_mime_part(message) : nullptr;
  if (body && GMIME_IS_MULTIPART(body)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(body);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      // Nested multiparts and embedded messages have no content of their own to write, so they are
      // passed over without counting as a failure.
      if (!GMIME_IS_PART(part)) continue;
      const std::string out = dir + "/gmime-part-" + std::to_string(i);
      GMimeStream* target =
          g_mime_stream_fs_open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
      GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
      // Writing the wrapper decodes the content on the way out. An empty part returns 0 and still
      // passes, since just a negative result is an error. After one failure the && chain stops
      // further writes.
      ok = ok && target && content && g_mime_data_wrapper_write_to_stream(content, target) >= 0;
      if (target) {
        g_mime_stream_flush(target);
        g_object_unref(target);
      }
      // Each output is deleted at once, inside the timed work, so decoded copies do not pile up
      // across iterations.
      std::filesystem::remove(out);
    }
  } else {
    ok = false;
  }
  if (message) g_object_unref(message);
  g_object_unref(parser);
  g_object_unref(stream);
  return ok;
}
#endif

void BM_MIMEComposeFile(benchmark::State& state) {
  const Inputs& in = BenchInputs();
  const std::string ours = in.dir + "/ours.eml";
  const std::string peer = in.dir + "/gmime.eml";
#if defined(TAVREL_BENCH_HAVE_GMIME)
  const bench::PairTimes times = bench::TimePair(
      state, [&] { return ComposeOurs(in, ours); }, [&] { return ComposeGMime(in, peer); });
#else
  const bench::PairTimes times = bench::TimePair(
      state, [&] { return ComposeOurs(in, ours); }, [] { return false; });
#endif
  // Counts the large attachment alone; the text and the 4096-byte part are left out of the rate.
  bench::ReportThroughput(state, times, static_cast<double>(in.attachmentBytes), "gmime");
}
BENCHMARK(BM_MIMEComposeFile)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_MIMEDecodeFile(benchmark::State& state) {
  const Inputs& in = BenchInputs();
  const std::string message = in.dir + "/ours.eml";
  // The compose benchmark normally leaves this file behind. When decoding is run by itself the
  // message is made here, before timing starts.
  if (!std::filesystem::exists(message)) ComposeOurs(in, message);
#if defined(TAVREL_BENCH_HAVE_GMIME)
  const bench::PairTimes times = bench::TimePair(
      state, [&] { return DecodeOurs(message, in.dir); },
      [&] { return DecodeGMime(message, in.dir); });
#else
  const bench::PairTimes times = bench::TimePair(
      state, [&] { return DecodeOurs(message, in.dir); }, [] { return false; });
#endif
  bench::ReportThroughput(state, times, static_cast<double>(in.attachmentBytes), "gmime");
}
BENCHMARK(BM_MIMEDecodeFile)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrel
