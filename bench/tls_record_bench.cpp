// The TLS record layer: 16 KB application-data records sealed by one engine and opened by
// another, beside libcrypto sealing and opening the same records with the same cipher.
#include <benchmark/benchmark.h>

#include <cstring>

#include "aead_records.h"
#include "bench_compare.h"
#include "tls/key_derivation.h"
#include "tls/tls_engine.h"

#ifdef TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

namespace {

constexpr int kRecords = 8;
// 16384 bytes is the largest plaintext that a TLS record may carry.
constexpr int32_t kRecordBytes = 16384;

struct Case {
  uint32_t suite;
  uint16_t version;
  const char* name;
};

constexpr Case kCases[] = {{0xC02F, 0x0303, "AES-128-GCM TLS1.2"},
                           {0xC030, 0x0303, "AES-256-GCM TLS1.2"},
                           {0x1303, 0x0304, "CHACHA20-POLY1305 TLS1.3"},
                           {0x002F, 0x0303, "AES-128-CBC-SHA TLS1.2"}};

// Keeps what its engine writes; counts what it is given.
class Wire : public tavrel::TLSTransport {
 public:
  int ReportError(int, const char*) override { return 0; }
  int ReportStatus(const char*) override { return 0; }
  int AuthenticatePeerCertificate(const char*, const tavrel::ByteString&, int, const char*,
                                  int&) override {
    return 0;
  }
  int WriteTransport(const uint8_t* data, int32_t length) override {
    return bytes.Append(data, length);
  }
  int Fail(int code, const char*) override { return code; }
  int OnHandshakeComplete(int) override { return 0; }
  int DeliverApplicationData(const uint8_t*, int32_t length) override {
    delivered += length;
    return 0;
  }
  int RequestServerCertificate(const char*, const char*, int&, tavrel::ByteString&,
                               tavrel::ByteString&, tavrel::ByteString&) override {
    return 0;
  }
  tavrel::ByteString bytes;
  int64_t delivered = 0;
};

// Both engines get the states of one key block (TLS 1.3: fixed traffic keys), protected.
void KeyForBench(tavrel::TLSEngine& engine, const Case& c) {
  // This takes the place of a handshake. Both engines get identical randoms and an identical
  // master secret, so they arrive at matching keys, and isClient tells the two ends apart.
  tavrel::ConnectionState& s = engine.current;
  const tavrel::bench::RecordInputs& in = tavrel::bench::Records();
  s.isClient = engine.role;
  s.version = c.version;
  s.clientRandom.Assign(in.key, 32);
  s.serverRandom.Assign(in.key, 32);
  s.masterSecret.Assign(in.data.data(), 48);
  s.readContext.suite = tavrel::CipherSuiteInfo(c.suite);
  s.writeContext.suite = tavrel::CipherSuiteInfo(c.suite);
  // In TLS 1.2 the suite decides the PRF hash, so this follows the suite assignments and precedes
  // the key derivation that uses the PRF.
  s.UpdatePRFHash();
  if (c.version == 0x0304) {
    engine.tls13 = 1;
    // One key and IV serve both directions on both engines, so whatever the client's write slot
    // seals, the server's read slot can open.
    for (tavrel::CipherSlot* slot : {&s.readContext, &s.writeContext}) {
      slot->suite.SetKeyAndIV(in.key, slot->suite.keyLength, nullptr, 0);
      slot->suite.SetAEADIV(in.iv, 12);
    }
  } else {
    tavrel::DeriveKeyBlock(s);
  }
  s.readContext.active = s.writeContext.active = 1;
  engine.tlsState = 2;
}

int64_t Ours(tavrel::TLSEngine& client, tavrel::TLSEngine& server, Wire& clientWire,
             Wire& serverWire) {
  const tavrel::bench::RecordInputs& in = tavrel::bench::Records();
  // TLS numbers records implicitly on each side, so each record sealed must be handed to the
  // server once and in order. The engines live on between calls, and their counts run on with
  // them.
  for (int r = 0; r < kRecords; ++r) {
    int32_t sent = 0;
    // Emptied before each send, or the server would be given the earlier records again along with
    // the new one.
    clientWire.bytes.SetLength(0);
    client.SendApplicationData(in.data.data(), kRecordBytes, sent);
    server.ReceiveData(clientWire.bytes.Bytes(), clientWire.bytes.Length());
  }
  return serverWire.delivered;
}

#ifdef TAVREL_BENCH_HAVE_OPENSSL
// libcrypto seals and opens the same records: AEAD with tag and check, or CBC with HMAC-SHA1
// over the plaintext before encryption and after decryption.
int Peer(const Case& c) {
  const tavrel::bench::RecordInputs& in = tavrel::bench::Records();
  const bool cbc = c.suite == 0x002F;
  const EVP_CIPHER* cipher = c.suite == 0xC02F   ? EVP_aes_128_gcm()
                             : c.suite == 0xC030 ? EVP_aes_256_gcm()
                             : c.suite == 0x1303 ? EVP_chacha20_poly1305()
                                                 : EVP_aes_128_cbc();
  // Static, so the buffers are allocated on the first call only and later timings don't include
  // it.
  static std::vector<uint8_t> sealed(kRecordBytes + 64), opened(kRecordBytes + 64);
  uint8_t tag[16] = {}, mac[EVP_MAX_MD_SIZE];
  unsigned macLength = 0;
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  // The AEAD ciphers get only their key here; the IV follows for each record in the loop.
  EVP_EncryptInit_ex(enc, cipher, nullptr, in.key, cbc ? in.iv : nullptr);
  EVP_DecryptInit_ex(dec, cipher, nullptr, in.key, cbc ? in.iv : nullptr);
  if (cbc) {
    // 16384 is a whole number of 16-byte blocks (1024), so no padding is needed. With it on, each
    // ciphertext would grow by a block to 16400 bytes, and decrypting just kRecordBytes of it
    // would fail at the final step.
    EVP_CIPHER_CTX_set_padding(enc, 0);
    EVP_CIPHER_CTX_set_padding(dec, 0);
  }
  int ok = 0;
  for (int r = 0; r < kRecords; ++r) {
    int len = 0, total = 0;
    // Null cipher and key arguments keep what was set before the loop, so a record costs only an
    // IV reset and no new key setup.
    EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, in.iv);
    // A null output buffer marks the input as associated data. It must come before the payload,
    // and the opening side has to feed the same 13 bytes or the tag won't match.
    if (!cbc) EVP_EncryptUpdate(enc, nullptr, &len, in.aad, 13);
    if (cbc) HMAC(EVP_sha1(), in.key, 20, in.data.data(), kRecordBytes, mac, &macLength);
    EVP_EncryptUpdate(enc, sealed.data(), &len, in.data.data(), kRecordBytes);
    total = len;
    EVP_EncryptFinal_ex(enc, sealed.data() + total, &len);
    if (!cbc) EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_AEAD_GET_TAG, 16, tag);
    EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, in.iv);
    if (!cbc) {
      EVP_DecryptUpdate(dec, nullptr, &len, in.aad, 13);
      // The expected tag has to be in place before EVP_DecryptFinal_ex, which does the comparison.
      EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_AEAD_SET_TAG, 16, tag);
    }
    EVP_DecryptUpdate(dec, opened.data(), &len, sealed.data(), kRecordBytes);
    // The final call returns 1 when the tag matches, or for CBC when the input was whole blocks,
    // so ok reaches 8 if all records open.
    ok += EVP_DecryptFinal_ex(dec, opened.data() + len, &len);
    if (cbc) HMAC(EVP_sha1(), in.key, 20, opened.data(), kRecordBytes, mac, &macLength);
  }
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  return ok + mac[0];
}
#endif

