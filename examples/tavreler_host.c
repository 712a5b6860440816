/* A host program that sends one message through the Tavreler component of tavrel.dll with the
 * AmazonSES provider, once at once and once through a queue folder: it loads the library at run
 * time, composes a message (To, Cc, Bcc, a non-ASCII subject, a plain-text and an HTML body, an
 * attachment from a file and one from a stream the host serves), sends it, queues it, and sends
 * the queue, keeping the sent file.
 *
 * usage: tavreler_host ENDPOINT WORKDIR QUEUEDIR
 *   ENDPOINT  the SES service's URL ("http://127.0.0.1:8080/")
 *   WORKDIR   a folder the host may write its attachment file into
 *   QUEUEDIR  an empty folder for the queue
 * Prints what it sees ("event", "queued" lines), then "ok" and exits 0 on success. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "tavrel.h"

typedef void*(__stdcall* CreateFn)(TavrelEventCallback, void*, void*, int);
typedef int(__stdcall* DestroyFn)(void*);
typedef void*(__stdcall* GetFn)(void*, int, int, int*, int);
typedef int(__stdcall* SetFn)(void*, int, int, void*, int);
typedef int(__stdcall* DoFn)(void*, int, int, void*[], int[], int);
typedef const char*(__stdcall* TextFn)(void*);

/* Property indexes of the Tavreler component. */
enum {
  kAccessKey = 1,
  kSecretKey = 2,
  kAttachmentCount = 4,
  kAttachmentName = 8,
  kBCc = 9,
  kCc = 10,
  kFrom = 18,
  kIdle = 19,
  kMessageHTML = 21,
  kMessageText = 22,
  kSendTo = 45,
  kServiceProvider = 46,
  kSubject = 129
};

/* Method indexes. */
enum {
  kAddAttachment = 2,
  kConfig = 4,
  kProcessQueue = 5,
  kQueue = 6,
  kSend = 8,
  kSetAttachmentStream = 9
};

/* Event ids. */
enum { kEventError = 1, kEventLog = 2 };

static DoFn Do;
static SetFn Set;
static GetFn Get;
static TextFn GetLastError_;
static void* object;
static int failures;
static int logs;

static const char kStreamText[] = "served by the host for method 9";
static size_t streamAt;

static void Fail(const char* what, int code) {
  printf("FAILED %s: %d %s\n", what, code, GetLastError_(object) ? GetLastError_(object) : "");
  ++failures;
}

static int ServeStream(int operation, void* params[], int lengths[]) {
  const unsigned int tag = *(unsigned int*)params[0];
  if (tag != ((1u << 16) | 9u)) return 1;
  const size_t size = strlen(kStreamText);
  if (operation == TAVREL_STREAM_READ) {
    size_t n = size - streamAt;
    if (n > (size_t)lengths[1]) n = (size_t)lengths[1];
    memcpy(params[1], kStreamText + streamAt, n);
    streamAt += n;
    lengths[1] = (int)n;
  } else if (operation == TAVREL_STREAM_SEEK) {
    long long* offset = (long long*)params[1];
    const int origin = *(int*)params[2];
    streamAt = (size_t)(*offset + (origin == 1   ? (long long)streamAt
                                   : origin == 2 ? (long long)size
                                                 : 0));
    *offset = (long long)streamAt;
  } else if (operation == TAVREL_STREAM_SIZE) {
    *(long long*)params[1] = (long long)size;
  }
  return 0;
}

static int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  (void)context;
  if (id >= TAVREL_STREAM_READ && id <= TAVREL_STREAM_READ + 9)
    return ServeStream(id, params, lengths);
  if (id == kEventLog) {
    ++logs;
  } else if (id == kEventError && count == 2) {
    printf("event Error %d %s\n", (int)(intptr_t)params[0], (const char*)params[1]);
  } else {
    printf("event %d\n", id);
  }
  return 0;
}

static int Run(int method, int count, void* params[]) {
  int lengths[4] = {0};
  return Do(object, method, count, params, lengths, 0);
}

