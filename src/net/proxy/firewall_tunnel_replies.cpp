// The replies of a CONNECT tunnel with NTLM, Negotiate or Digest authentication: the status
// lines, the challenge head, its body (sized or chunked) and the success head. The bytes are
// framed here, so that any split of the proxy's bytes gives the same exchange.
#include <cstring>

#include "net/http/portable/http_text.h"
#include "net/proxy/firewall_negotiation.h"

namespace tavrel {

namespace {
// The decimal number of a Content-Length value, -1 when it is not one or exceeds the limit.
int32_t ParseLength(const char* text, int32_t length, int32_t limit) {
  if (length == 0) return -1;
  int64_t value = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
    if (value > limit) return -1;
  }
  return static_cast<int32_t>(value);
}

// A chunk size line: hexadecimal digits, then an optional extension. -1 when it is not one or
// does not fit in 31 bits.
int32_t ParseChunkSize(const char* text, int32_t length) {
  int64_t value = 0;
  int32_t i = 0;
  for (; i < length; ++i) {
    const char c = http::AsciiLower(text[i]);
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + digit;
    if (value > 0x7FFFFFFF) return -1;
  }
  if (i == 0) return -1;
  for (; i < length; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != ';') {
      if (text[i - 1] != ';' && text[i - 1] != ' ' && text[i - 1] != '\t') return -1;
      break;
    }
  return static_cast<int32_t>(value);
}

const char kBodyTooLongText[] = "Firewall error. The reply body of the proxy is too long.";
}  // namespace

int FirewallNegotiation::OnTunnelBytes(const char* data, uint32_t n) {
  while (n > 0 && Negotiating) {
    if (state_ == kChallengeBody) {
      const uint32_t want = static_cast<uint32_t>(expected_ - received_);
      const uint32_t take = n < want ? n : want;
      received_ += static_cast<int32_t>(take);
      data += take;
      n -= take;
      if (received_ >= expected_) {
        if (int r = OnChallengeBodyDone()) return r;
      }
      continue;
    }
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', n));
    const uint32_t take = lf ? static_cast<uint32_t>(lf - data) + 1 : n;
    headBytes_ += static_cast<int32_t>(take);
    if (line_.Length() + static_cast<int64_t>(take) > kFirewallLineLimit)
      return Fail("Firewall error. A line of the proxy's reply is too long.");
    if (headBytes_ > kFirewallHeadLimit)
      return Fail("Firewall error. The reply head of the proxy is too long.");
    if (line_.Append(data, take)) return Fail("Out of memory.");
    data += take;
    n -= take;
    if (!lf) break;
    ByteString line;
    int32_t length = line_.Length() - 1;
    if (length > 0 && line_[length - 1] == '\r') --length;
    if (line.Assign(line_.Data(), length)) return Fail("Out of memory.");
    line_.Clear();
    if (int r = OnTunnelLine(line.CStr(), line.Length(), data, n)) return r;
  }
  return 0;
}

int FirewallNegotiation::OnTunnelLine(const char* line, int32_t length, const char* rest,
                                      uint32_t restLength) {
  switch (state_) {
    case kFirstStatus:
    case kSecondStatus:
      // Blank lines before a status line carry nothing.
      if (length == 0) return 0;
      return OnStatusLine(line, length);
    case kChallengeHeaders:
      if (length == 0) return OnChallengeHeadEnd();
      return OnChallengeHeader(line, length);
    case kChunkSize: {
      if (length == 0) return 0;
      const int32_t size = ParseChunkSize(line, length);
      if (size < 0)
        return Fail("Firewall error. The chunked reply body of the proxy is malformed.");
      if (static_cast<int64_t>(bodyTotal_) + size > kFirewallBodyLimit)
        return Fail(kBodyTooLongText);
      bodyTotal_ += size;
      expected_ = size;
      received_ = 0;
      state_ = size == 0 ? kChunkTrailer : kChallengeBody;
      return 0;
    }
    case kChunkTrailer:
      // Trailer fields are dropped; the empty line ends the body.
      return length == 0 ? AnswerChallenge() : 0;
    case kSuccessHeaders:
      // The success head never reaches the data path.
      if (length != 0) return 0;
      return Finish(rest, static_cast<int32_t>(restLength));
    default:
      return 0;
  }
}

