/* A host program that works on a Gmail mailbox and its contacts through tavrel.dll: it loads
 * the library at run time, creates a Gmail object, obtains a token through the system browser
 * (an authorization-code grant with PKCE and the library's redirect server), and runs a whole
 * session of messages, labels, drafts and contacts.
 *
 * usage: gmail_host SERVICE_PORT CA_FILE OUT_DIR [wide]
 *   SERVICE_PORT  the plain port of the service: its OAuth endpoints, and the proxy that
 *                 tunnels to the Google host names
 *   CA_FILE       the PEM file of the CA that issued the service's certificate
 *   OUT_DIR       where the host leaves the files it attaches and the raw message it sent
 *   wide          asks for UTF-16 event texts and sets and reads some texts in UTF-16
 * Prints each event it sees, then "ok" and exits 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "tavrel.h"

/* These types describe the exports that main looks up by name. The calling convention has to match
   the library's, because on 32-bit Windows a __stdcall callee removes its own arguments from the
   stack. */
typedef void*(__stdcall* CreateFn)(TavrelEventCallback, void*, void*, int);
typedef int(__stdcall* DestroyFn)(void*);
/* The result is a pointer-sized value that holds either a text or data address or a plain number,
   depending on the property. The int* receives the byte length where the caller asks for one. */
typedef void*(__stdcall* GetFn)(void*, int, int, int*, int);
typedef int(__stdcall* SetFn)(void*, int, int, void*, int);
typedef int(__stdcall* DoFn)(void*, int, int, void*[], int[], int);
typedef const char*(__stdcall* TextFn)(void*);

/* Property indexes of the Gmail component. */
enum {
  /* These values go to get and set as they are. Adding 10000 to a text property's index selects
     its UTF-16 form, so 82 becomes 10082. */
  kAttachmentData = 1,
  kAuthorization = 2,
  kContactCount = 7,
  kContactEmailAddress = 9,
  kContactId = 16,
  kListContactsMarker = 34,
  kMessageRaw = 35,
  kMessageAttachments = 36,
  kMessageBody = 38,
  kTotalMessageCount = 41,
  kMessageIndex = 46,
  kMessageInfoCount = 47,
  kMessageInfoId = 52,
  kMessageInfoLabels = 54,
  kMessageInfoSubject = 57,
  kMessagePartCount = 61,
  kMessagePartAttachmentId = 62,
  kMessagePartData = 64,
  kMessagePartFilename = 65,
  kMessageSubject = 68,
  kMessageTo = 69,
  kListMessagesMarker = 70,
  kOAuthClientId = 74,
  kOAuthClientSecret = 76,
  kOAuthServerAuthURL = 81,
  kOAuthServerTokenURL = 82,
  kProxyPort = 87,
  kProxyServer = 88,
  kSSLProvider = 145,
};
/* Methods. */
enum {
  kAddLabels = 2,
  kAuthorize = 4,
  kConfig = 5,
  kGetProfile = 6,
  kCreateContact = 7,
  kCreateDraft = 8,
  kTrashMessage = 9,
  kDeleteContact = 10,
  kDeleteMessages = 12,
  kGetContactField = 14,
  kListContactGroups = 16,
  kListContacts = 17,
  kListMessages = 19,
  kRemoveLabels = 20,
  kUntrashMessage = 22,
  kRetrieveAttachment = 23,
  kRetrieveMessage = 25,
  kRetrieveMessageInfo = 26,
  kRetrieveMessageRaw = 27,
  kSearch = 28,
  kSendCustomRequest = 29,
  kSendDraft = 30,
  kSendMail = 31,
  kSetContactField = 32,
  kUpdateContact = 33,
};
/* Events. */
enum {
  /* Only the first value is written out and the rest count up from it, so kEventError is 3,
     kEventMessageInfo 6 and kEventTransfer 10. Inserting or reordering a name would shift every
     later id. */
  kEventContactGroupList = 1,
  kEventContactList,
  kEventError,
  kEventLog,
  kEventMessageHeader,
  kEventMessageInfo,
  kEventMessagePart,
  kEventSSLServerAuthentication,
  kEventSSLStatus,
  kEventTransfer,
};