static void Config(const char* text) {
  void* params[2] = {(void*)text, NULL};
  const int rc = Run(kConfig, 2, params);
  if (rc) Fail(text, rc);
}

static void SetText(int index, const char* text) {
  const int rc = Set(object, index, 0, (void*)text, 0);
  if (rc) Fail("Set", index);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    printf("usage: tavreler_host ENDPOINT WORKDIR QUEUEDIR\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA("tavrel.dll");
  if (!dll) {
    printf("FAILED LoadLibrary %lu\n", GetLastError());
    return 1;
  }
  CreateFn Create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Create");
  DestroyFn Destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Destroy");
  Get = (GetFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Get");
  Set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Set");
  Do = (DoFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Do");
  GetLastError_ = (TextFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_GetLastError");
  if (!Create || !Destroy || !Get || !Set || !Do || !GetLastError_) {
    printf("FAILED exports\n");
    return 1;
  }
  object = Create(OnEvent, NULL, NULL, 0);
  if (!object) {
    printf("FAILED Create\n");
    return 1;
  }
  if ((int)(intptr_t)Get(object, kServiceProvider, 0, NULL, 0) != 0) Fail("ServiceProvider", 0);

  char url[300];
  snprintf(url, sizeof url, "URL=%s", argv[1]);
  Config(url);
  Config("LogLevel=3");
  Config("Charset=utf-8");
  Config("KeepQueue=True");
  SetText(kAccessKey, "AKIAIOSFODNN7EXAMPLE");
  SetText(kSecretKey, "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");

  SetText(kFrom, "Sender <sender@tavreler.example>");
  SetText(kSendTo, "to1@rcpt.example, to2@rcpt.example");
  SetText(kCc, "cc@rcpt.example");
  SetText(kBCc, "bcc@rcpt.example");
  SetText(kSubject, "Gr\xC3\xBC\xC3\x9F"
                    "e aus Z\xC3\xBCrich");
  SetText(kMessageHTML, "<p>Hello <b>HTML</b></p>");
  SetText(kMessageText, "Hello in plain text");

  char file[MAX_PATH];
  snprintf(file, sizeof file, "%s\\attached.txt", argv[2]);
  FILE* f = fopen(file, "wb");
  if (!f) {
    Fail("fopen", 0);
  } else {
    fputs("attached from a file", f);
    fclose(f);
  }
  void* add[1] = {file};
  int rc = Run(kAddAttachment, 1, add);
  if (rc) Fail("AddAttachment", rc);
  void* none[1] = {(void*)""};
  if ((rc = Run(kAddAttachment, 1, none))) Fail("AddAttachment empty", rc);
  if (Set(object, kAttachmentName, 1, (void*)"stream.txt", 0)) Fail("AttachmentName", 1);
  void* stream[2] = {(void*)(intptr_t)1, (void*)(intptr_t)1};
  if ((rc = Run(kSetAttachmentStream, 2, stream))) Fail("SetAttachmentStream", rc);
  if ((int)(intptr_t)Get(object, kAttachmentCount, 0, NULL, 0) != 2) Fail("AttachmentCount", 0);

  if ((rc = Run(kSend, 0, NULL))) Fail("Send", rc);
  if ((int)(intptr_t)Get(object, kIdle, 0, NULL, 0) != 1) Fail("Idle", 0);
  if (logs == 0) Fail("no Log event", 0);

  streamAt = 0;
  void* queue[2] = {argv[3], NULL};
  if ((rc = Run(kQueue, 2, queue))) {
    Fail("Queue", rc);
  } else {
    printf("queued %s\n", (const char*)queue[1]);
  }
  void* walk[1] = {argv[3]};
  if ((rc = Run(kProcessQueue, 1, walk))) Fail("ProcessQueue", rc);

  Destroy(object);
  FreeLibrary(dll);
  if (failures) return 1;
  printf("ok\n");
  return 0;
}
