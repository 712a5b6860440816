// The crypto provider's cost over the raw cipher engines: AES-128-GCM and ChaCha20-Poly1305 records
// of 16 KB and 1 KB sealed through CryptoProvider (one selection per key, StartAEAD and one final
// EncryptAEAD per record, as a record layer uses it) against the engine contexts driven directly
// ("ratio" of BM_ProviderOverRawEngine: the provider's throughput / the raw engine's, at least 0.9
// is the goal), and the provider beside OpenSSL's EVP (BM_ProviderBesideOpenSSL).
#include <benchmark/benchmark.h>

#include <vector>

#include "aead_records.h"
#include "bench_compare.h"
#include "core/text/byte_string.h"
#include "crypto/crypto_provider.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// Records sealed per timed call. The key setup on each side happens once per call, so a record
// carries 1/64 of it.
constexpr int kRecords = 64;

struct Case {
  bool chacha;
  int recordBytes;
};
// Indexed by state.range(0). The DenseRange(0, 3) registrations below must change along with the
// number of entries.
const Case kCases[] = {{false, 16384}, {false, 1024}, {true, 16384}, {true, 1024}};

using tavrel::bench::RecordInputs;

int KeyBytes(const Case& c) {
  return c.chacha ? 32 : 16;
}

// Builds a new provider on each call, so its construction and the cipher selection are part of the
// measured time.
uint8_t ThroughProvider(const Case& c) {
  const RecordInputs& in = tavrel::bench::Records();
  tavrel::CryptoProvider provider;
  tavrel::ByteString out;
  provider.SelectCipher(c.chacha ? 17 : 15, in.key, KeyBytes(c), in.iv, 12, 0, 0, 0, 0, "");
  tavrel::CipherEngine* engine = provider.Cipher();
  for (int r = 0; r < kRecords; ++r) {
    // Each record is started anew with the same nonce and 13 bytes of AAD, so all 64 do the same
    // work.
    provider.StartAEAD(in.iv, 12, 16, in.aad, 13, 0);
    out.SetLength(0);
    engine->EncryptAEAD(in.data.data(), 0, c.recordBytes, out, 1);
  }
  // Returning a byte of the output makes the result depend on the sealing.
  return out.Bytes()[0];
}

uint8_t RawEngine(const Case& c) {
  const RecordInputs& in = tavrel::bench::Records();
  tavrel::ByteString out, tag;
  // Keyed once outside the loop, to match the provider's single selection per key.
  const tavrel::GCMContext keyed = tavrel::bench::KeyedGCM(in, 16);
  for (int r = 0; r < kRecords; ++r) {
    out.SetLength(0);
    if (c.chacha)
      tavrel::bench::SealChaChaPoly(in, c.recordBytes, out, tag);
    else
      tavrel::bench::SealGCM(in, keyed, c.recordBytes, out, tag);
    // The tag is copied behind the ciphertext, so the raw side also pays for putting together a
    // whole sealed record.
    out.Append(tag.Bytes(), tag.Length());
  }
  return out.Bytes()[0];
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
uint8_t OpenSSL(const Case& c) {
  const RecordInputs& in = tavrel::bench::Records();
  // Neither cipher pads, so the ciphertext is as long as the plaintext; the 32 bytes are spare
  // room.
  std::vector<uint8_t> out(static_cast<size_t>(c.recordBytes) + 32);
  uint8_t tag[16];
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const EVP_CIPHER* cipher = c.chacha ? EVP_chacha20_poly1305() : EVP_aes_128_gcm();
  // Sets the cipher and key only. The init inside the loop passes just the nonce and keeps both,
  // so the key is not expanded again for each record.
  EVP_EncryptInit_ex(ctx, cipher, nullptr, in.key, nullptr);
  for (int r = 0; r < kRecords; ++r) {
    int len = 0;
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, in.iv);
    // A null output pointer marks the input as AAD, which must go in before the plaintext.
    EVP_EncryptUpdate(ctx, nullptr, &len, in.aad, 13);
    EVP_EncryptUpdate(ctx, out.data(), &len, in.data.data(), c.recordBytes);
    // Writes no more bytes for these ciphers, but it completes the tag, so it must come before the
    // tag is fetched.
    EVP_EncryptFinal_ex(ctx, out.data() + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
  }
  EVP_CIPHER_CTX_free(ctx);
  return static_cast<uint8_t>(out[0] ^ tag[0]);
}
#endif

std::string Label(const Case& c) {
  return std::string(c.chacha ? "ChaCha20-Poly1305 " : "AES-128-GCM ") +
         std::to_string(c.recordBytes) + "B";
}

void BM_ProviderOverRawEngine(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const auto times = tavrel::bench::TimePair(
      state, [&] { return ThroughProvider(c); }, [&] { return RawEngine(c); });
  // The byte count is for one timed call: 64 records of 16384 bytes are 1048576 bytes, of 1024
  // bytes 65536.
  tavrel::bench::ReportThroughput(state, times, double{kRecords} * c.recordBytes, "raw");
  state.SetLabel(Label(c));
}
BENCHMARK(BM_ProviderOverRawEngine)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

#ifdef TAVREL_BENCH_HAVE_OPENSSL
// Uses the same provider function as the benchmark above, so the two differ only in the peer.
void BM_ProviderBesideOpenSSL(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const auto times = tavrel::bench::TimePair(
      state, [&] { return ThroughProvider(c); }, [&] { return OpenSSL(c); });
  tavrel::bench::ReportThroughput(state, times, double{kRecords} * c.recordBytes, "openssl");
  state.SetLabel(Label(c));
}
BENCHMARK(BM_ProviderBesideOpenSSL)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
