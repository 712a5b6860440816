// libFuzzer target of the AWS answer readers and the request text readers: the first byte picks
// the reader, the rest is the input. The ten SES result readers and the service error path read
// an arbitrary body as XML or JSON; the query and header readers split arbitrary text, whose
// pairs then go through the canonical query and headers of the signer. Each gives a code and
// a text; the readers' records never outnumber the input's bytes.
//   build/native/fuzz/aws_response_fuzz -max_total_time=600 CORPUS fuzz/seeds/aws_response
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/amazonses/portable/aws_query_coding.h"
#include "components/amazonses/portable/aws_response.h"
#include "components/amazonses/portable/ses_results.h"
#include "components/amazonses/portable/sigv4_signer.h"

namespace {

using namespace tavrel;

class CountingSink : public SESIdentitySink {
 public:
  int FireIdentityList(const char*) override {
    ++count;
    return 0;
  }
  int32_t count = 0;
};

void ReadBody(uint8_t selector, const std::string& body) {
  const int32_t length = static_cast<int32_t>(body.size());
  const bool json = selector & 0x80;
  const char* type = json ? "application/x-amz-json-1.0" : "text/xml";
  AWSResponse response;
  ByteString error, text;
  if ((selector & 0x0F) == 0) {
    response.ServiceErrorText(type, body.data(), length,
                              json ? "/json/__type" : "/ErrorResponse/Error/Code",
                              json ? "/json/message" : "/ErrorResponse/Error/Message", text);
    return;
  }
  if (response.ParseBody(type, body.data(), length, error)) {
    if (error.IsEmpty()) abort();  // a refused body always says why
    return;
  }
  SESResults results;
  CountingSink sink;
  const int32_t action = (selector & 0x0F) <= 10 ? (selector & 0x0F) : 8;
  results.Read(action, (selector >> 4) & 1, response, &sink, error);
  if (results.IdentityCount() > length || results.StatCount() > length ||
      sink.count > results.IdentityCount())
    abort();
  for (int32_t i = -1; i <= results.IdentityCount(); ++i) results.IdentityName(i);
  for (int32_t i = -1; i <= results.StatCount(); ++i) results.StatBounces(i);
}

void ReadText(uint8_t selector, const std::string& input) {
  StringList names, values;
  const int r = (selector & 1) ? ParseHeaderLines(input.c_str(), names, values)
                               : ParseQueryText(input.c_str(), names, values);
  if (r || names.Count() != values.Count() ||
      names.Count() > static_cast<int32_t>(input.size()) + 1)
    abort();
  ByteString query, block, signedNames;
  if (CanonicalQuery(names, values, query) || CanonicalHeaders(names, values, block, signedNames))
    abort();
  if (SortQueryLists(names, values)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t selector = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (selector & 0x40) {
    ReadText(selector, rest);
  } else {
    ReadBody(selector, rest);
  }
  return 0;
}