/* Main fills these six pointers once, before creating the object, and the helpers below call
   through them without a check of their own. */
static CreateFn create;
static DestroyFn destroy;
static GetFn get;
static SetFn set;
static DoFn run;
static TextFn lastError;
/* The wide flag must be set before the object is created, since EventText relies on it to decide
   how to read each event text. The failure count decides the last line printed and the exit code. */
static int wideEvents, failures;
/* OnEvent counts events here so that main can compare the totals with what the lists report. */
static int messageInfos, contactEvents, groupEvents;

/* Converts one event parameter to a printable narrow string; a null parameter gives an empty one.
   The result lives in a static buffer, so it must be used before four more calls have been made. */
static const char* EventText(void* param) {
  static char text[4][1024];
  static int next;
  /* Four buffers are used in turn because one printf may need several texts at once. A ContactList
     line takes three, which would overwrite each other in a single buffer. */
  char* out = text[next++ % 4];
  if (wideEvents) {
    WideCharToMultiByte(CP_UTF8, 0, param ? (const wchar_t*)param : L"", -1, out, 1024, NULL, NULL);
  } else {
    snprintf(out, 1024, "%s", param ? (const char*)param : "");
  }
  return out;
}

/* The library calls this while a method runs. Each case checks the parameter count before
   indexing, so params[11] is read only when twelve parameters arrived. Events without a case are
   ignored, and the return value is 0 for all of them. */
static int __stdcall OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  (void)context, (void)lengths;
  switch (id) {
    case kEventMessageInfo:
      if (count == 12) {
        printf("MessageInfo %s \"%s\" size %d\n", EventText(params[0]), EventText(params[4]),
               (int)(intptr_t)params[11]);
        ++messageInfos;
      }
      break;
    case kEventMessagePart:
      if (count == 6)
        printf("MessagePart %s \"%s\" size %d\n", EventText(params[0]), EventText(params[2]),
               (int)(intptr_t)params[4]);
      break;
    case kEventContactList:
      if (count == 3) {
        printf("ContactList %s \"%s\" %s\n", EventText(params[0]), EventText(params[1]),
               EventText(params[2]));
        ++contactEvents;
      }
      break;
    case kEventContactGroupList:
      if (count == 2) {
        printf("ContactGroupList %s \"%s\"\n", EventText(params[0]), EventText(params[1]));
        ++groupEvents;
      }
      break;
    case kEventError:
      if (count == 2) printf("Error %d %s\n", (int)(intptr_t)params[0], EventText(params[1]));
      break;
    case kEventSSLStatus:
      /* Only status texts that begin with the ten letters of "Negotiated" are printed; other SSL
         status messages are dropped. */
      if (count == 1 && strncmp(EventText(params[0]), "Negotiated", 10) == 0)
        printf("SSLStatus %s\n", EventText(params[0]));
      break;
    default:
      break;
  }
  return 0;
}

/* A failed check is printed and counted but does not stop the run, so later steps must cope with
   earlier failures. The do/while wrapper makes the macro a single statement, and __LINE__ gives
   the line of the check itself. */
#define CHECK(cond, what)                               \
  do {                                                  \
    if (!(cond)) {                                      \
      printf("FAILED: %s (line %d)\n", what, __LINE__); \
      ++failures;                                       \
    }                                                   \
  } while (0)

/* Reads a text property and turns a null result into "", so callers can pass it straight to strcmp
   or strstr. Main copies a text into its own array when it needs it across further calls. */
static const char* Text(void* gmail, int index, int arrayIndex) {
  const char* t = (const char*)get(gmail, index, arrayIndex, NULL, 0);
  return t ? t : "";
}
/* The number comes back in the pointer value itself, not in memory it points to, so it is cast and
   never dereferenced. */
static int Number(void* gmail, int index, int arrayIndex) {
  return (int)(intptr_t)get(gmail, index, arrayIndex, NULL, 0);
}
/* Sets the property at array index 0. Array properties such as a contact's e-mail address need a
   direct call to set with their own index. */
