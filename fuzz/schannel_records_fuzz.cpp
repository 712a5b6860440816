// The readers of the platform TLS path over any bytes: the handshake type, the ServerHello and
// the ClientHello suites, each on an exact-size copy so that a read past the input is caught.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/portable/schannel_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrel;
  const std::vector<uint8_t> copy(data, data + size);
  const int32_t n = static_cast<int32_t>(size);
  PeekHandshakeType(copy.data(), n);
  TextString version, suite, alpn, suites;
  uint32_t recordLength = 0;
  DescribeServerHello(copy.data(), n, version, suite, alpn, recordLength);
  DescribeClientHelloSuites(copy.data(), n, suites);
  ByteString certificate;
  ReadPeerCertificateNames(copy.data(), n, certificate);
  // The input as a cipher list and an ALPN list as well.
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t ids[kMaxSChannelAlgorithms];
  SChannelCipherAlgorithms(text.c_str(), ids);
  ByteString buffer;
  BuildALPNBuffer(text.c_str(), buffer);
  return 0;
}
