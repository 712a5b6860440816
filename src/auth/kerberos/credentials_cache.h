// MIT FILE credential caches, version 4 (0x0504): an existing ticket-granting ticket in place of
// the AS exchange. Only read.
#pragma once

#include <cstdint>

#include "core/text/byte_string.h"
#include "core/text/ptr_array.h"
#include "core/text/string_list.h"

namespace tavrel {

struct CCacheCredential {
  TextString Client;  // components joined by "/", then "@" and the realm
  TextString Server;
  int32_t KeyType = 0;
  WipingString Key;
  uint32_t AuthTime = 0, StartTime = 0, EndTime = 0, RenewTill = 0;
  StringList Addresses;          // raw records, type and length included
  StringList AuthorizationData;  // raw records, type and length included
  bool IsSessionKey = false;
  uint32_t TicketFlags = 0;
  ByteString Ticket;  // DER Ticket
  ByteString SecondTicket;
};

using CCacheCredentialList = PtrArray<CCacheCredential, Deletion::kDelete>;

// Reads the credentials of the file; those lacking a client, server, key type, key or ticket are
// dropped. 202 with the reason in errorText for a file that cannot be read or does not parse.
int ReadCredentialsCacheFile(const char* fileName, uint32_t codePage, CCacheCredentialList& out,
                             TextString& errorText);
int ReadCredentialsCache(const ByteString& image, CCacheCredentialList& out, TextString& errorText);

// The first credential whose client is user at realm (both exact), or -1.
int32_t FindCredential(const CCacheCredentialList& list, const char* user, const char* realm);

// A realm text as the cache reader accepts it: not empty, an unescaped "@" never last and
// followed by more, and no byte of 141 or more.
bool IsValidRealmText(const ByteString& realm);

}  // namespace tavrel
