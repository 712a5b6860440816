// X25519 and X448 key agreement, Ed25519 and Ed448 signing and verification beside OpenSSL's
// EVP in the same run (the work of `openssl speed ecdhx25519 ed25519 ecdhx448 ed448`). "ratio" is
// our speed / OpenSSL's (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_compare.h"
#include "core/text/byte_string.h"
#include "pubkey/edwards/ed25519.h"
#include "pubkey/edwards/ed448.h"
#include "pubkey/edwards/x25519.h"
#include "pubkey/edwards/x448.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

struct Curve {
  const char* name;
  int size;  // private, public and shared sizes of the agreement
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  int nid;
#endif
};

// Fixed bytes that step by 37 and wrap modulo 256: seed 1 gives 1, 38, 75 and, at index 7, 260 -
// 256 = 4. Different seeds give the two parties different private keys, and every run repeats the
// same input.
std::vector<uint8_t> Pattern(int n, uint8_t seed) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 37 * i);
  return v;
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
// The raw key must have exactly the length its nid demands, or OpenSSL returns null. The caller
// owns the result and frees it with EVP_PKEY_free.
EVP_PKEY* RawPrivate(int nid, const std::vector<uint8_t>& key) {
  return EVP_PKEY_new_raw_private_key(nid, nullptr, key.data(), key.size());
}
EVP_PKEY* RawPublic(int nid, const std::vector<uint8_t>& key) {
  return EVP_PKEY_new_raw_public_key(nid, nullptr, key.data(), key.size());
}
#endif

// state.range(0): 0 X25519, 1 X448.
void BM_Agreement(benchmark::State& state) {
  const bool x448 = state.range(0) == 1;
  // One size serves the private key, the public key and the shared secret: 56 bytes for X448, 32
  // for X25519.
  const int n = x448 ? 56 : 32;
  const std::vector<uint8_t> own = Pattern(n, 1), peerPrivate = Pattern(n, 2);
  tavrel::ByteString peerPublic;
  tavrel::ByteString peerKey;
  peerKey.Assign(peerPrivate.data(), n);
  // The other party's public key is computed by our code before the timing. Both sides then
  // receive the same bytes and work on the same agreement.
  if (x448) {
    tavrel::X448::PublicFromPrivate(peerKey, peerPublic);
  } else {
    tavrel::X25519::PublicFromPrivate(peerKey, peerPublic);
  }
  const std::vector<uint8_t> peerPub(peerPublic.Bytes(), peerPublic.Bytes() + n);
  // Sized for X448, the larger of the two; X25519 fills the first 32 bytes.
  uint8_t out[56];
  auto ours = [&] {
    return x448 ? tavrel::X448(own.data(), n, peerPub.data(), n, out, n)
                : tavrel::X25519(own.data(), n, peerPub.data(), n, out, n);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  const int nid = x448 ? EVP_PKEY_X448 : EVP_PKEY_X25519;
  EVP_PKEY* key = RawPrivate(nid, own);
  EVP_PKEY* peer = RawPublic(nid, peerPub);
  uint8_t peerOut[56];
  auto theirs = [&] {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    // EVP_PKEY_derive reads this as the buffer's capacity and then stores the secret's length in
    // it, so it is set again for each call.
    size_t len = sizeof peerOut;
    int ok = EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_derive_set_peer(ctx, peer) > 0 &&
             EVP_PKEY_derive(ctx, peerOut, &len) > 0;
    EVP_PKEY_CTX_free(ctx);
    return ok;
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  EVP_PKEY_free(key);
  EVP_PKEY_free(peer);
#else
  // Marks the peer as not run, so that the ratio comes out as 0 and not from the time of an empty
  // lambda.
  times.peer = 0;
#endif
  state.SetLabel(x448 ? "X448" : "X25519");
  tavrel::bench::ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_Agreement)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// state.range(0): 0 Ed25519, 1 Ed448; range(1): 0 sign, 1 verify.
void BM_Signature(benchmark::State& state) {
  const bool ed448 = state.range(0) == 1;
  const bool verify = state.range(1) == 1;
  // Ed448 keys take 57 bytes and its signatures 114; Ed25519 has 32 and 64. The literal lengths in
  // the calls below must agree with these.
  const int keySize = ed448 ? 57 : 32;
  const std::vector<uint8_t> priv = Pattern(keySize, 3), msg = Pattern(64, 4);
  tavrel::ByteString privString, pub, sig;
  privString.Assign(priv.data(), keySize);
  // The public key and a signature are prepared outside the timing. Signing takes the public key
  // as an argument, so deriving it is not part of the measured work.
  if (ed448) {
    tavrel::Ed448::PublicFromPrivate(privString, pub);
    tavrel::Ed448::Sign(msg.data(), 64, nullptr, 0, pub.Bytes(), 57, priv.data(), 57, sig);
  } else {
    tavrel::Ed25519::PublicFromSeed(privString, pub);
    tavrel::Ed25519::Sign(msg.data(), 64, pub.Bytes(), 32, priv.data(), 32, sig);
  }
  // Signing writes here and not to sig, so the prepared signature stays unchanged.
  tavrel::ByteString out;
  auto ours = [&] {
    if (verify) {
      return ed448 ? tavrel::Ed448::Verify(msg.data(), 64, nullptr, 0, pub.Bytes(), 57, sig.Bytes(),
                                           114)
                   : tavrel::Ed25519::Verify(msg.data(), 64, pub.Bytes(), 32, sig.Bytes(), 64);
    }
    return ed448 ? tavrel::Ed448::Sign(msg.data(), 64, nullptr, 0, pub.Bytes(), 57, priv.data(), 57,
                                       out)
                 : tavrel::Ed25519::Sign(msg.data(), 64, pub.Bytes(), 32, priv.data(), 32, out);
  };
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  const int nid = ed448 ? EVP_PKEY_ED448 : EVP_PKEY_ED25519;
  // The same private key as ours. OpenSSL derives the public half from it, which is why it can
  // verify the signature that our code made over the same message.
  EVP_PKEY* key = RawPrivate(nid, priv);
  // Room for an Ed448 signature, the longer of the two.
  uint8_t peerSig[114];
  auto theirs = [&] {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    int ok;
    if (verify) {
      // The digest argument stays null because Ed25519 and Ed448 hash the message themselves. For
      // the same reason they accept only the one-shot EVP_DigestVerify and EVP_DigestSign, not the
      // update calls.
      ok =
          EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) > 0 &&
          EVP_DigestVerify(ctx, sig.Bytes(), static_cast<size_t>(sig.Length()), msg.data(), 64) > 0;
    } else {
      // Must hold the capacity before every call, as EVP_DigestSign replaces it with the
      // signature's length.
      size_t len = sizeof peerSig;
      ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) > 0 &&
           EVP_DigestSign(ctx, peerSig, &len, msg.data(), 64) > 0;
    }
    EVP_MD_CTX_free(ctx);
    return ok;
  };
#else
  auto theirs = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(state, ours, theirs);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  // Released only after the timing, because theirs refers to the key in each iteration.
  EVP_PKEY_free(key);
#else
  times.peer = 0;
#endif
  state.SetLabel(std::string(ed448 ? "Ed448" : "Ed25519") + (verify ? " verify" : " sign"));
  tavrel::bench::ReportTimes(state, times, "openssl");
}
// The first argument picks the curve and the second the operation, so {1, 0} is labelled "Ed448
// sign".
BENCHMARK(BM_Signature)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
