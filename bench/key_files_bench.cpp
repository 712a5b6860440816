// Key files opened beside libcrypto in the same run: a PFX in the OpenSSL 3 default form
// (PBES2/PBKDF2-HMAC-SHA256 AES-256 bags, SHA-256 MAC) against PKCS12_parse, an encrypted
// PKCS#8 PEM key (AES-256-CBC, PBKDF2-HMAC-SHA256) and a plain PKCS#8 PEM key against
// PEM_read_bio_PrivateKey. Key and certificate are RSA-2048, made with libcrypto.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_compare.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/formats/pkcs12.h"

#if TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace tavrel::bench {
namespace {

// Times the opening of private key containers by tavrel and by libcrypto. Each benchmark builds a
// Material, has libcrypto encode it into a string, and then gives TimePair two lambdas that parse
// that same string, so making the key and encoding it stay outside the compared work. KeyPEMBench
// serves both PEM benchmarks, with a flag that picks the encrypted or the plain form. The password
// constant is shared by the encoding and by both readers.
constexpr char kPassword[] = "bench password";

// Owns a fresh key and a self-signed certificate for it. Copying is deleted because two copies
// would free the same pointers.
struct Material {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  Material() {
    key = EVP_RSA_gen(2048);
    certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    // The offset is in seconds from now: 86400 makes the certificate valid for one day.
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    // Signing comes last, since the signature covers the names, dates and public key set above.
    X509_sign(certificate, key, EVP_sha256());
  }
  ~Material() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;
};

// Takes ownership of the BIO. The text is copied out before BIO_free because data points into the
// BIO's own buffer.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(length > 0 ? length : 0));
  BIO_free(bio);
  return out;
}

void BM_PFXOpen(benchmark::State& state) {
  Material m;
  // NID 0 / 0 and 0 MAC iterations: the library's defaults (PBES2 AES-256, SHA-256 MAC).
  PKCS12* p12 = PKCS12_create(kPassword, "bench", m.key, m.certificate, nullptr, 0, 0, 0, 0, 0);
  unsigned char* der = nullptr;
  // With der null, i2d_PKCS12 allocates the buffer itself, which is why it goes back through
  // OPENSSL_free. A negative length becomes an empty string and ends in the skip below.
  int length = p12 ? i2d_PKCS12(p12, &der) : 0;
  std::string pfx(reinterpret_cast<char*>(der), static_cast<size_t>(length > 0 ? length : 0));
  OPENSSL_free(der);
  PKCS12_free(p12);
  if (pfx.empty()) {
    state.SkipWithError("PKCS12_create failed");
    return;
  }
  PairTimes times = TimePair(
      state,
      [&] {
        PFXContent content;
        ByteString error;
        int result = content.Parse(pfx.data(), static_cast<int32_t>(pfx.size()), kPassword, error);
        // A success returns the number of objects found, a failure -1.
        return result == 0 ? content.keys.Count() + content.certificates.Count() : -1;
      },
      [&] {
        // d2i_PKCS12 advances the pointer it is given, so each run starts from a new copy of it.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pfx.data());
        PKCS12* parsed = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        int ok = parsed && PKCS12_parse(parsed, kPassword, &key, &certificate, nullptr);
        // Both pointers start as null and the free functions accept null, so a failed parse needs
        // no branch of its own.
        EVP_PKEY_free(key);
        X509_free(certificate);
        PKCS12_free(parsed);
        return ok;
      });
  ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_PFXOpen)->Unit(benchmark::kMillisecond);

// The PEM of the key, encrypted (AES-256-CBC, PBKDF2-HMAC-SHA256 2048) or plain.
std::string KeyPEM(EVP_PKEY* key, bool encrypted) {
  BIO* bio = BIO_new(BIO_s_mem());
  // A null cipher writes the key unencrypted. With no callback, the last argument is taken as the
  // zero-terminated password.
  PEM_write_bio_PKCS8PrivateKey(bio, key, encrypted ? EVP_aes_256_cbc() : nullptr, nullptr, 0,
                                nullptr, encrypted ? const_cast<char*>(kPassword) : nullptr);
  return BioText(bio);
}

void KeyPEMBench(benchmark::State& state, bool encrypted) {
  Material m;
  const std::string pem = KeyPEM(m.key, encrypted);
  PairTimes times = TimePair(
      state,
      [&] {
        KeyHolder key;
        if (!encrypted) return ReadKeyPEM(key, pem.c_str());
        ByteString body;
        // The encrypted form takes two steps: strip the PEM armour under this label, then decrypt
        // the DER body. An error from the first step is returned without trying the second.
        int result = DecodePEM(pem.c_str(), "ENCRYPTED PRIVATE KEY", body, nullptr);
        return result ? result
                      : LoadPKCS8Key(key, body.CStr(), body.Length(), false, true, kPassword);
      },
      [&] {
        // The BIO reads pem in place, without a copy, and reading uses it up, so each run needs a
        // new one.
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        EVP_PKEY* key =
            PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(kPassword));
        int ok = key != nullptr;
        EVP_PKEY_free(key);
        BIO_free(bio);
        return ok;
      });
  ReportTimes(state, times, "openssl");
}

void BM_EncryptedPKCS8PEM(benchmark::State& state) {
  KeyPEMBench(state, true);
}
BENCHMARK(BM_EncryptedPKCS8PEM)->Unit(benchmark::kMillisecond);

void BM_PKCS8PEM(benchmark::State& state) {
  KeyPEMBench(state, false);
}
BENCHMARK(BM_PKCS8PEM)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrel::bench

#endif  // TAVREL_BENCH_HAVE_OPENSSL
