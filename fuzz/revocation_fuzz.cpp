// Revocation answers from the network: OCSP responses through the response reader (with and
// without a request to match), and CRLs through the CRL check with the fetch answering the
// input, against a chain of one PKITS CA.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/string_list.h"
#include "pki/revocation/crl_check.h"
#include "pki/revocation/ocsp_client.h"
#include "pki/revocation/revocation_fetch.h"

namespace {

const uint8_t* input = nullptr;
int32_t inputLength = 0;

int AnswerInput(const char*, const tavrel::StringList*, const void*, int32_t,
                tavrel::ByteString& out) {
  return out.Assign(input, inputLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  input = data;
  inputLength = static_cast<int32_t>(size);
  tavrel::OCSPClient client;
  client.ParseResponse(data, inputLength);
  client.Reset();
  client.AddNonce();
  client.requestCertIDs.AppendCStr("x");
  client.issuerCertificate.Assign(data, inputLength);
  client.ParseResponse(data, inputLength);
  tavrel::SetRevocationFetcher(AnswerInput);
  tavrel::StringList chain;
  chain.Append(data, inputLength);
  for (bool strict : {false, true}) {
    int32_t status = 0;
    tavrel::ByteString message;
    tavrel::CheckCRL("ldap://x/y, http://crl.test/a.crl", "0102", chain, status, message, strict);
  }
  tavrel::SetRevocationFetcher(nullptr);
  return 0;
}