static int SetText(void* gmail, int index, const char* text) {
  return set(gmail, index, 0, (void*)text, 0);
}
static int SetNumber(void* gmail, int index, int value) {
  /* The number travels inside the pointer argument, the mirror image of how Number reads one. */
  return set(gmail, index, 0, (void*)(intptr_t)value, 0);
}

/* A method with up to four text parameters; prints its result. */
static int Do(void* gmail, int method, const char* name, int count, const char* a, const char* b,
              const char* c) {
  void* params[4] = {(void*)a, (void*)b, (void*)c, NULL};
  int lengths[4] = {0, 0, 0, 0};
  int rc = run(gmail, method, count, params, lengths, 0);
  /* The error text is fetched right after the failing call, before another call on the object can
     change it. On success only the name and 0 are printed. */
  printf("%s %d%s%s\n", name, rc, rc ? " " : "", rc ? lastError(gmail) : "");
  return rc;
}

/* Sends a setting or a query through the Config method, which leaves its answer in the second
   parameter slot. A failed call or a missing answer gives "?", so comparing the result with ""
   tells an accepted assignment from a failed one. The next call overwrites the static buffer. */
static const char* Config(void* gmail, const char* setting) {
  static char answer[4096];
  void* params[2] = {(void*)setting, NULL};
  int lengths[2] = {0, 0};
  int rc = run(gmail, kConfig, 2, params, lengths, 0);
  snprintf(answer, sizeof answer, "%s", rc == 0 && params[1] ? (const char*)params[1] : "?");
  return answer;
}

/* Returns the whole file in a buffer the caller must free, or NULL if the file does not open or
   memory runs out. The extra byte holds a terminating zero, so a text file can be used as a
   string: 100 bytes are stored in 101. */
static char* ReadFileBytes(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* data = (char*)malloc((size_t)*size + 1);
  /* A short read is reported as size -1, and the next line then puts the terminator at index 0, so
     the caller sees an empty string and not partial data. */
  if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) *size = -1;
  if (data) data[*size > 0 ? *size : 0] = 0;
  fclose(f);
  return data;
}

static int WriteFileBytes(const char* path, const char* data, long size) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  int ok = fwrite(data, 1, (size_t)size, f) == (size_t)size;
  /* The file is closed even when the write came up short. A failing fclose also counts, because
     buffered data may reach the disk only at that point. */
  return fclose(f) == 0 && ok;
}

