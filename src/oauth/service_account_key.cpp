#include "oauth/service_account_key.h"

#include <cstring>

#include "core/file_names.h"
#include "docs/json/json_document.h"
#include "oauth/token_response.h"

namespace tavrel {

namespace {

struct Member {
  const char* path;
  bool ServiceAccountKey::*found;
  ByteString ServiceAccountKey::*text;
};

const Member kMembers[] = {
    {"/json/client_email", &ServiceAccountKey::hasClientEmail, &ServiceAccountKey::clientEmail},
    {"/json/client_id", &ServiceAccountKey::hasClientId, &ServiceAccountKey::clientId},
    {"/json/token_uri", &ServiceAccountKey::hasTokenURI, &ServiceAccountKey::tokenURI},
    {"/json/auth_uri", &ServiceAccountKey::hasAuthURI, &ServiceAccountKey::authURI},
};

// The member's text when the path exists; a failing selection reports the document's error.
int ReadMember(JSONDocument& document, const char* path, bool& found, ByteString& text,
               ByteString& errorText) {
  if (!document.HasXPath(path)) return 0;
  if (int rc = document.SetXPath(path)) {
    errorText.AssignString(document.LastErrorText);
    return rc;
  }
  found = true;
  return text.AssignCStr(document.GetXText());
}

}  // namespace

int ReadServiceAccountKey(const char* value, ServiceAccountKey& key, ByteString& errorText) {
  if (!value) value = "";
  WipingString text;
  // A value that does not name a readable file is the JSON text itself.
  if (!*value || std::strchr(value, '{') || ReadFileToBytes(value, text) != 0) {
    if (int rc = text.AssignCStr(value)) return rc;
  }
  JSONDocument document;
  if (PrepareAnswerDocument(document)) return kResultKeyDocument;
  int rc = document.Parse(text.CStr(), text.Length());
  if (!rc) rc = document.CheckEndState();
  if (rc) {
    errorText.AssignString(document.LastErrorText);
    return rc;
  }
  rc = ReadMember(document, "/json/private_key", key.hasPrivateKey, key.privateKey, errorText);
  for (const Member& member : kMembers) {
    if (!rc) rc = ReadMember(document, member.path, key.*member.found, key.*member.text, errorText);
  }
  return rc;
}

}  // namespace tavrel
