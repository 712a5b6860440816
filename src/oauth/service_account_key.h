// A service-account key in JSON (a file name or the text itself): the private key, the client's
// e-mail address and id, and the token and authorization endpoints.
#pragma once

#include "core/text/byte_string.h"

namespace tavrel {

constexpr int kResultKeyDocument = 812;

struct ServiceAccountKey {
  bool hasPrivateKey = false, hasClientEmail = false, hasClientId = false;
  bool hasTokenURI = false, hasAuthURI = false;
  WipingString privateKey;
  ByteString clientEmail, clientId, tokenURI, authURI;
};

// Reads the key: 0, or the JSON document's code with its text in errorText (812 without a text
// when the document cannot be reset).
int ReadServiceAccountKey(const char* value, ServiceAccountKey& key, ByteString& errorText);

}  // namespace tavrel
