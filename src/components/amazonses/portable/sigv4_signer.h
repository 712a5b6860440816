// AWS Signature Version 4 as one function of the request's parts: the canonical request, the
// string to sign, the signing key chain and the signature, with no clock and no connection, so
// every row of a signature table can be checked on it directly.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/string_list.h"

namespace tavrel {

constexpr int32_t kSHA256ProviderId = 23 + 2;  // the provider's id of SHA-256
constexpr int32_t kHMACSHA256ProviderId = 47;

struct SigV4Input {
  const char* method = "";
  // The request path as the client keeps it (with or without its leading "/").
  const char* path = "";
  // Replace every "%2F" of the path by "/" in the canonical URI.
  bool decodeSlashes = true;
  // The query pairs as they are sent; bytes a request line cannot carry are encoded on the way.
  const StringList* queryNames = nullptr;
  const StringList* queryValues = nullptr;
  // Every signed header, "host" among them; names in any case.
  const StringList* headerNames = nullptr;
  const StringList* headerValues = nullptr;
  const char* payloadHash = "";
  const char* amzDate = "";  // "YYYYMMDDTHHMMSSZ"
  const char* accessKey = "";
  const char* secretKey = "";
  const char* region = "";
  const char* service = "";
};

struct SigV4Output {
  ByteString canonicalRequest;
  ByteString stringToSign;
  ByteString credentialScope;
  ByteString signedHeaders;
  ByteString signature;  // lower-case hex
  ByteString authorization;
};

// Builds every text of output from input: 0, 200 when a text cannot grow, or the hash
// provider's code.
int SignV4Core(const SigV4Input& input, SigV4Output& output);

// The parts of the signature, for the callers and tests that need them alone.
int CanonicalURI(const char* path, bool decodeSlashes, ByteString& out);
int CanonicalQuery(const StringList& names, const StringList& values, ByteString& out);
// The canonical header block (each line ending in LF) and the signed header names.
int CanonicalHeaders(const StringList& names, const StringList& values, ByteString& block,
                     ByteString& signedNames);
// k4 of the key chain: HMAC-SHA256 over date stamp, region, service and "aws4_request".
int SigV4SigningKey(const char* secretKey, const char* dateStamp, const char* region,
                    const char* service, ByteString& key);
// Lower-case hex of SHA-256 of data.
int SHA256Hex(const void* data, int32_t length, ByteString& out);

// The host of a URL as the HTTP client writes it into the Host header: the authority without
// user information, its default port (80 for http, 443 for https) left out.
int SigningHostOfURL(const char* url, ByteString& host);

// Sorts two parallel lists in place in the canonical query order (names, then values, in byte
// order), so the pairs are sent in the order they were signed.
int SortQueryLists(StringList& names, StringList& values);

}  // namespace tavrel
