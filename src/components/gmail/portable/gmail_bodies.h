// The JSON request bodies of the Gmail and People operations that are written by hand or from
// records: the batch delete, the label change, a contact's update body and the field list of
// its update. The refusals (a draft id in a batch delete, an unknown label) leave their text
// and code on the engine given and answer 1301 before anything is sent.
#pragma once

#include <cstdint>

#include "components/gmail/portable/gmail_records.h"
#include "core/engine_base.h"
#include "core/text/byte_string.h"
#include "docs/json/json_parser.h"

namespace tavrel {

constexpr int kResultGmailBadArgument = 1301;
constexpr int kResultGmailBadIndex = 1302;  // an item index outside its list

// Appends {"ids": [...]} of the ids separated by ";" (draft ids, starting with "r", refused).
int GmailBuildBatchDeleteJson(EngineBase& engine, ByteString& body, const char* idList);
// Appends {"addLabelIds": [...]} (add) or {"removeLabelIds": [...]} of the label names separated
// by ";", each replaced by the id of the label of that name (without case) in labels.
int GmailBuildModifyLabelsJson(EngineBase& engine, ByteString& body, const char* labelList,
                               bool add, const GmailMessageHeaderList& labels);

// The update body of a contact with writer (reset first): its raw JSON when "JSON" is marked,
// else the etag and the marked fields. Walking the entries leaves the contact's current e-mail,
// phone and membership at their last entries.
int GmailBuildContactJson(JSONParser& writer, GmailContact& contact, ByteString& body);
// The "updatePersonFields" value of a body: its root's members that are updatable People
// fields, in order, joined by ",".
int GmailBuildUpdateFieldList(const ByteString& body, ByteString& fields);

// The body of a new contact: names with the given and family name (each when not empty) and
// the address as a "home" e-mail when not empty.
int GmailBuildNewContactJson(JSONParser& writer, const char* givenName, const char* familyName,
                             const char* email, ByteString& body);

}  // namespace tavrel