void BM_TLSRecords(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  Wire clientWire, serverWire;
  tavrel::TLSEngine client, server;
  client.Reset(&clientWire, 1);
  server.Reset(&serverWire, 0);
  // Keys go in after Reset, since KeyForBench reads the engine's role.
  KeyForBench(client, c);
  KeyForBench(server, c);
#ifdef TAVREL_BENCH_HAVE_OPENSSL
  auto peer = [&] { return Peer(c); };
#else
  auto peer = [] { return 0; };
#endif
  tavrel::bench::PairTimes times = tavrel::bench::TimePair(
      state, [&] { return Ours(client, server, clientWire, serverWire); }, peer);
#ifndef TAVREL_BENCH_HAVE_OPENSSL
  // The stub does no work, so its measured time is replaced by 0 and not reported as a libcrypto
  // result.
  times.peer = 0;
#endif
  // Ours ignores the engines' return codes, so a failed or lost record shows up here. The total is
  // never reset: 10 iterations must deliver 10 * 8 * 16384 = 1310720 bytes.
  if (serverWire.delivered != static_cast<int64_t>(state.iterations()) * kRecords * kRecordBytes) {
    state.SkipWithError("records did not arrive whole");
  }
  tavrel::bench::ReportThroughput(state, times, double{kRecords} * kRecordBytes, "openssl");
  state.SetLabel(c.name);
}

// Both ends of the range are included, giving indexes 0 to 3 into kCases; a row added there runs
// only if the upper bound is raised too.
BENCHMARK(BM_TLSRecords)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
