// Any field of a contact by a path into its raw JSON ("/json/organizations/[1]/name"): read as
// the JSON text it stands as, or set (creating a missing member, or the element one past an
// array's end) on a parser of its own, so that a failure leaves the raw JSON as it was.
#pragma once

#include <cstdint>

#include "components/gmail/portable/gmail_records.h"
#include "core/engine_base.h"

namespace tavrel {

// The element's JSON text; for a member, only its value. 0 or the document's code (with its
// text on engine).
int GmailGetContactField(EngineBase& engine, const GmailContact& contact, const char* path,
                         ByteString& value);
// Sets the element to the value of the type (the JSON value types: 0 object ... 5 null) and
// stores the edited document as the contact's raw JSON, marking "JSON". 0, 1301 for a path
// without "/", 202 for a number text that is no JSON number, or the document's code.
int GmailSetContactField(EngineBase& engine, GmailContact& contact, const char* path,
                         const char* value, int32_t type);

}  // namespace tavrel