int FirewallNegotiation::OnStatusLine(const char* line, int32_t length) {
  const bool first = state_ == kFirstStatus;
  headBytes_ = length;
  int32_t codeStart = 0;
  while (codeStart < length && line[codeStart] != ' ') ++codeStart;
  if (codeStart < length) ++codeStart;
  int32_t codeEnd = codeStart;
  while (codeEnd < length && line[codeEnd] != ' ') ++codeEnd;
  const int32_t reasonStart = codeEnd < length ? codeEnd + 1 : length;
  const int32_t codeLength = codeEnd - codeStart;
  const char* code = line + codeStart;
  const bool success = codeLength == 3 && code[0] == '2';
  const bool challenge =
      codeLength == 3 && (std::memcmp(code, "401", 3) == 0 || std::memcmp(code, "407", 3) == 0);
  const bool digest = Type == 6;
  if (first && challenge) {
    expected_ = received_ = bodyTotal_ = 0;
    chunked_ = false;
    challenge_.Clear();
    haveDigestChallenge_ = false;
    state_ = kChallengeHeaders;
    return 0;
  }
  // An NTLM or Negotiate tunnel opens at once only with 200; a Digest one with any 2xx.
  if (success && (!first || digest || std::memcmp(code, "200", 3) == 0)) {
    state_ = kSuccessHeaders;
    return 0;
  }
  ByteString message;
  if (first) {
    message.AppendCStr(digest ? "Firewall error while attempting digest authentication. "
                              : "Firewall error while attempting NTLM authentication. ");
    message.AppendCStr("Expected 401 or 407 but got: ");
  } else {
    message.AppendCStr(digest ? "Firewall error after digest authentication. "
                              : "Firewall error after NTLM authentication. ");
    message.AppendCStr("Expected a status code beginning with 2 but got: ");
  }
  message.Append(code, codeLength);
  message.AppendByte(' ');
  message.Append(line + reasonStart, length - reasonStart);
  ByteString description;
  description.Append(line, length);
  return StatusFail(description.CStr(), message.CStr());
}

int FirewallNegotiation::OnChallengeHeader(const char* line, int32_t length) {
  int32_t colon = 0;
  bool quoted = false;
  for (; colon < length; ++colon) {
    if (line[colon] == '"') quoted = !quoted;
    if (line[colon] == ':' && !quoted) break;
  }
  if (colon >= length) return 0;
  int32_t nameEnd = colon;
  while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t')) --nameEnd;
  int32_t v = colon + 1;
  while (v < length && (line[v] == ' ' || line[v] == '\t')) ++v;
  int32_t valueEnd = length;
  while (valueEnd > v && (line[valueEnd - 1] == ' ' || line[valueEnd - 1] == '\t')) --valueEnd;
  const char* value = line + v;
  const int32_t valueLength = valueEnd - v;
  if (http::EqualsNoCase(line, nameEnd, "Content-Length", 14)) {
    const int32_t size = ParseLength(value, valueLength, kFirewallBodyLimit);
    if (size < 0) return Fail(kBodyTooLongText);
    expected_ = size;
    received_ = 0;
    return 0;
  }
  if (http::EqualsNoCase(line, nameEnd, "Transfer-Encoding", 17)) {
    if (http::EqualsNoCase(value, valueLength, "chunked", 7)) chunked_ = true;
    return 0;
  }
  if (!http::EqualsNoCase(line, nameEnd, "Proxy-Authenticate", 18)) return 0;
  int32_t word = 0;
  while (word < valueLength && value[word] != ' ') ++word;
  const int32_t after = word < valueLength ? word + 1 : valueLength;
  if (Type == 6) {
    // The first Digest challenge is answered; a proxy may offer others after it.
    if (haveDigestChallenge_ || !http::EqualsNoCase(value, word, "Digest", 6)) return 0;
    haveDigestChallenge_ = true;
    if (Digest.ParseChallenge(value + after, valueLength - after)) return Fail("Out of memory.");
    return 0;
  }
  // Only the challenge of the scheme being used: a proxy lists each scheme it offers.
  const char* scheme = GetAuthSchemeName();
  if (!http::EqualsNoCase(value, word, scheme, static_cast<int32_t>(std::strlen(scheme)))) return 0;
  if (challenge_.Assign(value + after, valueLength - after)) return Fail("Out of memory.");
  return 0;
}

int FirewallNegotiation::OnChallengeHeadEnd() {
  if (chunked_) {
    state_ = kChunkSize;
    return 0;
  }
  state_ = kChallengeBody;
  if (expected_ == 0) return OnChallengeBodyDone();
  return 0;
}

int FirewallNegotiation::OnChallengeBodyDone() {
  if (chunked_) {
    state_ = kChunkSize;
    return 0;
  }
  return AnswerChallenge();
}

int FirewallNegotiation::AnswerChallenge() {
  expected_ = received_ = bodyTotal_ = 0;
  chunked_ = false;
  headBytes_ = 0;
  state_ = kSecondStatus;
  if (Type == 6) return SendDigestConnect(true);
  return SendTokenConnect(challenge_.CStr());
}

}  // namespace tavrel
