// Cipher throughput beside OpenSSL's EVP ciphers: AES-128/256-GCM and ChaCha20-Poly1305 on 16 KB
// and 1 KB records (the key kept from record to record on both sides, as a record layer keeps
// it), AES-128/256-CBC and AES-128-CTR on 16 KB. Each benchmark times both sides in the same
// run; "ratio" is our throughput / OpenSSL's (1 = as fast).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "aead_records.h"
#include "bench_compare.h"
#include "core/text/byte_string.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/block_modes.h"
#include "crypto/cipher/cipher_result.h"
#include "platform/cpu_features.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// One timed call seals this many records, so the key setup done before the loops is spread over 32
// of them.
constexpr int kRecords = 32;

// The values index the names table in BM_Cipher, so both must keep the same order: kCbc is 2 and
// names[2] is "AES-CBC".
enum Kind { kGcm, kChaPoly, kCbc, kCtr };

struct Case {
  Kind kind;
  int keyBytes;
  int recordBytes;
};

// The benchmark arguments pick a case by its position here. Append new cases at the end and list
// their index in ArgsProduct, or the indices already registered will mean other cases.
const Case kCases[] = {{kGcm, 16, 16384}, {kGcm, 16, 1024},      {kGcm, 32, 16384},
                       {kGcm, 32, 1024},  {kChaPoly, 32, 16384}, {kCbc, 16, 16384},
                       {kCbc, 32, 16384}, {kCtr, 16, 16384},     {kChaPoly, 32, 1024}};

using tavrel::bench::RecordInputs;

uint8_t Ours(const Case& c) {
  const RecordInputs& in = tavrel::bench::Records();
  const int32_t n = c.recordBytes;
  tavrel::ByteString out, tag;
  if (c.kind == kGcm) {
    // SealGCM works on a copy of this context, so it stays in its IV phase for the next record.
    const tavrel::GCMContext keyed = tavrel::bench::KeyedGCM(in, c.keyBytes);
    for (int r = 0; r < kRecords; ++r) {
      out.SetLength(0);
      tavrel::bench::SealGCM(in, keyed, n, out, tag);
    }
  } else if (c.kind == kChaPoly) {
    for (int r = 0; r < kRecords; ++r) {
      // SealChaChaPoly appends the ciphertext, so without this reset out would grow to 32 records.
      out.SetLength(0);
      tavrel::bench::SealChaChaPoly(in, n, out, tag);
    }
  } else {
    // Every kind other than the two AEADs lands here, and any that is not kCbc runs as CTR.
    const int mode = c.kind == kCbc ? tavrel::kModeCBC : tavrel::kModeCTR;
    tavrel::AESContext aes;
    aes.SetKey(in.key, c.keyBytes, true, mode);
    tavrel::BlockModeState st;
    // With no padding, CBC needs whole blocks: 16384 bytes are 1024 blocks of 16.
    tavrel::BlockModeSettings s{mode, tavrel::kPaddingNone, 0, true};
    for (int r = 0; r < kRecords; ++r) {
      // Each record starts again from the IV instead of continuing the chain or counter of the one
      // before, as the peer's loop does.
      st.Reset(in.iv, 16, 16);
      out.SetLength(0);
      st.CryptBlocks(aes, s, in.data.data(), n, out);
    }
  }
  return out.Bytes()[0];
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
const EVP_CIPHER* PeerCipher(const Case& c) {
  switch (c.kind) {
    case kGcm:
      return c.keyBytes == 16 ? EVP_aes_128_gcm() : EVP_aes_256_gcm();
    case kChaPoly:
      return EVP_chacha20_poly1305();
    case kCbc:
      return c.keyBytes == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    case kCtr:
      return EVP_aes_128_ctr();
  }
  return nullptr;
}

uint8_t Peer(const Case& c) {
  const RecordInputs& in = tavrel::bench::Records();
  const int n = c.recordBytes;
  // The spare 32 bytes leave room for the extra block that EVP_EncryptUpdate may need beyond the
  // input length.
  std::vector<uint8_t> out(static_cast<size_t>(n) + 32);
  // Zeroed because CBC and CTR never fill it, yet the return value reads tag[0].
  uint8_t tag[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const EVP_CIPHER* cipher = PeerCipher(c);
  const bool aead = c.kind == kGcm || c.kind == kChaPoly;
  EVP_EncryptInit_ex(ctx, cipher, nullptr, in.key, aead ? nullptr : in.iv);
  // With padding left on, EVP_EncryptFinal_ex would add a whole block to each CBC record, 16400
  // bytes for 16384.
  if (!aead) EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (int r = 0; r < kRecords; ++r) {
    int len = 0;
    // Null cipher and key keep the key schedule and replace only the IV. The AEADs take 12 bytes
    // of it by default, the same nonce that our side uses.
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, in.iv);
    // A null output buffer marks the input as AAD, which has to go in before the data.
    if (aead) EVP_EncryptUpdate(ctx, nullptr, &len, in.aad, 13);
    EVP_EncryptUpdate(ctx, out.data(), &len, in.data.data(), n);
    EVP_EncryptFinal_ex(ctx, out.data() + len, &len);
    // The tag exists only after EVP_EncryptFinal_ex has run.
    if (aead) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
  }
  EVP_CIPHER_CTX_free(ctx);
  return static_cast<uint8_t>(out[0] ^ tag[0]);
}
#endif

// state.range(0): case index, range(1): 1 forces the portable path.
void BM_Cipher(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  tavrel::ForcePortableCode(state.range(1) != 0);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  const bool peerRuns = true;
  auto peer = [&] { return Peer(c); };
#else
  const bool peerRuns = false;
  auto peer = [] { return uint8_t{0}; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state, [&] { return Ours(c); }, peer);
  tavrel::ForcePortableCode(false);
  // Even the empty peer takes a little measurable time. Setting it to 0 makes SpeedRatio report 0
  // instead of a meaningless ratio.
  if (!peerRuns) times.peer = 0;
  tavrel::bench::ReportThroughput(state, times, double{kRecords} * c.recordBytes, "openssl");
  static const char* names[] = {"AES-GCM", "ChaCha20-Poly1305", "AES-CBC", "AES-CTR"};
  state.SetLabel(std::string(names[c.kind]) + "-" + std::to_string(8 * c.keyBytes) + " " +
                 std::to_string(c.recordBytes) + "B" + (state.range(1) ? " portable" : ""));
}

// Index 8 follows 4 so that both ChaCha20-Poly1305 sizes print together. Forced portable runs
// cover one 16 KB case each of GCM, ChaCha20-Poly1305 and CBC.
BENCHMARK(BM_Cipher)
    ->ArgsProduct({{0, 1, 2, 3, 4, 8, 5, 6, 7}, {0}})
    ->Args({0, 1})
    ->Args({4, 1})
    ->Args({5, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