/* The index of the listed message with that id, or -1. */
static int FindMessage(void* gmail, const char* id) {
  /* The search runs over the list the object currently holds, so an index is valid only until the
     list changes. Main looks the id up again after a fetch for this reason. */
  for (int i = 0; i < Number(gmail, kMessageInfoCount, 0); ++i)
    if (strcmp(Text(gmail, kMessageInfoId, i), id) == 0) return i;
  return -1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    printf("usage: gmail_host SERVICE_PORT CA_FILE OUT_DIR [wide]\n");
    /* Wrong usage exits with 2, which keeps it apart from 1 for a failed run. */
    return 2;
  }
  const int port = atoi(argv[1]);
  const char* outDir = argv[3];
  wideEvents = argc > 4 && strcmp(argv[4], "wide") == 0;
  HMODULE dll = LoadLibraryA("tavrel.dll");
  if (!dll) {
    printf("tavrel.dll did not load: %lu\n", GetLastError());
    return 1;
  }
  create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_Create");
  destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_Destroy");
  get = (GetFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_Get");
  set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_Set");
  run = (DoFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_Do");
  lastError = (TextFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_GetLastError");
  /* All six exports are checked together before the first one is called, so no helper can run with
     a null pointer. */
  if (!create || !destroy || !get || !set || !run || !lastError) {
    printf("missing export\n");
    return 1;
  }
  /* The last argument chooses the form of the event texts and must agree with wideEvents;
     otherwise EventText would read narrow text as UTF-16 or the reverse. */
  void* gmail = create(OnEvent, NULL, NULL, wideEvents ? 1 : 0);
  if (!gmail) {
    printf("Create failed\n");
    return 1;
  }

  /* The service through its proxy port, the own TLS engine with the test CA. */
  long caSize = 0;
  char* ca = ReadFileBytes(argv[2], &caSize);
  CHECK(ca != NULL, "the CA file");
  char setting[8192];
  /* The setting carries the certificate text itself, not the path of the file. If the file could
     not be read, the check above has already counted it and an empty value is sent. */
  snprintf(setting, sizeof setting, "SSLServerCACerts=%s", ca ? ca : "");
  free(ca);
  CHECK(strcmp(Config(gmail, setting), "") == 0, "SSLServerCACerts");
  CHECK(SetText(gmail, kProxyServer, "127.0.0.1") == 0, "ProxyServer");
  CHECK(SetNumber(gmail, kProxyPort, port) == 0, "ProxyPort");
  CHECK(SetNumber(gmail, kSSLProvider, 2) == 0, "SSLProvider");
  char url[256];
  snprintf(url, sizeof url, "http://127.0.0.1:%d/o/oauth2/auth", port);
  CHECK(SetText(gmail, kOAuthServerAuthURL, url) == 0, "OAuthServerAuthURL");
  snprintf(url, sizeof url, "http://127.0.0.1:%d/o/oauth2/token", port);
  if (wideEvents) {
    wchar_t wide[256];
    MultiByteToWideChar(CP_UTF8, 0, url, -1, wide, 256);
    /* The index is 10000 + 82 here. Whichever branch ran, the narrow read below must return the
       same URL, which also tests the conversion from UTF-16. */
    CHECK(set(gmail, 10000 + kOAuthServerTokenURL, 0, wide, 0) == 0, "OAuthServerTokenURL");
  } else {
    CHECK(SetText(gmail, kOAuthServerTokenURL, url) == 0, "OAuthServerTokenURL");
  }
  CHECK(strcmp(Text(gmail, kOAuthServerTokenURL, 0), url) == 0, "the token URL reads back");
  CHECK(SetText(gmail, kOAuthClientId, "app") == 0, "OAuthClientId");
  /* The value contains characters with a special meaning in form-encoded data, so a token request
     that did not escape them would carry a different secret. */
  CHECK(SetText(gmail, kOAuthClientSecret, "s3cr&t+/=") == 0, "OAuthClientSecret");

  /* The browser, the redirect server and the token exchange. */
  CHECK(Do(gmail, kAuthorize, "Authorize", 0, NULL, NULL, NULL) == 0, "Authorize");
  CHECK(strcmp(Text(gmail, kAuthorization, 0), "") == 0, "Authorization stays empty");

  /* A message with a text body and two attachments, one of them 1 MB of binary bytes. */
  char small[512], large[512];
  snprintf(small, sizeof small, "%s\\notes.txt", outDir);
  snprintf(large, sizeof large, "%s\\data.bin", outDir);
  const long largeSize = 1 << 20;
  char* bytes = (char*)malloc((size_t)largeSize);
  /* Multiplying by 7 makes each run of 256 bytes contain every byte value, zero included, and i /
     256 shifts the pattern from one run to the next. Byte 1 is 7, and byte 256 is 1792 + 1 = 1793,
     which masks to 1. */
  for (long i = 0; i < largeSize; ++i) bytes[i] = (char)((i * 7 + i / 256) & 0xff);
  /* The length 25 is 12 bytes for the first line and 13 for the second, line ends included and the
     terminating zero left out. */
  CHECK(WriteFileBytes(small, "first line\r\nsecond line\r\n", 25), "notes.txt");
  CHECK(WriteFileBytes(large, bytes, largeSize), "data.bin");
  char attachments[1100];
  /* Both paths go into one property, separated by a semicolon. */
  snprintf(attachments, sizeof attachments, "%s;%s", small, large);
  CHECK(SetText(gmail, kMessageTo, "Bob <bob@example.com>") == 0, "MessageTo");
  CHECK(SetText(gmail, kMessageSubject, "Quarterly numbers") == 0, "MessageSubject");
  CHECK(SetText(gmail, kMessageBody, "Hello Bob,\r\nthe numbers are attached.\r\n") == 0,
        "MessageBody");
  CHECK(SetText(gmail, kMessageAttachments, attachments) == 0, "MessageAttachments");
  CHECK(Do(gmail, kSendMail, "SendMail", 0, NULL, NULL, NULL) == 0, "SendMail");
  char sentId[128];
  /* The id is copied because later Config calls reuse the buffer it is returned in, while the id
     is needed until the message is deleted. */
  snprintf(sentId, sizeof sentId, "%s", Config(gmail, "SentMessageID"));
  printf("SentMessageID %s\n", sentId);
  CHECK(sentId[0] != 0, "a sent message id");

  /* The listing: each message raises MessageInfo from the list and from its fetch. */
  messageInfos = 0;
  CHECK(Do(gmail, kListMessages, "ListMessages", 2, "", "", NULL) == 0, "ListMessages");
  const int listed = Number(gmail, kMessageInfoCount, 0);
  printf("listed %d\n", listed);
  CHECK(listed >= 1 && messageInfos == 2 * listed, "two MessageInfo events per message");
  CHECK(FindMessage(gmail, sentId) >= 0, "the sent message is listed");

  /* The message read whole at ResponseType 0: the attachment's part data and its own fetch. */
  CHECK(strcmp(Config(gmail, "ResponseType=0"), "") == 0, "ResponseType");
  CHECK(Do(gmail, kRetrieveMessage, "RetrieveMessage", 1, sentId, NULL, NULL) == 0,
        "RetrieveMessage");
  const int at = FindMessage(gmail, sentId);
  /* The selected message determines whose parts the part properties return, so the index is set
     before the parts are read. */
  CHECK(at >= 0 && SetNumber(gmail, kMessageIndex, at) == 0, "MessageIndex");
  int part = -1;
  for (int i = 0; i < Number(gmail, kMessagePartCount, 0); ++i)
    if (strcmp(Text(gmail, kMessagePartFilename, i), "data.bin") == 0) part = i;
  CHECK(part >= 0, "the binary part");
  if (part >= 0) {
    int length = -1;
    /* The length is asked for because the data contains zero bytes and cannot be measured as a
       string. It starts at -1 and is compared first, so memcmp runs only when both sides have the
       full size. */
    const char* data = (const char*)get(gmail, kMessagePartData, part, &length, 0);
    CHECK(data && length == largeSize && memcmp(data, bytes, (size_t)largeSize) == 0,
          "MessagePartData equals the file");
    char attachmentId[1024];
    /* The id is copied out of the object before it is passed back in as a parameter of the next
       call. */
    snprintf(attachmentId, sizeof attachmentId, "%s", Text(gmail, kMessagePartAttachmentId, part));
    CHECK(Do(gmail, kRetrieveAttachment, "RetrieveAttachment", 2, sentId, attachmentId, NULL) == 0,
          "RetrieveAttachment");
    length = -1;
    data = (const char*)get(gmail, kAttachmentData, 0, &length, 0);
    CHECK(data && length == largeSize && memcmp(data, bytes, (size_t)largeSize) == 0,
          "AttachmentData equals the file");
  }
  /* The raw message as the service stored it, for the test to parse. */
  CHECK(Do(gmail, kRetrieveMessageRaw, "RetrieveMessageRaw", 1, sentId, NULL, NULL) == 0,
        "RetrieveMessageRaw");
  int rawLength = -1;
  const char* raw = (const char*)get(gmail, kMessageRaw, 0, &rawLength, 0);
  char rawPath[512];
  snprintf(rawPath, sizeof rawPath, "%s\\sent.eml", outDir);
  /* The raw message includes the encoded attachment as well as its headers, so it must be longer
     than the 1 MB file alone. */
  CHECK(raw && rawLength > largeSize && WriteFileBytes(rawPath, raw, rawLength), "sent.eml");

  /* Labels by name; RetrieveMessageInfo shows names while ResolveLabelNames is on. */
  CHECK(Do(gmail, kAddLabels, "AddLabels", 2, sentId, "Work", NULL) == 0, "AddLabels");
  CHECK(strcmp(Config(gmail, "ResolveLabelNames=true"), "") == 0, "ResolveLabelNames");
  CHECK(Do(gmail, kRetrieveMessageInfo, "RetrieveMessageInfo", 1, sentId, NULL, NULL) == 0,
        "RetrieveMessageInfo");
  const int info = FindMessage(gmail, sentId);
  printf("labels %s\n", info >= 0 ? Text(gmail, kMessageInfoLabels, info) : "?");
  CHECK(info >= 0 && strstr(Text(gmail, kMessageInfoLabels, info), "Work"), "label names");
  CHECK(Do(gmail, kRemoveLabels, "RemoveLabels", 2, sentId, "Work", NULL) == 0, "RemoveLabels");

  /* Midway the service forgets its tokens: the next call refreshes once and succeeds. */
  char control[256];
  snprintf(control, sizeof control, "http://127.0.0.1:%d/control/revoke", port);
  CHECK(SetText(gmail, kProxyServer, "") == 0, "no proxy for the control request");
  CHECK(Do(gmail, kSendCustomRequest, "SendCustomRequest", 3, "POST", control, "") == 0, "revoke");
  /* The proxy must be restored before the next mailbox call, since the Google host names are
     reached only through its tunnel. */
  CHECK(SetText(gmail, kProxyServer, "127.0.0.1") == 0, "the proxy again");

  /* A draft, sent; a search; the profile. */
  CHECK(SetText(gmail, kMessageAttachments, "") == 0, "no attachments");
  CHECK(SetText(gmail, kMessageSubject, "Draft for later") == 0, "draft subject");
  CHECK(Do(gmail, kCreateDraft, "CreateDraft", 0, NULL, NULL, NULL) == 0, "CreateDraft");
  char draftId[128];
  /* After CreateDraft the new draft's id is read from row 0 of the message list. */
  snprintf(draftId, sizeof draftId, "%s", Text(gmail, kMessageInfoId, 0));
  printf("draft %s\n", draftId);
  CHECK(draftId[0] == 'r', "a draft id");
  CHECK(Do(gmail, kSendDraft, "SendDraft", 1, draftId, NULL, NULL) == 0, "SendDraft");
  CHECK(Do(gmail, kSearch, "Search", 1, "subject:Quarterly", NULL, NULL) == 0, "Search");
  CHECK(Do(gmail, kGetProfile, "GetProfile", 0, NULL, NULL, NULL) == 0, "GetProfile");
  printf("TotalMessageCount %d\n", Number(gmail, kTotalMessageCount, 0));
  /* At least two messages are expected because this run has sent one directly and one as a draft. */
  CHECK(Number(gmail, kTotalMessageCount, 0) >= 2, "TotalMessageCount");
  CHECK(Do(gmail, kTrashMessage, "TrashMessage", 1, sentId, NULL, NULL) == 0, "TrashMessage");
  CHECK(Do(gmail, kUntrashMessage, "UntrashMessage", 1, sentId, NULL, NULL) == 0, "UntrashMessage");
  CHECK(Do(gmail, kDeleteMessages, "DeleteMessages", 1, sentId, NULL, NULL) == 0, "DeleteMessages");
  /* No new listing is made after the deletion, so this checks that DeleteMessages itself removes
     the entry from the object's list. */
  CHECK(FindMessage(gmail, sentId) < 0, "the deleted message is gone from the list");
  CHECK(Do(gmail, kTrashMessage, "TrashMessage", 1, "r1", NULL, NULL) == 1301, "no drafts");

  /* Contacts: the groups, the contacts in pages of one, a new one, an update, fields by path. */
  CHECK(Do(gmail, kListContactGroups, "ListContactGroups", 0, NULL, NULL, NULL) == 0,
        "ListContactGroups");
  CHECK(groupEvents >= 1, "ContactGroupList events");
  CHECK(strcmp(Config(gmail, "ContactsPageSize=1"), "") == 0, "ContactsPageSize");
  int pages = 0;
  do {
    CHECK(Do(gmail, kListContacts, "ListContacts", 0, NULL, NULL, NULL) == 0, "ListContacts");
  } while (Text(gmail, kListContactsMarker, 0)[0] && ++pages < 10);
  printf("contacts %d in %d pages\n", Number(gmail, kContactCount, 0), pages + 1);
  CHECK(Number(gmail, kContactCount, 0) == 2 && pages == 1, "two contacts in two pages");
  CHECK(contactEvents == 2, "ContactList events");
  CHECK(Do(gmail, kCreateContact, "CreateContact", 3, "Carol", "King", "carol@example.com") == 0,
        "CreateContact");
  /* The new contact is expected at the end of the list: with two contacts already there, its index
     is 2. */
  const int carol = Number(gmail, kContactCount, 0) - 1;
  CHECK(set(gmail, kContactEmailAddress, carol, (void*)"carol@work.example", 0) == 0,
        "ContactEmailAddress");
  /* The contact index is passed as a number in a pointer slot. Do accepts only texts, so this call
     goes through run directly. */
  void* update[1] = {(void*)(intptr_t)carol};
  int updateLengths[1] = {0};
  CHECK(run(gmail, kUpdateContact, 1, update, updateLengths, 0) == 0, "UpdateContact");
  CHECK(strcmp(Text(gmail, kContactEmailAddress, carol), "carol@work.example") == 0,
        "the updated address");
  /* The slots are the contact index, the path and, after the call, the answer in field[2]. The
     check uses strstr, so the answer only has to contain the name. */
  void* field[4] = {(void*)(intptr_t)carol, (void*)"/json/names/[1]/givenName", NULL, NULL};
  int fieldLengths[4] = {0, 0, 0, 0};
  CHECK(run(gmail, kGetContactField, 3, field, fieldLengths, 0) == 0 && field[2] &&
            strstr((const char*)field[2], "Carol"),
        "GetContactField");
  void* change[4] = {(void*)(intptr_t)carol, (void*)"/json/names/[1]/familyName", (void*)"Kingsley",
                     (void*)(intptr_t)2};
  CHECK(run(gmail, kSetContactField, 4, change, fieldLengths, 0) == 0, "SetContactField");
  /* The same array is used again, and field[2] still holds the earlier answer until the call
     replaces it. Looking for the new family name makes sure a stale answer does not pass. */
  field[1] = (void*)"/json/names/[1]/familyName";
  CHECK(run(gmail, kGetContactField, 3, field, fieldLengths, 0) == 0 && field[2] &&
            strstr((const char*)field[2], "Kingsley"),
        "the field set by path");
  char contactId[128];
  snprintf(contactId, sizeof contactId, "%s", Text(gmail, kContactId, carol));
  CHECK(Do(gmail, kDeleteContact, "DeleteContact", 1, contactId, NULL, NULL) == 0, "DeleteContact");

  /* A send the service refuses (no recipient): 151 with its text, and no id. */
  CHECK(SetText(gmail, kMessageTo, "") == 0, "no recipient");
  CHECK(Do(gmail, kSendMail, "SendMail", 0, NULL, NULL, NULL) == 151, "a refused send");
  /* The id of the earlier successful send must not remain after the refusal. An empty answer is
     required, so a failed query, which gives "?", does not pass either. */
  CHECK(strcmp(Config(gmail, "SentMessageID"), "") == 0, "no id after a refused send");

  /* The buffer is kept until here because both copies of the attachment were compared with it. */
  free(bytes);
  /* The object goes first, since its destroy function lies in the library that the next line
     unloads. */
  CHECK(destroy(gmail) == 0, "Destroy");
  CHECK(FreeLibrary(dll), "FreeLibrary");
  /* With no failures the chosen format has no placeholder and the extra argument is ignored. */
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
