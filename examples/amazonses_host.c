/* A host program that sends mail and manages identities with Amazon SES through tavrel.dll: it
 * loads the library at run time, creates an AmazonSES object, verifies its sender, composes a
 * message with every kind of content (an HTML body with an embedded image, a plain-text body,
 * attachments from a file, from bytes and from two streams the host serves), sends it, and runs
 * the identity, quota and statistics methods.
 *
 * usage: amazonses_host ENDPOINT WORKDIR [wide]
 *   ENDPOINT  the service's URL ("http://127.0.0.1:8080/"); its /__front/fault path takes a
 *             scripted answer for the next request (the statistics with a count above 2^32)
 *   WORKDIR   a folder the host may write its attachment file into
 *   wide      asks for UTF-16 event texts and reads and writes texts in their UTF-16 forms
 * Prints what it sees ("event", "result", "value" lines), then "ok" and exits 0 on success. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "tavrel.h"

typedef void*(__stdcall* CreateFn)(TavrelEventCallback, void*, void*, int);
typedef int(__stdcall* DestroyFn)(void*);
typedef void*(__stdcall* GetFn)(void*, int, int, int*, long long*);
typedef int(__stdcall* SetFn)(void*, int, int, void*, int);
typedef int(__stdcall* DoFn)(void*, int, int, void*[], int[], int);
typedef const char*(__stdcall* TextFn)(void*);

/* Property indexes of the AmazonSES component. */
enum {
  kAccessKey = 1,
  kAttachmentCount = 2,
  kAttachmentData = 3,
  kAttachmentInputStream = 5,
  kAttachmentName = 6,
  kBCc = 7,
  kCc = 8,
  kFrom = 16,
  kIdentityCount = 17,
  kIdentityName = 19,
  kIdentityVerificationStatus = 23,
  kImageCount = 27,
  kImageData = 28,
  kImageId = 30,
  kImageType = 31,
  kMessageHTML = 34,
  kMessageText = 40,
  kQuotaMax24HourSend = 49,
  kQuotaMaxSendRate = 50,
  kQuotaSentLast24Hours = 51,
  kSecretKey = 54,
  kSendStatCount = 55,
  kSendStatBounces = 56,
  kSendTo = 61,
  kSubject = 144
};

/* Method indexes. */
enum {
  kAddAttachment = 2,
  kConfig = 3,
  kDeleteIdentity = 4,
  kGetIdentityAttributes = 6,
  kGetSendQuota = 7,
  kGetSendStatistics = 8,
  kGetResponseText = 9,
  kListIdentities = 11,
  kReset = 12,
  kSend = 13,
  kSendCustomRequest = 14,
  kSetAttachmentStream = 15,
  kVerifyDomainIdentity = 19,
  kVerifyEmailIdentity = 20
};

/* Event ids. */
enum { kEventError = 1, kEventIdentityList = 2, kEventLog = 3 };

static CreateFn Create;
static DestroyFn Destroy;
static GetFn Get;
static SetFn Set;
static DoFn Do;
static TextFn GetLastError_;
static void* object;
static int wide;
static int failures;

/* The two streams the host serves, by their tags. */
struct Stream {
  unsigned int tag;
  const char* data;
  size_t at;
};
static struct Stream streams[2] = {
    {(2u << 16) | 15u, "served by the host for method 15", 0},
    {(3u << 16) | 0x40000005u, "served by the host for property 5", 0}};

static void Fail(const char* what, int code) {
  printf("FAILED %s: %d %s\n", what, code, GetLastError_(object) ? GetLastError_(object) : "");
  ++failures;
}

static void Expect(int condition, const char* what) {
  if (!condition) Fail(what, 0);
}

/* An event text in the form the object hands it over. */
static void PrintText(const char* label, void* text) {
  if (wide)
    printf("%s %ls\n", label, (const wchar_t*)text);
  else
    printf("%s %s\n", label, (const char*)text);
}

