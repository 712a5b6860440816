// BLAKE2b-512 beside OpenSSL's EVP_blake2b512 (64 MB in one stream, and 64-byte messages), and
// Argon2id (64 MiB, 3 passes, 4 lanes, 32-byte tag) beside the reference library's argon2_ctx
// on one thread, as ours runs. "ratio" is our throughput / the peer's (1 = as fast).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_compare.h"
#include "crypto/hash/argon2.h"
#include "crypto/hash/blake2b.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif
#ifdef TAVREL_BENCH_HAVE_ARGON2
#include <argon2.h>
#endif

namespace {

// Times two digest workloads, each as a pair of functions that do the same work on the same input,
// one calling tavrel and one calling a peer library. Each benchmark hands its pair to TimePair and
// passes the times and a byte count to ReportThroughput. The BLAKE2b functions share the buffer
// from Data(), while the Argon2id ones share the password, salt and memory constants. Where a peer
// library is not compiled in, a trivial lambda takes its place and its time is set to 0 before
// reporting.
constexpr std::size_t kStream = 64 << 20;
constexpr std::size_t kMessages = 1 << 16;  // 64-byte messages per iteration

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kStream);
    // The product is 64 bits wide and the cast keeps its bits 24 to 31: i = 1 gives 0x9E3779B1 and
    // byte 0x9E, i = 2 gives 0x13C6EF362 and byte 0x3C.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return d;
  }();
  return data;
}

uint8_t OursBlake(std::size_t message) {
  const std::vector<uint8_t>& data = Data();
  uint8_t out[64] = {};
  if (message == 0) {
    tavrel::BLAKE2bState state;
    // The step has to divide kStream, since each Update reads a full 1 MiB; 64 MiB makes 64 calls
    // and leaves no tail.
    for (std::size_t off = 0; off < data.size(); off += 1 << 20)
      state.Update(data.data() + off, 1 << 20);
    state.Final(out);
    return out[0];
  }
  uint8_t acc = 0;
  for (std::size_t i = 0; i < kMessages; ++i) {
    // Messages lie back to back in the shared buffer. With 65536 of them, a length up to 1024
    // stays inside its 64 MiB; 64 uses the first 4 MiB.
    tavrel::BLAKE2b512(data.data() + i * message, static_cast<int32_t>(message), out);
    acc ^= out[0];
  }
  return acc;
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
uint8_t PeerBlake(std::size_t message) {
  const std::vector<uint8_t>& data = Data();
  unsigned char out[64] = {};
  unsigned int n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  uint8_t acc = 0;
  if (message == 0) {
    EVP_DigestInit_ex(ctx, EVP_blake2b512(), nullptr);
    for (std::size_t off = 0; off < data.size(); off += 1 << 20)
      EVP_DigestUpdate(ctx, data.data() + off, 1 << 20);
    EVP_DigestFinal_ex(ctx, out, &n);
    acc = out[0];
  } else {
    for (std::size_t i = 0; i < kMessages; ++i) {
      // Final ends a digest, so the one context is set up again for each message; its allocation
      // is paid once per call.
      EVP_DigestInit_ex(ctx, EVP_blake2b512(), nullptr);
      EVP_DigestUpdate(ctx, data.data() + i * message, message);
      EVP_DigestFinal_ex(ctx, out, &n);
      acc ^= out[0];
    }
  }
  EVP_MD_CTX_free(ctx);
  return acc;
}
#endif

// state.range(0): 0 one 64 MB stream, else the message length.
void BM_BLAKE2b512(benchmark::State& state) {
  const std::size_t message = static_cast<std::size_t>(state.range(0));
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  auto peer = [&] { return PeerBlake(message); };
#else
  auto peer = [] { return uint8_t{0}; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state, [&] { return OursBlake(message); }, peer);
#ifndef TAVREL_BENCH_HAVE_OPENSSL
  times.peer = 0;
#endif
  state.SetLabel(message ? "64-byte messages" : "64 MB stream");
  // The bytes hashed in one call: 64 * 65536 = 4194304 for the short messages, 67108864 for the
  // stream.
  tavrel::bench::ReportThroughput(
      state, times, static_cast<double>(message ? message * kMessages : kStream), "openssl");
}
BENCHMARK(BM_BLAKE2b512)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

constexpr int32_t kMemoryKiB = 64 * 1024;
const uint8_t kPassword[] = "correct horse battery staple";
const uint8_t kSalt[] = "0123456789abcdef";

uint8_t OursArgon2id() {
  tavrel::ByteString out;
  // The lengths 28 and 16 leave out the terminating zeros of the arrays. These literals must stay
  // equal to the fields set in PeerArgon2id, or the two sides do different work.
  tavrel::Argon2DeriveKey(2, kPassword, 28, kSalt, 16, 3, kMemoryKiB, 4, 32, out, nullptr, 0,
                          nullptr, 0);
  return out.Length() ? out.Bytes()[0] : 0;
}

#ifdef TAVREL_BENCH_HAVE_ARGON2
uint8_t PeerArgon2id() {
  uint8_t out[32] = {};
  argon2_context ctx = {};
  ctx.out = out;
  ctx.outlen = 32;
  ctx.pwd = const_cast<uint8_t*>(kPassword);
  ctx.pwdlen = 28;
  ctx.salt = const_cast<uint8_t*>(kSalt);
  ctx.saltlen = 16;
  ctx.t_cost = 3;
  ctx.m_cost = kMemoryKiB;
  ctx.lanes = 4;
  // Lanes are part of the algorithm and change the tag; threads affect just how the lanes are run,
  // so 1 still gives the 4-lane result.
  ctx.threads = 1;
  ctx.version = ARGON2_VERSION_13;
  // The flags must not ask for the password to be cleared, because pwd points at a const array.
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  argon2_ctx(&ctx, Argon2_id);
  return out[0];
}
#endif

void BM_Argon2id(benchmark::State& state) {
#ifdef TAVREL_BENCH_HAVE_ARGON2
  auto peer = [] { return PeerArgon2id(); };
#else
  auto peer = [] { return uint8_t{0}; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, OursArgon2id, peer);
#ifndef TAVREL_BENCH_HAVE_ARGON2
  times.peer = 0;
#endif
  state.SetLabel("64 MiB, 3 passes, 4 lanes");
  // Counts the memory once per pass: 65536 KiB * 1024 * 3 = 201326592 bytes.
  tavrel::bench::ReportThroughput(state, times, static_cast<double>(kMemoryKiB) * 1024 * 3,
                                  "libargon2");
}
BENCHMARK(BM_Argon2id)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
