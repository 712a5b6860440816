// The fixed parts of the Google services the Gmail engine talks to: the two API bases, the
// OAuth endpoints and scopes, and what each ResponseType asks for and reads.
#pragma once

#include <cstdint>

namespace tavrel {

constexpr char kGmailAPIBase[] = "https://gmail.googleapis.com/gmail/v1/users";
constexpr char kPeopleAPIBase[] = "https://people.googleapis.com/v1";
constexpr char kGmailAPIHost[] = "gmail.googleapis.com";
constexpr char kPeopleAPIHost[] = "people.googleapis.com";
constexpr char kGoogleAuthorizationURL[] = "https://accounts.google.com/o/oauth2/auth";
constexpr char kGoogleTokenURL[] = "https://accounts.google.com/o/oauth2/token";
constexpr char kGmailDefaultScopes[] =
    "https://www.googleapis.com/auth/contacts https://www.googleapis.com/auth/gmail.readonly "
    "https://www.googleapis.com/auth/gmail.modify https://www.googleapis.com/auth/gmail.compose "
    "https://mail.google.com/";

// The "format" a message request names for a ResponseType.
inline const char* GmailFormatName(int32_t responseType) {
  switch (responseType) {
    case 2:
      return "METADATA";
    case 3:
    case 4:
      return "MINIMAL";
    default:
      return "FULL";
  }
}
// How deep a ResponseType reads: payload headers below 3, parts below 2, attachment data only
// at 0; only 4 lists without fetching each message.
inline bool GmailParsesHeaders(int32_t responseType) {
  return responseType < 3;
}
inline bool GmailParsesParts(int32_t responseType) {
  return responseType < 2;
}
inline bool GmailDownloadsAttachments(int32_t responseType) {
  return responseType == 0;
}
inline bool GmailFetchesListedMessages(int32_t responseType) {
  return responseType != 4;
}

}  // namespace tavrel