static int ServeStream(int operation, void* params[], int lengths[]) {
  const unsigned int tag = *(unsigned int*)params[0];
  struct Stream* s = NULL;
  for (int i = 0; i < 2; ++i)
    if (streams[i].tag == tag) s = &streams[i];
  if (!s) return 1;
  const size_t size = strlen(s->data);
  if (operation == TAVREL_STREAM_READ) {
    size_t n = size - s->at;
    if (n > (size_t)lengths[1]) n = (size_t)lengths[1];
    memcpy(params[1], s->data + s->at, n);
    s->at += n;
    lengths[1] = (int)n;
  } else if (operation == TAVREL_STREAM_SEEK) {
    long long* offset = (long long*)params[1];
    const int origin = *(int*)params[2];
    s->at = (size_t)(*offset + (origin == 1   ? (long long)s->at
                                : origin == 2 ? (long long)size
                                              : 0));
    *offset = (long long)s->at;
  } else if (operation == TAVREL_STREAM_SIZE) {
    *(long long*)params[1] = (long long)size;
  }
  return 0;
}

static int identitiesSeen;

static int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  (void)context;
  if (id >= TAVREL_STREAM_READ && id <= TAVREL_STREAM_READ + 9)
    return ServeStream(id, params, lengths);
  if (id == kEventIdentityList && count == 1) {
    ++identitiesSeen;
    /* The record of the identity is stored before its event. */
    const int inside = (int)(intptr_t)Get(object, kIdentityCount, 0, NULL, NULL);
    if (inside != identitiesSeen) Fail("IdentityCount inside the handler", inside);
    PrintText("event IdentityList", params[0]);
  } else if (id == kEventError && count == 2) {
    printf("event Error %d\n", (int)(intptr_t)params[0]);
  } else if (id != kEventLog) {
    printf("event %d\n", id);
  }
  return 0;
}

/* Sets a text property in the form the variant uses. */
static int SetText(int index, const char* text, int arrayIndex) {
  if (!wide) return Set(object, index, arrayIndex, (void*)text, 0);
  wchar_t buffer[512];
  if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, 512)) return -2;
  return Set(object, index + 10000, arrayIndex, buffer, 0);
}

static const char* GetText(int index, int arrayIndex) {
  static char narrow[512];
  if (!wide) return (const char*)Get(object, index, arrayIndex, NULL, NULL);
  const wchar_t* text = (const wchar_t*)Get(object, index + 10000, arrayIndex, NULL, NULL);
  if (!text || !WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, 512, NULL, NULL)) return "";
  return narrow;
}

/* Runs a method; texts go in the variant's form and the output text (out >= 0) comes back
 * narrow. */
static int Run(int method, int count, void* params[], int out, const char** answer) {
  wchar_t buffers[4][512];
  void* given[5] = {0};
  int lengths[5] = {0};
  for (int i = 0; i < count; ++i) given[i] = params[i];
  if (wide) {
    for (int i = 0; i < count; ++i) {
      if ((intptr_t)params[i] < 65536 || i == out) continue; /* numbers and outputs */
      MultiByteToWideChar(CP_UTF8, 0, (const char*)params[i], -1, buffers[i], 512);
      given[i] = buffers[i];
    }
  }
  const int rc = Do(object, wide ? method + 10000 : method, count, given, lengths, 0);
  if (answer && out >= 0) {
    static char narrow[4096];
    narrow[0] = 0;
    if (given[out] && wide)
      WideCharToMultiByte(CP_UTF8, 0, (const wchar_t*)given[out], -1, narrow, sizeof narrow, NULL,
                          NULL);
    else if (given[out])
      snprintf(narrow, sizeof narrow, "%s", (const char*)given[out]);
    *answer = narrow;
  }
  return rc;
}

static const char* Config(const char* setting) {
  void* params[2] = {(void*)setting, NULL};
  const char* answer = "";
  int rc = Run(kConfig, 2, params, 1, &answer);
  if (rc) Fail(setting, rc);
  return answer;
}

static void Check(int rc, const char* what) {
  printf("result %s %d\n", what, rc);
  if (rc) Fail(what, rc);
}

