// Masking of secrets before an OAuth log line or error text leaves the engine: tokens, client
// secrets, passwords, codes, verifiers and assertions are replaced by "******".
#pragma once

#include "core/text/byte_string.h"

namespace tavrel {

extern const char kMaskedValue[];  // "******"

// For every "name=" in the text: the value up to the first '&', space, CR, LF, tab or ',' (a
// delimiter that ends the text belongs to the value) is replaced everywhere in the text.
int MaskFormValue(ByteString& text, const char* name);
// Every JSON member of that name, read by the JSON structure (blanks around the colon, escapes in
// the name or value): its string value becomes "\"******\"", to the end of a text that cuts it.
int MaskJSONValue(ByteString& text, const char* name);

// Every form field that carries a secret, masked in turn.
int MaskFormSecrets(ByteString& text);
// Every JSON member that carries a secret, masked in turn.
int MaskJSONSecrets(ByteString& text);
// Masks the text as its log tag asks: "RequestHeaders", "RequestBody" and "Info" as a form,
// "ResponseBody" as JSON and then as a form (a token endpoint may answer form-encoded); any
// other tag leaves it unchanged.
int MaskLogText(ByteString& text, const char* tag);

}  // namespace tavrel
