// The key-exchange size of the negotiated-parameters report.
#include "pki/x509/x509_decode.h"
#include "pubkey/bigint/big_integer.h"
#include "tls/tls_engine.h"

namespace tavrel {
namespace {

// The bit length of an RSA modulus given big-endian; 0 when it cannot be read.
int32_t ModulusBits(const ByteString& n) {
  BigInteger value;
  return value.FromBytes(n.Bytes(), n.Length()) ? 0 : value.BitLength();
}

}  // namespace

int32_t TLSEngine::GetKeyExchangeSize() {
  // TLS 1.3 moves the exchange into the current state; TLS 1.0-1.2 leaves it pending.
  if (current.keyExchange.keyBits) return current.keyExchange.keyBits;
  if (pending.keyExchange.keyBits) return pending.keyExchange.keyBits;
  const int32_t kind = pending.readContext.suite.keyExchange;
  // Only an RSA exchange is as strong as an RSA key; a resumed handshake exchanges no key.
  if ((kind != kKexRSA && kind != kKexRSAExport) || resumed) return 0;
  if (!pending.rsaKey.n.IsEmpty()) return ModulusBits(pending.rsaKey.n);
  if (!role) return ModulusBits(ownRSAKey.n);
  X509Certificate certificate;
  RSAKeyParts key;
  if (DecodeCertificateBytes(pending.peerCertificate, certificate) != 0 ||
      certificate.tbs.keyInfo.key.GetRSAParts(key, true) != 0) {
    return 0;
  }
  return ModulusBits(key.n);
}

}  // namespace tavrel