static void SendComposedMessage(const char* workDir) {
  char file[MAX_PATH];
  snprintf(file, sizeof file, "%s\\attached.txt", workDir);
  FILE* f = fopen(file, "wb");
  if (!f) {
    Fail("the attachment file", 0);
    return;
  }
  fputs("attached from a file", f);
  fclose(f);
  Check(SetText(kFrom, "Sender <sender@ses.example>", 0), "From");
  Check(SetText(kSendTo, "to1@rcpt.example; to2@rcpt.example", 0), "SendTo");
  Check(SetText(kCc, "cc@rcpt.example", 0), "Cc");
  Check(SetText(kBCc, "bcc@rcpt.example", 0), "BCc");
  Check(SetText(kSubject,
                "Gr\xC3\xBC\xC3\x9F"
                "e aus Z\xC3\xBCrich",
                0),
        "Subject");
  Check(SetText(kMessageHTML, "<p>Hello <img src=\"cid:logo\"></p>", 0), "MessageHTML");
  Check(SetText(kMessageText, "Hello in plain text", 0), "MessageText");
  Check(Set(object, kImageCount, 0, (void*)1, 0), "ImageCount");
  Check(Set(object, kImageData, 0, (void*)"GIF89a-logo", 11), "ImageData");
  Check(SetText(kImageId, "logo", 0), "ImageId");
  Check(SetText(kImageType, "image/gif", 0), "ImageType");
  void* add[1] = {file};
  Check(Run(kAddAttachment, 1, add, -1, NULL), "AddAttachment");
  Check(Set(object, kAttachmentCount, 0, (void*)4, 0), "AttachmentCount");
  Check(Set(object, kAttachmentData, 1, (void*)"\x01\x02zz", 4), "AttachmentData");
  Check(SetText(kAttachmentName, "bytes.bin", 1), "AttachmentName 1");
  void* stream[2] = {(void*)2, (void*)1};
  Check(Do(object, kSetAttachmentStream, 2, stream, NULL, 0), "SetAttachmentStream");
  Check(SetText(kAttachmentName, "method.txt", 2), "AttachmentName 2");
  Check(Set(object, kAttachmentInputStream, 3, (void*)1, 0), "AttachmentInputStream");
  Check(SetText(kAttachmentName, "property.txt", 3), "AttachmentName 3");
  Check(Run(kSend, 0, NULL, -1, NULL), "Send");
  printf("value MessageId %s\n", Config("MessageId"));
  printf("value RequestId %s\n", Config("RequestId"));
  Expect(strlen(Config("RequestId")) == 52, "a request id");
}

