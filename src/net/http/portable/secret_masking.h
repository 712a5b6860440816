// Masking of credentials in texts bound for a log: the values of token, code, secret, password
// and assertion parameters in URL-encoded forms and of such members in JSON, each replaced by
// "******". Both scans follow the text's own structure (fields between '&', JSON strings with
// their escapes), so blanks, escaped quotes or escaped names do not hide a value.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"

namespace tavrel {

extern const char kSecretMask[];  // "******"

// Whether a parameter or member name (compared without case) carries a credential:
// access_token, id_token, refresh_token, code, code_verifier, client_secret, client_assertion,
// assertion, device_code, password.
bool IsSecretParameter(const char* name, int32_t length);

// Masks the values of secret fields of the form that starts at from and runs to the end of the
// text or, with stopAtHash, to a '#' (a URL's query; its fragment is a form of its own).
int MaskFormFields(ByteString& text, int32_t from, bool stopAtHash);

// Masks the value of every JSON member whose name (after unescaping) is one of names, or a secret
// parameter when names is null. A string value becomes "******" inside its quotes, a scalar
// becomes ******; a value the text cuts short is masked to the end of the text.
int MaskJSONMembers(ByteString& text, const char* const* names, int32_t count);

}  // namespace tavrel
