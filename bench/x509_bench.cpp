// Certificate decoding with subject, issuer and alternative names beside libcrypto's d2i_X509
// and X509_NAME_print_ex (the ca-certificates bundle, repeated to 10,000 certificates), and CRL
// decoding beside d2i_X509_CRL (CRLs of 10,000 and 100,000 entries made with libcrypto).
// d2i_X509 also builds the certificate's public key (the EVP_PKEY of its SubjectPublicKeyInfo):
// our side builds it too, from the decoded certificate's key info, so both do the same work.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "pki/formats/key_encoding.h"
#include "pki/formats/pem.h"
#include "pki/x509/x509_decode.h"

#if TAVREL_BENCH_HAVE_OPENSSL
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tavrel::bench {
namespace {

std::vector<std::string> BundleDers() {
  std::ifstream in("/etc/ssl/certs/ca-certificates.crt");
  std::stringstream text;
  text << in.rdbuf();
  StringList labels, headers, bodies;
  ByteString error;
  std::string all = text.str();
  PEMReader::ReadBlocks(all.c_str(), static_cast<int32_t>(all.size()), labels, headers, bodies,
                        error);
  std::vector<std::string> out;
  for (int32_t i = 0; i < bodies.Count(); ++i)
    out.emplace_back(bodies.Item(i), bodies.ItemLength(i));
  return out;
}

void BM_CertificateDecode(benchmark::State& state) {
  std::vector<std::string> bundle = BundleDers();
  if (bundle.empty()) {
    state.SkipWithError("no ca-certificates bundle");
    return;
  }
  std::vector<const std::string*> certs;
  for (size_t i = 0; certs.size() < 10000; ++i) certs.push_back(&bundle[i % bundle.size()]);
  PairTimes times = TimePair(
      state,
      [&] {
        size_t total = 0;
        for (const std::string* der : certs) {
          X509Certificate cert;
          DecodeCertificate(der->data(), static_cast<int32_t>(der->size()), cert);
          KeyHolder key;
          if (LoadPublicKeyInfo(key, cert.tbs.keyInfoEncoding.Data(),
                                cert.tbs.keyInfoEncoding.Length()) == 0) {
            ++total;
          }
          total += cert.tbs.subjectText.Length() + cert.tbs.issuerText.Length();
          total += static_cast<size_t>(std::strlen(cert.GetSubjectAltNames(true)));
        }
        return total;
      },
      [&] {
        size_t total = 0;
        BIO* bio = BIO_new(BIO_s_mem());
        for (const std::string* der : certs) {
          const unsigned char* p = reinterpret_cast<const unsigned char*>(der->data());
          X509* x = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
          if (!x) continue;
          if (X509_get0_pubkey(x)) ++total;  // built by d2i_X509 already
          X509_NAME_print_ex(bio, X509_get_subject_name(x), 0, XN_FLAG_RFC2253);
          X509_NAME_print_ex(bio, X509_get_issuer_name(x), 0, XN_FLAG_RFC2253);
          GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(
              X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
          if (names) {
            total += static_cast<size_t>(sk_GENERAL_NAME_num(names));
            GENERAL_NAMES_free(names);
          }
          total += BIO_pending(bio);
          (void)BIO_reset(bio);
          X509_free(x);
        }
        BIO_free(bio);
        return total;
      });
  ReportTimes(state, times, "openssl");
}
BENCHMARK(BM_CertificateDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string MakeCRL(int entries) {
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Bench CA"), -1, -1, 0);
  X509_CRL_set_issuer_name(crl, name);
  ASN1_TIME* now = ASN1_TIME_set(nullptr, 1767225600);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, now);
  for (int i = 0; i < entries; ++i) {
    X509_REVOKED* r = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set_int64(serial, 1000000007LL * (i + 1));
    X509_REVOKED_set_serialNumber(r, serial);
    X509_REVOKED_set_revocationDate(r, now);
    X509_CRL_add0_revoked(crl, r);
    ASN1_INTEGER_free(serial);
  }
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509_CRL_sign(crl, key, EVP_sha256());
  unsigned char* der = nullptr;
  int length = i2d_X509_CRL(crl, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(length > 0 ? length : 0));
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  ASN1_TIME_free(now);
  X509_NAME_free(name);
  X509_CRL_free(crl);
  return out;
}

void BM_CRLDecode(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  std::string der = MakeCRL(entries);
  PairTimes times = TimePair(
      state,
      [&] {
        X509CRL crl;
        DecodeCRL(der.data(), static_cast<int32_t>(der.size()), crl);
        return crl.revokedSerials.Count();
      },
      [&] {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
        X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
        int n = crl ? sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl)) : 0;
        X509_CRL_free(crl);
        return n;
      });
  ReportTimes(state, times, "openssl");
  state.counters["ours_ns_per_entry"] =
      benchmark::Counter(times.ours * 1e9 / state.iterations() / entries);
}
BENCHMARK(BM_CRLDecode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tavrel::bench
#endif