static void Identities(const char* endpoint) {
  void* one[1] = {(void*)"one@ses.example"};
  Check(Run(kVerifyEmailIdentity, 1, one, -1, NULL), "VerifyEmailIdentity");
  const char* token = "";
  void* domain[2] = {(void*)"ses.example", NULL};
  Check(Run(kVerifyDomainIdentity, 2, domain, 1, &token), "VerifyDomainIdentity");
  printf("value token %s\n", token);
  Expect(strlen(token) == 44, "a verification token");
  void* all[1] = {(void*)2};
  identitiesSeen = 0;
  Check(Do(object, wide ? 10000 + kListIdentities : kListIdentities, 1, all, NULL, 0),
        "ListIdentities");
  const int count = (int)(intptr_t)Get(object, kIdentityCount, 0, NULL, NULL);
  Expect(count >= 3 && count == identitiesSeen, "one IdentityList event per identity");
  const wchar_t* first = (const wchar_t*)Get(object, 10000 + kIdentityName, 0, NULL, NULL);
  printf("value IdentityName %ls\n", first ? first : L"(null)");
  for (int type = 0; type < 2; ++type) {
    void* attributes[2] = {(void*)"one@ses.example,ses.example", (void*)(intptr_t)type};
    Check(Run(kGetIdentityAttributes, 2, attributes, -1, NULL), "GetIdentityAttributes");
    Expect((int)(intptr_t)Get(object, kIdentityCount, 0, NULL, NULL) == 2, "two attributes");
  }
  printf("value VerificationStatus %s\n", GetText(kIdentityVerificationStatus, 0));
  Check(Run(kGetSendQuota, 0, NULL, -1, NULL), "GetSendQuota");
  /* GetText keeps one buffer: each value is printed before the next is read. */
  printf("value Max24HourSend %s\n", GetText(kQuotaMax24HourSend, 0));
  Expect(strcmp(GetText(kQuotaMax24HourSend, 0), "200.0") == 0, "the daily quota");
  printf("value MaxSendRate %s\n", GetText(kQuotaMaxSendRate, 0));
  printf("value SentLast24Hours %s\n", GetText(kQuotaSentLast24Hours, 0));
  /* The next answer is scripted: one data point whose attempts pass 2^32. */
  char url[512];
  snprintf(url, sizeof url, "%s__front/fault", endpoint);
  void* fault[4] = {url,
                    (void*)"{\"status\": 200, \"type\": \"text/xml\", \"body\": "
                           "\"<GetSendStatisticsResponse><GetSendStatisticsResult><SendDataPoints>"
                           "<member><Timestamp>2024-10-05T13:45:00Z</Timestamp><DeliveryAttempts>"
                           "8589934593</DeliveryAttempts><Bounces>12</Bounces><Complaints>3"
                           "</Complaints><Rejects>1</Rejects></member></SendDataPoints>"
                           "</GetSendStatisticsResult><ResponseMetadata><RequestId>stats-1"
                           "</RequestId></ResponseMetadata></GetSendStatisticsResponse>\"}",
                    (void*)"", NULL};
  const char* queued = "";
  Check(Run(kSendCustomRequest, 4, fault, 3, &queued), "SendCustomRequest (fault)");
  Check(Run(kGetSendStatistics, 0, NULL, -1, NULL), "GetSendStatistics");
  Expect((int)(intptr_t)Get(object, kSendStatCount, 0, NULL, NULL) == 1, "one data point");
  long long counters[4] = {0};
  for (int i = 0; i < 4; ++i) Get(object, kSendStatBounces + i, 0, NULL, &counters[i]);
  printf("value counters %lld %lld %lld %lld\n", counters[0], counters[1], counters[2],
         counters[3]);
  Expect(counters[0] == 12 && counters[1] == 3 && counters[2] == 8589934593LL && counters[3] == 1,
         "the 64-bit counters");
  const char* text = "";
  void* path[2] = {(void*)"/GetSendStatisticsResponse/ResponseMetadata/RequestId", NULL};
  Check(Run(kGetResponseText, 2, path, 1, &text), "GetResponseText");
  Expect(strcmp(text, "stats-1") == 0, "the response text");
  const char* body = "";
  void* custom[4] = {(void*)endpoint, (void*)"Action=GetSendQuota&Version=2010-12-01", (void*)"",
                     NULL};
  Check(Run(kSendCustomRequest, 4, custom, 3, &body), "SendCustomRequest");
  Expect(strstr(body, "<Max24HourSend>") != NULL, "the custom answer");
  void* domainOnly[1] = {(void*)"ses.example"};
  Check(Run(kDeleteIdentity, 1, domainOnly, -1, NULL), "DeleteIdentity");
  Check(Run(kReset, 0, NULL, -1, NULL), "Reset");
  void* empty[1] = {(void*)""};
  const int rc = Run(kDeleteIdentity, 1, empty, -1, NULL);
  printf("result DeleteIdentity(\"\") %d %s\n", rc, GetLastError_(object));
  Expect(rc == 605 && strcmp(GetLastError_(object), "The identity can not be empty.") == 0,
         "an empty identity is refused");
}

int main(int argc, char** argv) {
  if (argc < 3) {
    printf("usage: amazonses_host ENDPOINT WORKDIR [wide]\n");
    return 2;
  }
  const char* endpoint = argv[1];
  wide = argc > 3 && strcmp(argv[3], "wide") == 0;
  HMODULE dll = LoadLibraryA("tavrel.dll");
  if (!dll) {
    printf("tavrel.dll did not load: %lu\n", GetLastError());
    return 1;
  }
  Create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Create");
  Destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Destroy");
  Get = (GetFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Get");
  Set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Set");
  Do = (DoFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Do");
  GetLastError_ = (TextFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_GetLastError");
  if (!Create || !Destroy || !Get || !Set || !Do || !GetLastError_) {
    printf("exports missing\n");
    return 1;
  }
  object = Create(OnEvent, NULL, NULL, wide ? 1 : 0);
  if (!object) {
    printf("no object\n");
    return 1;
  }
  char url[512];
  snprintf(url, sizeof url, "URL=%s", endpoint);
  Config(url);
  Check(SetText(kAccessKey, "AKIAIOSFODNN7EXAMPLE", 0), "AccessKey");
  Check(SetText(kSecretKey, "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", 0), "SecretKey");
  void* sender[1] = {(void*)"sender@ses.example"};
  Check(Run(kVerifyEmailIdentity, 1, sender, -1, NULL), "VerifyEmailIdentity (sender)");
  SendComposedMessage(argv[2]);
  Identities(endpoint);
  Destroy(object);
  FreeLibrary(dll);
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
